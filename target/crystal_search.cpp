// The partner search of a crystal: the hottest loop of the transport (every step of every
// particle walks the whole neighbourhood), written to allocate nothing and to make the
// random draws of every site in a fixed order: the element, then the thermal displacement
// along x, y and z (magnitude, then sign, per axis).

#include <cmath>

#include "core/error.h"
#include "target/crystal.h"

namespace ruvak {

namespace {

// A thermal displacement along one axis: a half-normal magnitude of the element's
// amplitude and a sign from the C library's sequence.
inline double Displacement(const double* deviates, double amplitude, RandomState& random,
                           CLibraryRand& signs) {
  const double magnitude =
      amplitude * deviates[static_cast<int>(kThermalDeviates * Uniform(random))];
  return signs.Next() <= kRandSignThreshold ? -magnitude : magnitude;
}

// |d| <= radius without a square root in the clear cases; the root decides only within
// rounding of the boundary, so the result is that of the plain comparison.
inline bool Within(double d2, double radius) {
  const double r2 = radius * radius;
  if (d2 <= r2) return true;
  if (d2 > r2 * (1.0 + 1e-12)) return false;
  return std::sqrt(d2) <= radius;
}

}  // namespace

int Crystal::FindPartners(List<Particle>& partners, Particle& particle, double& minImpact2,
                          RandomState& random, double front, double back) {
  return FindPartners(partners, particle, minImpact2, random, front, back,
                      ProcessSearchEnvironment());
}

int Crystal::FindPartners(List<Particle>& partners, Particle& particle, double& minImpact2,
                          RandomState& random, double front, double back,
                          const SearchEnvironment& environment) {
  RUVAK_ASSERT(!searchSites_.empty());
  // A stored forward distance below the angular limit would let the search look at the
  // atom just hit; the limit is the shortest distance a new collision may lie ahead.
  const double oldGhi = particle.Ghi < ghiLimit_ ? ghiLimit_ : particle.Ghi;
  const double xiLow = oldGhi + kTransportTolerance;
  double xiFirst = kSearchUnset, xiMax = kSearchUnset, xiNear = kSearchUnset;
  double p2First = kSearchUnset;
  minImpact2 = kSearchUnset;
  int nearIndex = -1;
  int nearElement = 0;
  Vector nearPosition;

  const Vector R = particle.R;
  const Vector D = particle.Dir;
  const Vector origin = particle.Abs - R;  // absolute position of the lattice origin
  const Vector depthAxis = environment.orientation.X;
  const double* deviates = environment.thermal.T;
  CLibraryRand& signs = environment.signs;
  std::vector<Vector>& nearSites = environment.nearSites;
  nearSites.clear();

  int found = 0;
  const int count = static_cast<int>(searchSites_.size());
  for (int i = 0; i < count; ++i) {
    const SearchSite& site = searchSites_[i];
    const int element = site.fraction > Uniform(random) ? site.elementA : site.elementB;
    const double amplitude = deviates[kThermalDeviates + element];
    const double dx = site.x + Displacement(deviates, amplitude, random, signs);
    const double dy = site.y + Displacement(deviates, amplitude, random, signs);
    const double dz = site.z + Displacement(deviates, amplitude, random, signs);
    const Vector displaced(dx, dy, dz);

    const Vector d = displaced - R;
    const double d2 = Dot(d, d);
    if (Within(d2, kNearSiteRadius)) nearSites.push_back(displaced + origin);
    const double xi = Dot(d, D);
    if (!(xi > xiLow && xi <= xiMax)) continue;
    const double p2 = d2 - xi * xi;
    if (p2 < maxImpact2_) {
      // Atoms beyond the target's surfaces are not there to be hit.
      const double depth = Dot(depthAxis, displaced + origin);
      if (depth < front || depth > back) continue;
      if (xi < xiFirst) {
        xiFirst = xi;
        xiMax = xi + simultaneousDistance_;
        p2First = p2;
        lastSite_ = MakeSite(site, element, displaced);
      }
      candidates_[found++] = {displaced, xi, p2, i, static_cast<uint8_t>(element)};
    } else if (p2 < minImpact2) {
      minImpact2 = p2;
      xiNear = xi;
      nearIndex = i;
      nearElement = element;
      nearPosition = displaced;
    }
  }

  if (found == 0) {
    // Free flight: up to the closest site that passes outside the interaction radius.
    particle.Ghi = xiNear == kSearchUnset ? ghiLimit_ : xiNear;
    lastSite_ = nearIndex < 0 ? Site(0, 0, NullVector, 0, 1.0)
                              : MakeSite(searchSites_[nearIndex], nearElement, nearPosition);
    return 0;
  }

  // Keep the first partner and those simultaneous with it: at most SimultaneousDistance
  // further along, inside the interaction sphere shrunk by the extra forward distance.
  minImpact2 = p2First;
  int kept = 0;
  for (int k = 0; k < found; ++k) {
    const Candidate& candidate = candidates_[k];
    if (candidate.xi > xiFirst) {
      if (candidate.xi > xiMax) continue;
      const double extra = candidate.xi - xiFirst;
      const double bound = maxImpact2_ - extra * extra;
      if (candidate.p2 > bound || p2First > bound) continue;
    }
    if (candidate.p2 < minImpact2) minImpact2 = candidate.p2;
    const SearchSite& site = searchSites_[candidate.index];
    Particle partner(MakeSite(site, candidate.element, candidate.position));
    partner.Org = Vector(site.x, site.y, site.z);  // undisplaced: identifies the atom later
    partners.Add(partner);
    ++kept;
  }
  return kept;
}

}  // namespace ruvak
