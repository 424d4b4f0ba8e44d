// The partner search of a crystal: the hottest loop of the transport (every step of every
// particle looks at the neighbourhood). Drawing an element and a thermal displacement for
// every one of the ~90 sites of the neighbourhood would cost most of the step, while only a
// handful can matter: the few in the cylinder ahead of the particle, and the sites close
// enough to the step's path for their repulsion to enter the electronic loss. A
// displacement is bounded (the deviate table is finite), so a pass over the ideal
// positions, with no random number, finds every site that could count once displaced; only
// those are drawn, the ones ahead in the order of their ideal forward distance, until no
// further site can fall into the window of the first partner. A step without a partner
// needs every forward site (the closest passing one sets the free flight), so then the
// remaining forward sites are drawn too. The outcome is exactly that of drawing every site;
// only the number and order of the draws differ.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "target/crystal.h"
#include "target/ideal_distances.h"

namespace ruvak {

namespace {

// One step of the process generator, the arithmetic of Uniform: returns k of k / 2^24.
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
// Angstrom added to the reach of the near sites' filter for the rounding of positions and
// forward distances, which the path loss computes its own way.
constexpr double kNearSiteSlack = 1e-6;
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

}  // namespace

void Crystal::IdealDistances(const Vector& R, const Vector& D, const IdealReach& reach) {
  const int padded = static_cast<int>(siteX_.size());
  ruvak::IdealDistances({siteX_.data(), siteY_.data(), siteZ_.data(), padded, R, D, reach,
                         idealD2_.data(), idealXi_.data(), nearBits_.data(), aheadBits_.data()});
  // The padding sites completing the last vector are no sites.
  const int count = static_cast<int>(searchSites_.size());
  for (int i = count; i < padded; ++i) {
    nearBits_[i / 64] &= ~(uint64_t{1} << (i % 64));
    aheadBits_[i / 64] &= ~(uint64_t{1} << (i % 64));
  }
}

template <class Draw>
int Crystal::Search(List<Particle>& partners, Particle& particle, double& minImpact2, double front,
                    double back, const SearchEnvironment& environment, double margin, Draw& draw,
                    double left, double right) {
  RUVAK_ASSERT(!searchSites_.empty());
  // A stored forward distance below the angular limit would let the search look at the
  // atom just hit; the limit is the shortest distance a new collision may lie ahead.
  const double oldGhi = particle.Ghi < ghiLimit_ ? ghiLimit_ : particle.Ghi;
  const double xiLow = oldGhi + kTransportTolerance;
  const double Rx = particle.R.x, Ry = particle.R.y, Rz = particle.R.z;
  const double Dx = particle.Dir.x, Dy = particle.Dir.y, Dz = particle.Dir.z;
  // The filter works on the unturned sites: the particle goes into the lattice's frame.
  const Vector R = LatticeFrame(particle.R), D = LatticeFrame(particle.Dir);
  if (++searchNumber_ == 0) {  // the stamps wrapped: forget them all
    std::fill(drawnIn_.begin(), drawnIn_.end(), 0u);
    searchNumber_ = 1;
  }
  const uint32_t stamp = searchNumber_;
  uint32_t* drawnIn = drawnIn_.data();
  SiteDraw* draws = draws_.data();

  // Ideal positions: which sites may come near or ahead once displaced, listed in list
  // order from the bits the pass over the distances set.
  const double nearReach = kNearSiteRadius + margin;
  const double nearReach2 = nearReach * nearReach;
  const double radiusReach = std::sqrt(maxImpact2_) + margin;
  const double radiusReach2 = radiusReach * radiusReach;
  const double xiReach = xiLow - margin;
  int* nearIndex = nearIndex_.data();
  int* aheadListed = aheadListed_.data();
  int* aheadIndex = aheadIndex_.data();
  double* aheadXi = aheadXi_.data();
  IdealDistances(R, D, {nearReach2, xiReach, radiusReach2});
  const double* idealXi = idealXi_.data();
  int nearCount = 0, aheadCount = 0;
  // The scratch may be sized for a larger neighbourhood: only the working sites' words.
  const size_t words = (siteX_.size() + 63) / 64;
  for (size_t w = 0; w < words; ++w) {
    const int base = static_cast<int>(64 * w);
    for (uint64_t bits = nearBits_[w]; bits != 0; bits &= bits - 1)
      nearIndex[nearCount++] = base + std::countr_zero(bits);
    for (uint64_t bits = aheadBits_[w]; bits != 0; bits &= bits - 1)
      aheadListed[aheadCount++] = base + std::countr_zero(bits);
  }
  OrderByForwardDistance(aheadListed, aheadCount, idealXi, aheadIndex, aheadXi);

  auto drawSite = [&](int i) {
    if (drawnIn[i] == stamp) return;
    drawnIn[i] = stamp;
    ++sitesDrawn_;
    draw(i, IdealPosition(i), draws[i]);
    SiteDraw& d = draws[i];
    // The arithmetic of the vector operations, term by term.
    const double dx = d.x - Rx, dy = d.y - Ry, dz = d.z - Rz;
    d.d2 = dx * dx + dy * dy + dz * dz;
    d.xi = dx * Dx + dy * Dy + dz * Dz;
  };

  const Vector origin = particle.Abs - particle.R;  // absolute position of the lattice origin
  environment.nearSites.clear();

  // Sites ahead, nearest first (the first of equal forward distances in list order): the first
  // inside the radius and the layer opens the window of simultaneous partners; once a site cannot
  // reach back into the window, none after it can.
  const Vector X = environment.orientation.X;
  const Vector Y = environment.orientation.Y;
  const bool lateralFaces = left != -kUnbounded || right != kUnbounded;
  double xiFirst = kSearchUnset, xiMax = kSearchUnset, p2First = kSearchUnset;
  int first = -1, offered = 0;
  for (int k = 0; k < aheadCount; ++k) {
    if (aheadXi[k] - margin > xiMax) break;
    const int i = aheadIndex[k];
    drawSite(i);
    const SiteDraw& d = draws[i];
    if (!(d.xi > xiLow && d.xi <= kSearchUnset)) continue;
    const double p2 = d.d2 - d.xi * d.xi;
    if (!(p2 < maxImpact2_)) continue;
    // Atoms beyond the layer's faces are not there to be hit.
    const double depth = X.x * (d.x + origin.x) + X.y * (d.y + origin.y) + X.z * (d.z + origin.z);
    if (depth < front || depth > back) continue;
    if (lateralFaces) {
      const double lateral =
          Y.x * (d.x + origin.x) + Y.y * (d.y + origin.y) + Y.z * (d.z + origin.z);
      if (lateral < left || lateral > right) continue;
    }
    // Ties go to the site first in list order.
    if (d.xi < xiFirst || (d.xi == xiFirst && i < first)) {
      xiFirst = d.xi;
      xiMax = d.xi + simultaneousDistance_;
      p2First = p2;
      first = i;
    }
    offeredIndex_[offered++] = i;
  }

  if (offered == 0) return FreeFlight(particle, minImpact2, xiLow, margin, drawSite);

  // Keep the first partner and those simultaneous with it: at most SimultaneousDistance
  // further along, inside the interaction sphere shrunk by the extra forward distance.
  lastSite_ = MakeSite(first);
  minImpact2 = p2First;
  int* kept = offeredIndex_.data();
  int keptCount = 0;
  for (int k = 0; k < offered; ++k) {
    const int i = offeredIndex_[k];
    const SiteDraw& d = draws[i];
    const double p2 = d.d2 - d.xi * d.xi;
    if (d.xi > xiFirst) {
      if (d.xi > xiMax) continue;
      const double extra = d.xi - xiFirst;
      const double bound = maxImpact2_ - extra * extra;
      if (p2 > bound || p2First > bound) continue;
    }
    if (p2 < minImpact2) minImpact2 = p2;
    kept[keptCount++] = i;
  }
  // Partners in list order, as a walk over the whole list would offer them.
  std::sort(kept, kept + keptCount);
  double pathEnd = 0.0;  // the step's path ends before the farthest partner
  for (int k = 0; k < keptCount; ++k) pathEnd = std::max(pathEnd, draws[kept[k]].xi);
  GatherNearSites(nearCount, pathEnd, margin, origin, environment, drawSite);
  for (int k = 0; k < keptCount; ++k) {
    const int i = kept[k];
    Particle& partner = partners.Emplace(MakeSite(i));
    partner.Org = IdealPosition(i);  // undisplaced: identifies the atom later
  }
  return keptCount;
}

template <class DrawSite>
void Crystal::GatherNearSites(int nearCount, double pathEnd, double margin, const Vector& origin,
                              const SearchEnvironment& environment, DrawSite& drawSite) {
  // The path of the step runs along the particle's line, ahead of it to at most the
  // farthest partner's forward distance (a collision point lies before the closest
  // approach). It can also run behind the particle: a hard collision with a partner just
  // ahead can put the collision point behind it, and the path then goes backwards. How far
  // depends on the nuclear tables, so the whole line behind counts; the near sites lie
  // within kNearSiteRadius anyway.
  const double from = -kNearSiteRadius, to = pathEnd;
  const double reach = environment.repulsionReach + margin + kNearSiteSlack;
  const double reach2 = reach * reach;
  for (int k = 0; k < nearCount; ++k) {
    const int i = nearIndex_[k];
    // Squared distance of the ideal site from the path: across it, and beyond its ends.
    const double xi = idealXi_[i];
    const double beyond = xi < from ? from - xi : (xi > to ? xi - to : 0.0);
    const double across2 = idealD2_[i] - xi * xi;
    if (!(across2 + beyond * beyond < reach2)) continue;
    drawSite(i);
    const SiteDraw& d = draws_[i];
    // d2 <= 9 exactly when the rounded sqrt(d2) <= 3: the square root rounds correctly and
    // 3 is exact.
    if (d.d2 <= kNearSiteRadius * kNearSiteRadius)
      environment.nearSites.push_back(Vector(d.x + origin.x, d.y + origin.y, d.z + origin.z));
  }
}

template <class DrawSite>
int Crystal::FreeFlight(Particle& particle, double& minImpact2, double xiLow, double margin,
                        DrawSite& drawSite) {
  // Free flight, up to the closest site that passes outside the interaction radius: every
  // site that may lie forward counts.
  const int count = static_cast<int>(searchSites_.size());
  const double xiReach = xiLow - margin;
  double passing2 = kSearchUnset;
  int passing = -1;
  for (int i = 0; i < count; ++i) {
    // The ideal forward distance the search computed for this particle.
    if (!(idealXi_[i] > xiReach)) continue;
    drawSite(i);
    const SiteDraw& d = draws_[i];
    const double p2 = d.d2 - d.xi * d.xi;
    // In list order, the first of equal impact parameters.
    if ((d.xi > xiLow) & (d.xi <= kSearchUnset) & !(p2 < maxImpact2_) & (p2 < passing2)) {
      passing2 = p2;
      passing = i;
    }
  }
  if (passing < 0) {
    minImpact2 = kSearchUnset;
    particle.Ghi = ghiLimit_;
    lastSite_ = Site(0, 0, NullVector, 0, 1.0);
  } else {
    const SiteDraw& d = draws_[passing];
    minImpact2 = d.d2 - d.xi * d.xi;
    particle.Ghi = d.xi;
    lastSite_ = MakeSite(passing);
  }
  return 0;
}

int Crystal::FindPartners(List<Particle>& partners, Particle& particle, double& minImpact2,
                          RandomState& random, double front, double back,
                          const SearchEnvironment& environment, double left, double right) {
  const double* deviates = environment.thermal.T;
  CLibraryRand& signs = environment.signs;
  const SearchSite* sites = searchSites_.data();
  auto draw = [&](int i, const Vector& ideal, SiteDraw& d) {
    const SearchSite& site = sites[i];
    // A site that only one element can occupy needs no draw for it.
    int element = site.elementA;
    if (site.elementB != site.elementA && site.fraction < 1.0) {
      const double u = NextRanmar(random) / static_cast<double>(kRanmarModulus);
      element = site.fraction > u ? site.elementA : site.elementB;
    }
    const double amplitude = deviates[kThermalDeviates + element];
    d.element = element;
    d.x = ideal.x + Displacement(deviates, amplitude, random, signs);
    d.y = ideal.y + Displacement(deviates, amplitude, random, signs);
    d.z = ideal.z + Displacement(deviates, amplitude, random, signs);
  };
  return Search(partners, particle, minImpact2, front, back, environment,
                DisplacementBound(environment.thermal), draw, left, right);
}

int Crystal::FindPartnersSampled(List<Particle>& partners, Particle& particle, double& minImpact2,
                                 double front, double back, const SearchEnvironment& environment,
                                 const SiteSampler& sample, bool exhaustive) {
  auto draw = [&](int i, const Vector& ideal, SiteDraw& d) {
    int element = 0;
    Vector displacement;
    sample(i, element, displacement);
    d.element = element;
    d.x = ideal.x + displacement.x;
    d.y = ideal.y + displacement.y;
    d.z = ideal.z + displacement.z;
  };
  if (!exhaustive)
    return Search(partners, particle, minImpact2, front, back, environment,
                  DisplacementBound(environment.thermal), draw);
  // A margin beyond any distance in the neighbourhood: every site is drawn, in list order.
  return Search(partners, particle, minImpact2, front, back, environment, kSearchUnset, draw);
}

}  // namespace ruvak
