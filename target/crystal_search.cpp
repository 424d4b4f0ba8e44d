// The partner search of a crystal: the hottest loop of the transport (every step of every
// particle walks the whole neighbourhood). Every site draws its element and its thermal
// displacement along x, y and z (magnitude, then sign, per axis) in list order, whatever
// becomes of it; then the few sites that matter are examined.
//
// The search is written in passes so that the walk over all sites has no unpredictable
// branch: the first pass makes the draws and only lists the sites near the particle and
// the sites ahead of it within the interaction radius (writing every index and advancing
// the count by the condition), and keeps a running minimum for the free-flight case. The
// later passes walk those short lists in list order, so the outcome is that of the single
// walk of the plain formulation, number for number. Nothing is allocated.

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/error.h"
#include "target/crystal.h"

namespace ruvak {

namespace {

// One step of the process generator, the arithmetic of Uniform: returns k of k / 2^24.
// The search runs it on a private copy of the state, so that the indices stay in
// registers through the loop, and writes the copy back at the end.
inline int32_t NextRanmar(RandomState& s) {
  int32_t v = s.u[s.i97] - s.u[s.j97];
  if (v < 0) v += kRanmarModulus;
  s.u[s.i97] = v;
  if (--s.i97 < 0) s.i97 = kRanmarLags - 1;
  if (--s.j97 < 0) s.j97 = kRanmarLags - 1;
  s.c -= kRanmarSequenceStep;
  if (s.c < 0) s.c += kRanmarSequenceModulus;
  v -= s.c;
  if (v < 0) v += kRanmarModulus;
  return v;
}

// floor(2048 u) for u = k / 2^24 is k / 2^13: the deviate drawn by a uniform number.
constexpr int kDeviateShift = 13;
static_assert(kRanmarModulus >> kDeviateShift == kThermalDeviates);

// A thermal displacement along one axis: a half-normal magnitude of the element's
// amplitude and a sign from the C library's sequence.
inline double Displacement(const double* deviates, double amplitude, RandomState& random,
                           CLibraryRand& signs) {
  const double magnitude = amplitude * deviates[NextRanmar(random) >> kDeviateShift];
  // Negation by flipping the sign bit: the sign is a coin toss, so a branch on it would be
  // mispredicted half the time.
  const uint64_t negative = static_cast<uint64_t>(signs.Next() <= kRandSignThreshold) << 63;
  return std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) ^ negative);
}

// Squared distances up to this bound may be within kNearSiteRadius; the square root
// decides only this close to the boundary, so the test is that of |d| <= radius.
constexpr double kNearSiteBound2 = kNearSiteRadius * kNearSiteRadius * (1.0 + 1e-12);

}  // namespace

int Crystal::DrawSites(const Particle& particle, RandomState& randomState,
                       const SearchEnvironment& environment, double xiLow, int& nearCount,
                       int& passingIndex) {
  // Private copies of both generators, written back below.
  RandomState random = randomState;
  CLibraryRand signs = environment.signs;
  const double Rx = particle.R.x, Ry = particle.R.y, Rz = particle.R.z;
  const double Dx = particle.Dir.x, Dy = particle.Dir.y, Dz = particle.Dir.z;
  const double maxImpact2 = maxImpact2_;
  const double* deviates = environment.thermal.T;
  const SearchSite* sites = searchSites_.data();
  SiteDraw* draws = draws_.data();
  int* nearIndex = nearIndex_.data();
  int* aheadIndex = aheadIndex_.data();

  int nearSites = 0, ahead = 0, passing = -1;
  double passing2 = kSearchUnset;
  const int count = static_cast<int>(searchSites_.size());
  for (int i = 0; i < count; ++i) {
    const SearchSite& site = sites[i];
    const double u = NextRanmar(random) / static_cast<double>(kRanmarModulus);
    const int element = site.fraction > u ? site.elementA : site.elementB;
    const double amplitude = deviates[kThermalDeviates + element];
    const double px = site.x + Displacement(deviates, amplitude, random, signs);
    const double py = site.y + Displacement(deviates, amplitude, random, signs);
    const double pz = site.z + Displacement(deviates, amplitude, random, signs);
    // The arithmetic of the vector operations, term by term.
    const double dx = px - Rx, dy = py - Ry, dz = pz - Rz;
    const double d2 = dx * dx + dy * dy + dz * dz;
    const double xi = dx * Dx + dy * Dy + dz * Dz;
    const double p2 = d2 - xi * xi;
    draws[i] = {px, py, pz, d2, xi, element};

    nearIndex[nearSites] = i;
    nearSites += d2 <= kNearSiteBound2;
    const bool forward = (xi > xiLow) & (xi <= kSearchUnset);
    const bool inside = p2 < maxImpact2;
    aheadIndex[ahead] = i;
    ahead += forward & inside;
    // Closest passage outside the radius: what a step without partner flies to.
    const bool closer = forward & !inside & (p2 < passing2);
    passing2 = closer ? p2 : passing2;
    passing = closer ? i : passing;
  }
  randomState = random;
  environment.signs = signs;
  nearCount = nearSites;
  passingIndex = passing;
  return ahead;
}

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
  int nearCount = 0, passing = -1;
  const int ahead = DrawSites(particle, random, environment, xiLow, nearCount, passing);

  const Vector origin = particle.Abs - particle.R;  // absolute position of the lattice origin
  std::vector<Vector>& nearSites = environment.nearSites;
  nearSites.clear();
  for (int k = 0; k < nearCount; ++k) {
    const SiteDraw& draw = draws_[nearIndex_[k]];
    if (std::sqrt(draw.d2) <= kNearSiteRadius)
      nearSites.push_back(Vector(draw.x + origin.x, draw.y + origin.y, draw.z + origin.z));
  }

  // The sites ahead within the radius, in list order: the first along the path opens the
  // window of simultaneous partners, which closes on the later ones.
  const Vector X = environment.orientation.X;
  double xiFirst = kSearchUnset, xiMax = kSearchUnset, p2First = kSearchUnset;
  int first = -1, offered = 0;
  for (int k = 0; k < ahead; ++k) {
    const int i = aheadIndex_[k];
    const SiteDraw& draw = draws_[i];
    if (draw.xi > xiMax) continue;
    // Atoms beyond the target's surfaces are not there to be hit.
    const double depth =
        X.x * (draw.x + origin.x) + X.y * (draw.y + origin.y) + X.z * (draw.z + origin.z);
    if (depth < front || depth > back) continue;
    if (draw.xi < xiFirst) {
      xiFirst = draw.xi;
      xiMax = draw.xi + simultaneousDistance_;
      p2First = draw.d2 - draw.xi * draw.xi;
      first = i;
    }
    offeredIndex_[offered++] = i;
  }

  if (offered == 0) {
    // Free flight, up to the closest site that passes outside the interaction radius.
    if (passing < 0) {
      minImpact2 = kSearchUnset;
      particle.Ghi = ghiLimit_;
      lastSite_ = Site(0, 0, NullVector, 0, 1.0);
    } else {
      const SiteDraw& draw = draws_[passing];
      minImpact2 = draw.d2 - draw.xi * draw.xi;
      particle.Ghi = draw.xi;
      lastSite_ = MakeSite(passing);
    }
    return 0;
  }

  // Keep the first partner and those simultaneous with it: at most SimultaneousDistance
  // further along, inside the interaction sphere shrunk by the extra forward distance.
  lastSite_ = MakeSite(first);
  minImpact2 = p2First;
  int kept = 0;
  for (int k = 0; k < offered; ++k) {
    const int i = offeredIndex_[k];
    const SiteDraw& draw = draws_[i];
    const double p2 = draw.d2 - draw.xi * draw.xi;
    if (draw.xi > xiFirst) {
      if (draw.xi > xiMax) continue;
      const double extra = draw.xi - xiFirst;
      const double bound = maxImpact2_ - extra * extra;
      if (p2 > bound || p2First > bound) continue;
    }
    if (p2 < minImpact2) minImpact2 = p2;
    const SearchSite& site = searchSites_[i];
    Particle partner(MakeSite(i));
    partner.Org = Vector(site.x, site.y, site.z);  // undisplaced: identifies the atom later
    partners.Add(partner);
    ++kept;
  }
  return kept;
}

}  // namespace ruvak
