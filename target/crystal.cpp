#include "target/crystal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"

namespace ruvak {

void CLibraryRand::Seed(unsigned seed) {
  // glibc's srandom_r for its default generator: a Lehmer sequence (16807, 2^31 - 1,
  // Schrage's factorisation) fills the lags, then 310 outputs are discarded.
  constexpr int32_t kModulus = 2147483647, kMultiplier = 16807, kQuotient = 127773,
                    kRemainder = 2836;
  int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
  state_[0] = static_cast<uint32_t>(word);
  for (int i = 1; i < kLags; ++i) {
    const int32_t hi = word / kQuotient, lo = word % kQuotient;
    word = kMultiplier * lo - kRemainder * hi;
    if (word < 0) word += kModulus;
    state_[i] = static_cast<uint32_t>(word);
  }
  front_ = kSeparation;
  rear_ = 0;
  for (int i = 0; i < 10 * kLags; ++i) Next();
}

namespace {

Vector DefaultedLattice(const Vector& latticeParameter) {
  if (latticeParameter != NullVector) return latticeParameter;
  return {kSiliconLatticeParameter, kSiliconLatticeParameter, kSiliconLatticeParameter};
}

double ZeroIfTiny(double value) {
  return std::fabs(value) < kTransportTolerance ? 0.0 : value;
}

double SiteDistance(const Site& site, const Vector* point) {
  return DistanceTo(site, point);
}

// Offsets of the extra sites of each centring, in the block's coordinates, whose third
// axis runs opposite to the cell's c axis (hence the -1/2).
struct CentringSites {
  int count;
  Vector offsets[3];
};
const CentringSites& ExtraSites(int centring) {
  static const CentringSites kTable[] = {
      {0, {}},                                                     // PRIMITIVE
      {1, {{0.5, 0.5, -0.5}}},                                     // BODY_CENTERED
      {1, {{0.5, 0.5, 0.0}}},                                      // A_END_CENTERED
      {1, {{0.0, 0.5, -0.5}}},                                     // B_END_CENTERED
      {1, {{0.5, 0.0, -0.5}}},                                     // C_END_CENTERED
      {3, {{0.5, 0.5, 0.0}, {0.0, 0.5, -0.5}, {0.5, 0.0, -0.5}}},  // FACE_CENTERED
  };
  return kTable[centring - PRIMITIVE];
}

// A fractional coordinate folded into [-1/2, 1/2) the way the block is laid out:
// [0, 1/2) stays, [1/2, 1) moves down by one cell.
double FoldFraction(double u) {
  return u - std::trunc(2.0 * u);
}

}  // namespace

Crystal::Crystal(double blockHalfSize, double interactionRadius, const Vector& latticeParameter,
                 double ghiLimit, double simultaneousDistance, int layerNumber)
    : lastSite_(0, 0, NullVector, 0, 1.0), layerNumber_(layerNumber) {
  StoreParameters(blockHalfSize, interactionRadius, latticeParameter, ghiLimit,
                  simultaneousDistance);
}

void Crystal::StoreParameters(double blockHalfSize, double interactionRadius,
                              const Vector& latticeParameter, double ghiLimit,
                              double simultaneousDistance) {
  latticeParameter_ = DefaultedLattice(latticeParameter);
  blockHalfSize_ = blockHalfSize;
  interactionRadius_ = interactionRadius;
  ghiLimit_ = ghiLimit;
  simultaneousDistance_ = simultaneousDistance;
  maxImpact2_ = interactionRadius * interactionRadius;
}

const List<Site>& Crystal::NeighbourList(int basis) const {
  RUVAK_ASSERT(basis >= 0 && basis < kMaxBasisAtoms);
  return neighbourLists_[basis];
}

int Crystal::MakeIt1(double x, double y, double z, int centring, int elementA, int elementB,
                     double fraction) {
  const int Type = centring;
  // clang-format off
  RUVAK_ASSERT(Type>=PRIMITIVE && Type<=FACE_CENTERED);
  // clang-format on
  const int basis = ++basisCounter_;
  if (basis >= kMaxBasisAtoms) {
    Fail(kStatusCrystalLimit, "Crystal::MakeIt1",
         "Maximum number of lattice sites reached " + std::to_string(basis) + " " +
             std::to_string(kMaxBasisAtoms));
  }
  // Enough cells on each side of the origin to cover BlockHalfSize cells plus a margin.
  const int n = static_cast<int>((blockHalfSize_ + 0.5) * 2.0 + 2.0) / 2;
  halfCells_[0] = halfCells_[1] = halfCells_[2] = n;
  const Vector start(FoldFraction(x), FoldFraction(y), -FoldFraction(z));
  const CentringSites& extra = ExtraSites(centring);
  Site site(elementA, basis, NullVector, elementB, fraction);
  for (int i = -halfCells_[0]; i < halfCells_[0]; ++i) {
    for (int j = -halfCells_[1]; j < halfCells_[1]; ++j) {
      for (int k = -halfCells_[2]; k < halfCells_[2]; ++k) {
        const Vector corner(start.x + k, start.y + j, start.z - i);
        site.R = corner;
        sites_.Add(site);
        for (int e = 0; e < extra.count; ++e) {
          site.R = corner + extra.offsets[e];
          sites_.Add(site);
        }
      }
    }
  }
  RefreshSearchSites();
  return sites_.NumberOfElements();
}

int Crystal::SetLattice(double a, double b, double c, double alpha, double beta, double gamma) {
  const double Alpha = alpha, Beta = beta, Gamma = gamma;
  // clang-format off
  RUVAK_ASSERT(a>0 && b>0 && c>0);
  RUVAK_ASSERT(Alpha>0 && Beta>0 && Gamma>0);
  // clang-format on
  if (sites_.NumberOfElements() == 0) {
    const std::string layer =
        layerNumber_ > 0 ? "Layer " + std::to_string(layerNumber_) : "A layer";
    Fail(kStatusMalformedInput, "Crystal::SetLattice",
         layer + " has no basis atoms: give it at least one \"XTal\" or \"XTal2\"");
  }
  const double ca = std::cos(alpha * kDegree), cb = std::cos(beta * kDegree);
  const double cg = std::cos(gamma * kDegree), sg = std::sin(gamma * kDegree);
  const double t = (ca - cb * cg) / sg;
  const double v = std::sqrt(1.0 - cb * cb - t * t);
  const double w = std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  // Cell axes as columns of the fractional-to-Cartesian matrix.
  const Vector axisA(ZeroIfTiny(a), 0.0, 0.0);
  const Vector axisB(ZeroIfTiny(b * cg), ZeroIfTiny(b * sg), 0.0);
  const Vector axisC(ZeroIfTiny(c * cb), ZeroIfTiny(c * t), ZeroIfTiny(c * v));

  cellVolume_ = w * a * b * c;
  const int perCell =
      sites_.NumberOfElements() / (8 * halfCells_[0] * halfCells_[1] * halfCells_[2]);
  // Radius of the sphere that holds one atom's share of the cell volume.
  const double radius = std::exp(std::log(0.75 * cellVolume_ / (kPi * perCell)) / 3.0);
  meanRadius2_ = radius * radius;
  atomicDensity_ = perCell / cellVolume_ * kPerCubicAngstromToPerCm3;

  for (Site& site : sites_) {
    const Vector f = site.R;
    site.R = Vector(ZeroIfTiny(f.x * axisA.x + f.y * axisB.x + f.z * axisC.x),
                    ZeroIfTiny(f.x * axisA.y + f.y * axisB.y + f.z * axisC.y),
                    ZeroIfTiny(f.x * axisA.z + f.y * axisB.z + f.z * axisC.z));
  }
  basisCounter_ = -1;
  RefreshSearchSites();
  return sites_.NumberOfElements();
}

int Crystal::MakeNeighbors(double x, double y, double z) {
  const int k = ++basisCounter_;
  if (k >= kMaxBasisAtoms) {
    Fail(kStatusCrystalLimit, "Crystal::MakeNeighbors", "Maximum number of lattice sites reached");
  }
  const Vector& L = latticeParameter_;
  // The cell angles do not enter: the centre is placed as in a rectangular cell.
  const Vector centre(L.x * x, L.y * y, -L.z * z);
  // Half the body diagonal of the largest cubic cell, plus the reach of a collision.
  const double reach = std::max({L.x, L.y, L.z}) * std::sqrt(3.0) * 0.5 + interactionRadius_;
  List<Site>& neighbours = neighbourLists_[k];
  neighbours.DeleteAll();
  for (const Site& site : sites_) {
    if (Distance(site.R, centre) < reach) {
      Site relative = site;
      relative.R = site.R - centre;
      neighbours.Add(relative);
    }
  }
  // Selection sort by distance from the basis atom: equal distances keep block order.
  return neighbours.Sort(&SiteDistance, NullVector, 1);
}

void Crystal::SetParameters(double blockHalfSize, double interactionRadius,
                            const Vector& latticeParameter, double ghiLimit,
                            double simultaneousDistance) {
  StoreParameters(blockHalfSize, interactionRadius, latticeParameter, ghiLimit,
                  simultaneousDistance);
  // Every basis atom's neighbourhood is prepared once, so that moving the origin onto a site
  // of another basis atom costs no more than a few swaps.
  int bases = 0;
  while (bases < kMaxBasisAtoms && neighbourLists_[bases].NumberOfElements() > 0) ++bases;
  parked_.assign(static_cast<size_t>(bases), FlatSites{});
  for (int k = 1; k < bases; ++k) {
    sites_ = neighbourLists_[k];
    RefreshSearchSites();
    SwapFlatSites(parked_[k]);
  }
  sites_ = neighbourLists_[0];
  RefreshSearchSites();
  workingBasis_ = sitesBasis_ = 0;
  ResizeScratch();
}

// Amorphous layers re-orient at nearly every step: only the rotation is stored.
void Crystal::Orient(const Rotation& rotation) {
  RUVAK_ASSERT(searchSites_.size() ==
               static_cast<size_t>(neighbourLists_[workingBasis_].NumberOfElements()));
  turn_ = rotation;
  turned_ = true;
  sitesStale_ = true;
}

void Crystal::ResetOrientation() {
  CentreOnBasis(0);
  RUVAK_ASSERT(searchSites_.size() == static_cast<size_t>(neighbourLists_[0].NumberOfElements()));
  if (turned_) sitesStale_ = true;
  turned_ = false;
}

void Crystal::CentreOnBasis(int basis) {
  if (basis == workingBasis_) return;
  if (basis < 0 || basis >= static_cast<int>(parked_.size())) return;
  SwapFlatSites(parked_[workingBasis_]);
  SwapFlatSites(parked_[basis]);
  workingBasis_ = basis;
  sitesStale_ = true;
}

void Crystal::SwapFlatSites(FlatSites& other) {
  searchSites_.swap(other.sites);
  closestFrom_.swap(other.closestFrom);
  siteElements_.swap(other.elements);
  siteX_.swap(other.x);
  siteY_.swap(other.y);
  siteZ_.swap(other.z);
}

void Crystal::SyncSites() const {
  if (sitesBasis_ != workingBasis_) {
    sites_ = neighbourLists_[workingBasis_];
    sitesBasis_ = workingBasis_;
  }
  int index = 0;
  for (Site& site : sites_) site.R = IdealPosition(index++);
  sitesStale_ = false;
}

Site Crystal::IdealSite(int index) const {
  const SearchSite& s = searchSites_[index];
  return Site(s.elementA, s.basis, IdealPosition(index), s.elementB, s.fraction);
}

Site Crystal::NearestSite(const Vector& point) {
  return IdealSite(NearestIndex(point));
}

int Crystal::NearestIndex(const Vector& point) const {
  // In the lattice's own frame: the point turned back (the rows are orthonormal).
  const Vector p = LatticeFrame(point);
  // A site at distance r from the origin lies at least r - |p| from the point, so once the
  // sites left are all farther out than |p| plus the best distance so far, none of them can
  // win. The slack covers the rounding of the squared distances; the answer is that of a
  // test of every site.
  constexpr double kSlack = 1e-12;
  const double fromOrigin = Norm(p);
  auto reachOf = [&](double d2) { return fromOrigin + std::sqrt(d2) * (1.0 + kSlack) + kSlack; };
  int best = 0;
  double best2 = 0.0;
  double reach = 0.0;
  const int count = static_cast<int>(searchSites_.size());
  for (int i = 0; i < count; ++i) {
    if (i > 0 && closestFrom_[i] > reach) break;
    const SearchSite& s = searchSites_[i];
    const double dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d2 < best2) {  // the first one on ties
      best2 = d2;
      best = i;
      reach = reachOf(best2);
    }
  }
  return best;
}

void Crystal::RecentreOnNearestSite(Particle& particle) {
  lastSite_ = NearestSite(particle.R);
  particle.R -= lastSite_.R;
}

void Crystal::RecentreOnLastSite(Particle& particle) {
  particle.R -= lastSite_.R;
}

void Crystal::RefreshSearchSites() {
  turned_ = false;
  sitesStale_ = false;
  searchSites_.clear();
  searchSites_.reserve(sites_.NumberOfElements());
  closestFrom_.clear();
  siteElements_.clear();
  siteX_.clear();
  siteY_.clear();
  siteZ_.clear();
  for (const Site& site : sites_) {
    searchSites_.push_back(
        {site.R.x, site.R.y, site.R.z, site.fraction, site.elementA, site.elementB, site.basis});
    siteX_.push_back(site.R.x);
    siteY_.push_back(site.R.y);
    siteZ_.push_back(site.R.z);
    for (uint8_t element : {site.elementA, site.elementB}) {
      if (std::find(siteElements_.begin(), siteElements_.end(), element) == siteElements_.end())
        siteElements_.push_back(element);
    }
  }
  // closestFrom_[i]: the smallest distance from the origin of sites i onwards (the list is
  // sorted by that distance once built, but need not be while the block is built).
  closestFrom_.resize(searchSites_.size());
  double closest = std::numeric_limits<double>::infinity();
  for (size_t i = searchSites_.size(); i-- > 0;) {
    const SearchSite& s = searchSites_[i];
    closest = std::min(closest, std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z));
    closestFrom_[i] = closest;
  }
  // Padding sites at the origin complete the last vector; the search reads only the
  // results of the real sites.
  while (siteX_.size() % kIdealLanes != 0) {
    siteX_.push_back(0.0);
    siteY_.push_back(0.0);
    siteZ_.push_back(0.0);
  }
  ResizeScratch();
}

void Crystal::ResizeScratch() {
  size_t count = searchSites_.size();
  size_t padded = siteX_.size();
  for (const FlatSites& other : parked_) {
    count = std::max(count, other.sites.size());
    padded = std::max(padded, other.x.size());
  }
  draws_.assign(count, SiteDraw{});
  drawnIn_.assign(count, 0);
  searchNumber_ = 0;
  nearIndex_.assign(count, 0);
  aheadListed_.assign(count, 0);
  aheadIndex_.assign(count, 0);
  aheadXi_.assign(count, 0.0);
  offeredIndex_.assign(count, 0);
  idealD2_.assign(padded, 0.0);
  idealXi_.assign(padded, 0.0);
  nearBits_.assign((padded + 63) / 64, 0);
  aheadBits_.assign((padded + 63) / 64, 0);
}

double Crystal::DisplacementBound(const ThermalTable& thermal) const {
  double amplitude = 0.0;
  for (uint8_t element : siteElements_)
    amplitude = std::max(amplitude, std::fabs(thermal.Amplitude(element)));
  // The deviates increase along the table: the last is the largest.
  const double deviate = std::fabs(thermal.T[kThermalDeviates - 1]);
  // A hair more than sqrt(3), and a little absolute slack for the rounding of positions.
  return 1.7320508075688774 * deviate * amplitude + 1e-6;
}

Site Crystal::MakeSite(int index) const {
  const SearchSite& site = searchSites_[index];
  const SiteDraw& draw = draws_[index];
  Site made;
  made.element = static_cast<uint8_t>(draw.element);
  made.basis = site.basis;
  made.R = Vector(draw.x, draw.y, draw.z);
  made.elementA = site.elementA;
  made.elementB = site.elementB;
  made.fraction = site.fraction;
  return made;
}

}  // namespace ruvak
