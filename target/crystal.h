#pragma once
// The atomistic model of one target layer: a block of lattice sites generated from a
// Bravais lattice with a basis, turned into Cartesian coordinates, and reduced to the
// neighbourhood of basis atom 0 (every site within a fixed radius of it, ordered by
// distance). A moving particle carries its position relative to a lattice site; the
// partner search looks for the collision partners ahead of it among the neighbourhood's
// sites, each displaced by a fresh thermal vibration.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"
#include "core/random.h"
#include "core/vector.h"
#include "target/edt3d.h"
#include "target/geometry.h"
#include "target/ideal_distances.h"
#include "target/thermal.h"

namespace ruvak {

// Centring of the sub-lattice one basis atom generates.
enum Centring : int {
  PRIMITIVE = 1,
  BODY_CENTERED = 2,
  A_END_CENTERED = 3,
  B_END_CENTERED = 4,
  C_END_CENTERED = 5,
  FACE_CENTERED = 6,
};

// The sign source of thermal displacements: the sequence of the C library's rand() as
// glibc computes it (additive feedback generator r[i] = r[i-3] + r[i-31], seeded by a
// Lehmer generator), reproduced here without the library's lock. The program never seeds
// rand(), so the process-wide instance starts from the library's default seed 1 and gives
// exactly the numbers rand() would; it costs a few cycles instead of a locked call, and the
// partner search draws three signs per site at every step.
class CLibraryRand {
 public:
  explicit CLibraryRand(unsigned seed = 1) { Seed(seed); }
  // The state srand(seed) would leave (seed 0 counts as 1, as in the library).
  void Seed(unsigned seed);
  // The next value rand() would return, 0..2147483647.
  int Next() {
    state_[front_] += state_[rear_];
    const int value = static_cast<int>(state_[front_] >> 1);
    if (++front_ == kLags) front_ = 0;
    if (++rear_ == kLags) rear_ = 0;
    return value;
  }

 private:
  static constexpr int kLags = 31;       // lags of the additive feedback
  static constexpr int kSeparation = 3;  // distance of the two taps
  uint32_t state_[kLags] = {};
  int front_ = kSeparation;
  int rear_ = 0;
};

// Everything a partner search reads or fills besides the crystal and the particle; the
// run owns them. `nearSites` receives the absolute positions of the lattice sites within
// kNearSiteRadius of the particle whose repulsion can reach the path of the step to the
// partners just found, which the electronic loss along that path reads: within
// `repulsionReach` of the path (the reach of the widest screening table of the run's pairs).
// A step without partner feels no repulsion, and its list is left empty. A vector rather
// than a List, emptied and refilled at every step while keeping its storage, so the search
// allocates nothing.
struct SearchEnvironment {
  const ThermalTable& thermal;     // deviates and vibration amplitudes
  CLibraryRand& signs;             // signs of the thermal displacements
  const Rotation& orientation;     // its first row gives the depth of a point
  std::vector<Vector>& nearSites;  // emptied, then the sites near the particle and its path
  double repulsionReach = kNearSiteRadius;  // Angstrom from the path
};

// A Crystal owns its site lists: copies (copy construction and assignment) are deep and
// independent, so the current layer's copy can be rotated without touching the stack.
class Crystal {
 public:
  // An empty crystal. A NullVector lattice parameter means 5.431 A on every edge.
  // `layerNumber` (1-based, 0 when unknown) only names the layer in error messages.
  Crystal(double blockHalfSize, double interactionRadius, const Vector& latticeParameter,
          double ghiLimit, double simultaneousDistance, int layerNumber = 0);
  // Copies are deep and independent (the lists and the search scratch are values).

  // --- Build steps, in this order (the layer assembly calls them) ---

  // Adds the sites of one basis atom (fractional position x, y, z) over the whole block;
  // returns the number of sites. A 31st basis atom ends the run with status 401.
  int MakeIt1(double x, double y, double z, int centring, int elementA, int elementB,
              double fraction);
  // Fractional to Cartesian coordinates with edges a, b, c (A) and angles in degrees;
  // computes cell volume, mean atomic radius and density. Returns the number of sites.
  // A crystal without sites (a layer without basis atoms) ends the run with status 600.
  int SetLattice(double a, double b, double c, double alpha, double beta, double gamma);
  // Neighbour list of the next basis atom (fractional position x, y, z): every site of
  // the block within max(a, b, c) sqrt(3)/2 + InteractionRadius of it, relative to it,
  // ordered by distance. Returns its length.
  int MakeNeighbors(double x, double y, double z);
  // Stores the search parameters and makes neighbour list 0 the working site list.
  void SetParameters(double blockHalfSize, double interactionRadius, const Vector& latticeParameter,
                     double ghiLimit, double simultaneousDistance);

  // --- Transport ---

  // Appends to `partners` the lattice atoms the particle meets next: the first site ahead
  // of it (beyond its stored forward distance Ghi) within the interaction radius, and the
  // sites at most SimultaneousDistance further along whose impact parameter still fits
  // inside the interaction sphere shrunk by that extra distance. Partners come in list
  // order. Sites whose depth lies outside [front, back] or whose lateral coordinate (along
  // the second row of the target frame) lies outside [left, right] (the faces of the region
  // the crystal stands for) are never offered. Each site that can matter gets a fresh element
  // draw and thermal displacement; minImpact2 receives the smallest squared impact
  // parameter of the step. Without a partner the particle's Ghi becomes the forward
  // distance of the closest passing site and LastSite that site. A stored Ghi below
  // GhiLimit counts as GhiLimit. The sites within kNearSiteRadius of the particle go to
  // the environment's near-site list (absolute positions, list order). Returns the number
  // of partners appended.
  //
  // Which sites can matter is decided on their ideal positions first: a displacement never
  // exceeds the largest deviate times the largest amplitude on each axis, so a site whose
  // ideal position is farther than that from every region where it would count (the near
  // sphere, the cylinder ahead within the interaction radius, and that cylinder only up
  // to the simultaneity window of the first partner) is never drawn. The outcome is that
  // of drawing every site: only the number and order of the random draws differ.
  int FindPartners(List<Particle>& partners, Particle& particle, double& minImpact2,
                   RandomState& random, double front, double back,
                   const SearchEnvironment& environment, double left = -kUnbounded,
                   double right = kUnbounded);
  // The same search with the draws of each site supplied by `sample`(site index, element,
  // displacement): the element and displacement it gives are those of the site. With
  // `exhaustive` every site is drawn (in list order) and examined; otherwise only those
  // the geometric filter keeps. For checking the filter against the full search.
  using SiteSampler = std::function<void(int index, int& element, Vector& displacement)>;
  int FindPartnersSampled(List<Particle>& partners, Particle& particle, double& minImpact2,
                          double front, double back, const SearchEnvironment& environment,
                          const SiteSampler& sample, bool exhaustive);
  // Sites drawn by the searches of this crystal so far (all of them, including the
  // sampled ones): a measure of the filter's work.
  int64_t SitesDrawn() const { return sitesDrawn_; }

  // Working sites become `rotation` applied to the working neighbour list (list 0 unless
  // CentreOnBasis chose another). ResetOrientation returns the crystal to its state as built:
  // unturned, the neighbourhood of basis atom 0 at the origin.
  void Orient(const Rotation& rotation);
  void ResetOrientation();
  // Makes the neighbourhood of basis atom `basis` the working one, in the present orientation.
  // A lattice-relative origin moved onto a site of that basis atom then has that atom's own
  // surroundings: in a lattice of several basis atoms (silica's silicon and oxygen) the
  // neighbours of an oxygen are not those of a silicon. A basis atom without a neighbour
  // list leaves the working neighbourhood as it is.
  void CentreOnBasis(int basis);
  int WorkingBasis() const { return workingBasis_; }

  // The working site closest to `point` (the first one on ties).
  Site NearestSite(const Vector& point);
  // Whether that site is the one at the lattice-relative origin (the centre of the working
  // neighbourhood).
  bool NearestIsCentre(const Vector& point) { return NearestIndex(point) == 0; }
  // Moves the particle's lattice-relative origin onto the working site nearest to it
  // (which becomes LastSite), or onto LastSite. The absolute position does not change.
  void RecentreOnNearestSite(Particle& particle);
  void RecentreOnLastSite(Particle& particle);

  // --- State ---

  // The block while building; after SetParameters the working neighbourhood (turned by the
  // last Orient).
  const List<Site>& Sites() const {
    if (sitesStale_) SyncSites();
    return sites_;
  }
  const List<Site>& NeighbourList(int basis) const;
  int HalfCells(int axis) const { return halfCells_[axis]; }
  int BasisCounter() const { return basisCounter_; }
  const Vector& LatticeParameter() const { return latticeParameter_; }
  double BlockHalfSize() const { return blockHalfSize_; }
  double InteractionRadius() const { return interactionRadius_; }
  double GhiLimit() const { return ghiLimit_; }
  double SimultaneousDistance() const { return simultaneousDistance_; }
  double MaxImpact2() const { return maxImpact2_; }
  double CellVolume() const { return cellVolume_; }        // A^3
  double MeanRadius2() const { return meanRadius2_; }      // A^2
  double AtomicDensity() const { return atomicDensity_; }  // at/cm^3
  // The first partner of the last search, or the nearest site outside the interaction
  // radius when it found none.
  const Site& LastSite() const { return lastSite_; }
  int LayerNumber() const { return layerNumber_; }

  // The layer's 3-D electron density (a shared handle, filled by the layer assembly).
  EDT& DensityTable() { return density_; }
  const EDT& DensityTable() const { return density_; }

 private:
  // A working site in the flat form the search walks through.
  struct SearchSite {
    double x, y, z;
    double fraction;
    uint8_t elementA, elementB, basis;
  };
  // What a search drew for one site: its displaced position and element, and where it
  // lies with respect to the particle.
  struct SiteDraw {
    double x, y, z;  // displaced position
    double d2;       // squared distance from the particle
    double xi;       // forward distance along the particle's direction
    int element;
  };

  void StoreParameters(double blockHalfSize, double interactionRadius,
                       const Vector& latticeParameter, double ghiLimit,
                       double simultaneousDistance);
  // Orientation is kept as a rotation: the search works in the lattice's own frame and
  // turns only the sites it draws, so a new orientation costs nothing per site. The site
  // list is brought up to date when it is read.
  void SyncSites() const;
  // Working site i in the target frame: the rotation applied to its unturned position
  // (the three row products, term by term).
  Vector IdealPosition(int index) const {
    const SearchSite& s = searchSites_[index];
    if (!turned_) return Vector(s.x, s.y, s.z);
    const Vector& X = turn_.X;
    const Vector& Y = turn_.Y;
    const Vector& Z = turn_.Z;
    return Vector(X.x * s.x + X.y * s.y + X.z * s.z, Y.x * s.x + Y.y * s.y + Y.z * s.z,
                  Z.x * s.x + Z.y * s.y + Z.z * s.z);
  }
  // Working site i as a site record (element A, unturned when not oriented).
  Site IdealSite(int index) const;
  // The working sites in flat form, as the search reads them: those of one basis atom's
  // neighbourhood.
  struct FlatSites {
    std::vector<SearchSite> sites;
    std::vector<double> closestFrom;  // least distance from the origin of sites i, i+1, ...
    std::vector<uint8_t> elements;    // the elements that can occupy a site
    std::vector<double> x, y, z;      // unturned coordinates, padded to whole vectors
  };
  // Exchanges the working flat sites with `other`.
  void SwapFlatSites(FlatSites& other);
  // The index of the working site closest to `point` (the first one on ties).
  int NearestIndex(const Vector& point) const;
  // Rebuilds the flat copy of the working sites after any change of sites_.
  void RefreshSearchSites();
  // Sizes the search's scratch to the largest neighbourhood, working or parked.
  void ResizeScratch();
  Site MakeSite(int index) const;
  // The displacement bound of this crystal's sites under `thermal`: on no axis can a
  // site move farther than the largest deviate times the largest amplitude of its
  // elements, so never farther than sqrt(3) times that.
  double DisplacementBound(const ThermalTable& thermal) const;
  // The search proper, with `draw`(index, SiteDraw&) filling a site's draws.
  template <class Draw>
  int Search(List<Particle>& partners, Particle& particle, double& minImpact2, double front,
             double back, const SearchEnvironment& environment, double margin, Draw& draw,
             double left = -kUnbounded, double right = kUnbounded);
  // The sites near the particle whose repulsion can reach the path of a step with partners
  // (ahead up to the farthest partner, at forward distance `pathEnd`, or behind the particle
  // along its line), to environment.nearSites (list order). Of the `nearCount` candidates
  // in nearIndex_, only those whose ideal position lies within the reach (widened by the
  // displacement bound `margin`) are drawn.
  template <class DrawSite>
  void GatherNearSites(int nearCount, double pathEnd, double margin, const Vector& origin,
                       const SearchEnvironment& environment, DrawSite& drawSite);
  // idealD2_, idealXi_, nearBits_ and aheadBits_ of a particle at R going along D (lattice
  // frame): which sites may come near the particle or lie ahead of it once displaced.
  void IdealDistances(const Vector& R, const Vector& D, const IdealReach& reach);
  // The end of a search without partner: the particle's forward distance becomes that of
  // the closest site passing outside the interaction radius (drawing the forward sites not
  // drawn yet with `drawSite`(index)).
  template <class DrawSite>
  int FreeFlight(Particle& particle, double& minImpact2, double xiLow, double margin,
                 DrawSite& drawSite);
  // A target-frame vector in the lattice's own frame (the transposed rotation).
  Vector LatticeFrame(const Vector& v) const {
    if (!turned_) return v;
    const Vector &X = turn_.X, &Y = turn_.Y, &Z = turn_.Z;
    return Vector(X.x * v.x + Y.x * v.y + Z.x * v.z, X.y * v.x + Y.y * v.y + Z.y * v.z,
                  X.z * v.x + Y.z * v.y + Z.z * v.z);
  }

  mutable List<Site> sites_;
  mutable bool sitesStale_ = false;  // sites_ lags behind the orientation
  Rotation turn_;                    // orientation of the working sites
  bool turned_ = false;              // whether turn_ applies
  int halfCells_[3] = {0, 0, 0};
  int basisCounter_ = -1;
  Vector latticeParameter_;
  double blockHalfSize_ = 0.0;
  double interactionRadius_ = 0.0;
  double ghiLimit_ = 0.0;
  double simultaneousDistance_ = 0.0;
  double maxImpact2_ = 0.0;
  double cellVolume_ = 0.0;
  double meanRadius2_ = 0.0;
  double atomicDensity_ = 0.0;
  Site lastSite_;
  EDT density_;
  List<Site> neighbourLists_[kMaxBasisAtoms];
  int layerNumber_ = 0;

  // The flat sites of the other basis atoms' neighbourhoods, by basis atom (the working
  // one's slot is empty: its sites are the members below).
  std::vector<FlatSites> parked_;
  int workingBasis_ = 0;
  mutable int sitesBasis_ = 0;  // the neighbour list sites_ holds once brought up to date

  std::vector<SearchSite> searchSites_;  // sites_ in flat form, unturned
  std::vector<double> closestFrom_;      // least distance from the origin of sites i, i+1, ...
  std::vector<uint8_t> siteElements_;    // the elements that can occupy a site
  // Scratch of FindPartners, one slot per site, so that a search allocates nothing.
  std::vector<SiteDraw> draws_;
  std::vector<uint32_t> drawnIn_;  // number of the search that drew the site last
  std::vector<int> nearIndex_;     // sites that may lie within kNearSiteRadius
  std::vector<int> aheadListed_;   // sites that may lie ahead within the interaction radius
  std::vector<int> aheadIndex_;    // the same, nearest first
  std::vector<double> aheadXi_;    // their ideal forward distances
  std::vector<int> offeredIndex_;  // sites ahead within the radius, inside the layer
  // The unturned site coordinates axis by axis, padded to a whole number of vectors, and
  // the squared distances and forward distances of the ideal positions from the particle,
  // computed several sites at a time.
  std::vector<double> siteX_, siteY_, siteZ_;
  std::vector<double> idealD2_, idealXi_;
  // Bit i of word i / 64 is set when site i passes the near or the ahead filter on its
  // ideal position.
  std::vector<uint64_t> nearBits_, aheadBits_;
  uint32_t searchNumber_ = 0;
  int64_t sitesDrawn_ = 0;
};

}  // namespace ruvak
