#include "target/crystal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <vector>

#include "core/constants.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr double kA = 5.431;  // silicon cell edge, Angstrom
constexpr double kRadius = 2.7155;
constexpr double kGhiLimit = 0.1 + kTransportTolerance;

// A diamond lattice: two face-centred sub-lattices a quarter diagonal apart.
Crystal Silicon(int elementA = 1, int elementB = 1, double fraction = 1.0,
                double simultaneous = 0.5) {
  Crystal crystal(1.5, kRadius, Vector(kA, kA, kA), kGhiLimit, simultaneous);
  crystal.MakeIt1(0, 0, 0, FACE_CENTERED, elementA, elementB, fraction);
  crystal.MakeIt1(0.25, 0.25, 0.25, FACE_CENTERED, elementA, elementB, fraction);
  crystal.SetLattice(kA, kA, kA, 90, 90, 90);
  crystal.MakeNeighbors(0, 0, 0);
  crystal.MakeNeighbors(0.25, 0.25, 0.25);
  crystal.SetParameters(1.5, kRadius, Vector(kA, kA, kA), kGhiLimit, simultaneous);
  return crystal;
}

// A few atoms at the given Cartesian positions (plus one at the origin) in a cubic cell so
// large that no periodic image enters the neighbourhood: a hand-made arrangement of sites.
constexpr double kWide = 60.0;
Crystal Cluster(const std::vector<Vector>& atoms, double simultaneous, int elementA = 1,
                int elementB = 1, double fraction = 1.0) {
  Crystal crystal(1.5, kRadius, Vector(kWide, kWide, kWide), kGhiLimit, simultaneous);
  crystal.MakeIt1(0, 0, 0, PRIMITIVE, elementA, elementB, fraction);
  // The block's third axis runs opposite to c: a Cartesian z comes from fraction -z/c.
  for (const Vector& p : atoms)
    crystal.MakeIt1(p.x / kWide, p.y / kWide, -p.z / kWide, PRIMITIVE, 1, 1, 1.0);
  crystal.SetLattice(kWide, kWide, kWide, 90, 90, 90);
  crystal.MakeNeighbors(0, 0, 0);
  crystal.SetParameters(1.5, kRadius, Vector(kWide, kWide, kWide), kGhiLimit, simultaneous);
  return crystal;
}

template <class T>
std::vector<T> Elements(const List<T>& list) {
  std::vector<T> out;
  for (const T& element : list) out.push_back(element);
  return out;
}

bool Near(const Vector& a, const Vector& b, double tolerance = 1e-9) {
  return Distance(a, b) < tolerance;
}

// ---------------------------------------------------------------------------------------
// Building the lattice

TEST(CrystalBuild, DiamondSiliconBlockAndCell) {
  Crystal crystal(1.5, kRadius, NullVector, kGhiLimit, 0.5);
  EXPECT_EQ(crystal.LatticeParameter(), Vector(kA, kA, kA));  // null means silicon
  EXPECT_EQ(crystal.MaxImpact2(), kRadius * kRadius);
  EXPECT_EQ(crystal.BasisCounter(), -1);
  EXPECT_EQ(crystal.MakeIt1(0, 0, 0, FACE_CENTERED, 1, 1, 1.0), 864);
  EXPECT_EQ(crystal.MakeIt1(0.25, 0.25, 0.25, FACE_CENTERED, 1, 1, 1.0), 1728);
  EXPECT_EQ(crystal.HalfCells(0), 3);  // 6 x 6 x 6 cells
  EXPECT_EQ(crystal.SetLattice(kA, kA, kA, 90, 90, 90), 1728);
  EXPECT_EQ(crystal.BasisCounter(), -1);

  // Eight atoms in a cube of edge a.
  const double volume = kA * kA * kA;
  EXPECT_NEAR(crystal.CellVolume(), volume, 1e-9 * volume);
  EXPECT_NEAR(crystal.CellVolume(), 160.19, 0.005);
  const double radius = std::cbrt(3.0 * volume / (4.0 * kPi * 8));
  EXPECT_NEAR(std::sqrt(crystal.MeanRadius2()), radius, 1e-12);
  EXPECT_NEAR(std::sqrt(crystal.MeanRadius2()), 1.684, 0.001);
  EXPECT_NEAR(crystal.AtomicDensity(), 8.0 / volume * 1e24, 1e9);
  EXPECT_NEAR(crystal.AtomicDensity(), 4.994e22, 0.0005e22);
}

TEST(CrystalBuild, SiliconNeighbourhoodHoldsTheDiamondShells) {
  Crystal crystal = Silicon();
  const double reach = kA * std::sqrt(3.0) / 2 + kRadius;
  EXPECT_NEAR(reach, 7.419, 0.0005);

  // Independent count: ideal diamond points within the reach of an atom.
  int expected = 0;
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j)
      for (int k = -4; k <= 4; ++k)
        for (const Vector& basis :
             {Vector(0, 0, 0), Vector(0.5, 0.5, 0), Vector(0.5, 0, 0.5), Vector(0, 0.5, 0.5),
              Vector(0.25, 0.25, 0.25), Vector(0.75, 0.75, 0.25), Vector(0.75, 0.25, 0.75),
              Vector(0.25, 0.75, 0.75)}) {
          if (Norm((Vector(i, j, k) + basis) * kA) < reach) ++expected;
        }
  EXPECT_EQ(expected, 87);

  for (int basis = 0; basis < 2; ++basis) {
    std::vector<Site> list = Elements(crystal.NeighbourList(basis));
    ASSERT_EQ(static_cast<int>(list.size()), expected) << basis;
    EXPECT_EQ(list.front().R, NullVector);  // the basis atom itself comes first
    for (size_t i = 1; i < list.size(); ++i)
      EXPECT_LE(Norm(list[i - 1].R), Norm(list[i].R)) << "ordered by distance";
    // Four nearest neighbours at a quarter of the cube diagonal, on the other sub-lattice.
    for (int n = 1; n <= 4; ++n) {
      EXPECT_NEAR(Norm(list[n].R), kA * std::sqrt(3.0) / 4, 1e-9);
      EXPECT_NE(list[n].basis, basis);
    }
    EXPECT_GT(Norm(list[5].R), kA * std::sqrt(3.0) / 4 + 1);
  }
  // The working list is neighbour list 0.
  std::vector<Site> sites = Elements(crystal.Sites());
  std::vector<Site> zero = Elements(crystal.NeighbourList(0));
  ASSERT_EQ(sites.size(), zero.size());
  for (size_t i = 0; i < sites.size(); ++i) {
    EXPECT_EQ(sites[i].R, zero[i].R);
    EXPECT_EQ(sites[i].basis, zero[i].basis);
  }
}

TEST(CrystalBuild, CentringsAddTheirSitesWithTheThirdAxisReversed) {
  // An orthorhombic cell, one atom at the origin; the extra sites of each centring as
  // Cartesian offsets (the block's third axis runs opposite to c).
  const double a = 3, b = 4, c = 5;
  struct Case {
    int centring;
    std::vector<Vector> extra;
  } cases[] = {
      {PRIMITIVE, {}},
      {BODY_CENTERED, {{a / 2, b / 2, -c / 2}}},
      {A_END_CENTERED, {{a / 2, b / 2, 0}}},
      {B_END_CENTERED, {{0, b / 2, -c / 2}}},
      {C_END_CENTERED, {{a / 2, 0, -c / 2}}},
      {FACE_CENTERED, {{a / 2, b / 2, 0}, {0, b / 2, -c / 2}, {a / 2, 0, -c / 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.centring);
    Crystal crystal(1.5, kRadius, Vector(a, b, c), kGhiLimit, 0.5);
    crystal.MakeIt1(0, 0, 0, k.centring, 1, 1, 1.0);
    const int perCell = 1 + static_cast<int>(k.extra.size());
    EXPECT_EQ(crystal.SetLattice(a, b, c, 90, 90, 90), 216 * perCell);
    EXPECT_NEAR(crystal.AtomicDensity(), perCell / (a * b * c) * 1e24, 1e10);
    // The sites of the origin cell follow the origin site in block order.
    std::vector<Site> sites = Elements(crystal.Sites());
    const int origin = ((3 * 6) + 3) * 6 + 3;  // cell (i, j, k) = (0, 0, 0)
    ASSERT_EQ(sites[origin * perCell].R, NullVector);
    for (size_t e = 0; e < k.extra.size(); ++e)
      EXPECT_TRUE(Near(sites[origin * perCell + 1 + e].R, k.extra[e])) << e;
  }
}

TEST(CrystalBuild, ObliqueCellHasItsEdgesAnglesAndVolume) {
  const double a = 3, b = 4, c = 5, alpha = 70, beta = 80, gamma = 100;
  Crystal crystal(1.5, kRadius, Vector(a, b, c), kGhiLimit, 0.5);
  crystal.MakeIt1(0, 0, 0, PRIMITIVE, 1, 1, 1.0);
  std::vector<Site> fractional = Elements(crystal.Sites());
  crystal.SetLattice(a, b, c, alpha, beta, gamma);
  std::vector<Site> cartesian = Elements(crystal.Sites());
  auto image = [&](const Vector& f) {
    for (size_t i = 0; i < fractional.size(); ++i)
      if (fractional[i].R == f) return cartesian[i].R;
    ADD_FAILURE() << "no site at fractional " << f;
    return NullVector;
  };
  const Vector A = image({1, 0, 0}), B = image({0, 1, 0}), C = image({0, 0, 1});
  EXPECT_NEAR(Norm(A), a, 1e-9);
  EXPECT_NEAR(Norm(B), b, 1e-9);
  EXPECT_NEAR(Norm(C), c, 1e-9);
  EXPECT_NEAR(Dot(B, C) / (b * c), std::cos(alpha * kDegree), 1e-12);
  EXPECT_NEAR(Dot(A, C) / (a * c), std::cos(beta * kDegree), 1e-12);
  EXPECT_NEAR(Dot(A, B) / (a * b), std::cos(gamma * kDegree), 1e-12);
  EXPECT_NEAR(crystal.CellVolume(), std::fabs(Dot(A, Cross(B, C))), 1e-9);
  EXPECT_EQ(A.y, 0.0);  // a lies along x, b in the xy plane
  EXPECT_EQ(A.z, 0.0);
  EXPECT_EQ(B.z, 0.0);
}

TEST(CrystalBuild, BasisPositionsAreFoldedAroundTheOrigin) {
  Crystal crystal(1.5, kRadius, Vector(kA, kA, kA), kGhiLimit, 0.5);
  crystal.MakeIt1(0.75, 0.6, 0.3, PRIMITIVE, 1, 1, 1.0);
  std::vector<double> xs;
  for (const Site& site : crystal.Sites()) {
    const double k = site.R.x + 0.25;  // x = -0.25 + k
    EXPECT_EQ(k, std::round(k));
    EXPECT_NEAR(site.R.y + 0.4 - std::round(site.R.y + 0.4), 0.0, 1e-12);
    EXPECT_NEAR(site.R.z + 0.3 - std::round(site.R.z + 0.3), 0.0, 1e-12);  // z negated
    xs.push_back(site.R.x);
  }
  EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), -3.25);
  EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 1.75);
}

TEST(CrystalBuildDeathTest, LimitsAndInvalidLayers) {
  EXPECT_ENDS(
      {
        Crystal crystal(1.5, kRadius, NullVector, kGhiLimit, 0.5);
        for (int i = 0; i <= kMaxBasisAtoms; ++i) crystal.MakeIt1(0, 0, 0, PRIMITIVE, 1, 1, 1.0);
      },
      ::testing::ExitedWithCode(401 % 256),
      "^# Error: Crystal::MakeIt1, Maximum number of lattice sites reached 30 30\n$");
  EXPECT_ENDS(
      {
        Crystal crystal(1.5, kRadius, NullVector, kGhiLimit, 0.5);
        crystal.MakeIt1(0, 0, 0, PRIMITIVE, 1, 1, 1.0);
        crystal.SetLattice(kA, kA, kA, 90, 90, 90);
        for (int i = 0; i <= kMaxBasisAtoms; ++i) crystal.MakeNeighbors(0, 0, 0);
      },
      ::testing::ExitedWithCode(401 % 256),
      "^# Error: Crystal::MakeNeighbors, Maximum number of lattice sites reached\n$");
  EXPECT_ENDS(
      {
        Crystal crystal(1.5, kRadius, NullVector, kGhiLimit, 0.5, 4);
        crystal.SetLattice(kA, kA, kA, 90, 90, 90);
      },
      ::testing::ExitedWithCode(600 % 256),
      "^# Error: Crystal::SetLattice, Layer 4 has no basis atoms: give it at least one "
      "\"XTal\" or \"XTal2\"\n$");
  EXPECT_DEATH(
      {
        Crystal crystal(1.5, kRadius, NullVector, kGhiLimit, 0.5);
        crystal.MakeIt1(0, 0, 0, 7, 1, 1, 1.0);
      },
      "Type>=PRIMITIVE && Type<=FACE_CENTERED");
  EXPECT_DEATH(
      {
        Crystal crystal(1.5, kRadius, NullVector, kGhiLimit, 0.5);
        crystal.MakeIt1(0, 0, 0, PRIMITIVE, 1, 1, 1.0);
        crystal.SetLattice(kA, kA, kA, 90, 0, 90);
      },
      "Alpha>0 && Beta>0 && Gamma>0");
}

// ---------------------------------------------------------------------------------------
// Orientation, nearest site, re-centring, copies

TEST(CrystalOrientation, RotatesTheNeighbourhoodAndResets) {
  Crystal crystal = Silicon();
  crystal.Orient(Rotation());  // identity rows
  std::vector<Site> reference = Elements(crystal.NeighbourList(0));
  std::vector<Site> sites = Elements(crystal.Sites());
  for (size_t i = 0; i < sites.size(); ++i) EXPECT_EQ(sites[i].R, reference[i].R);

  RandomState random;
  InitRandom(random, 11, 22);
  const Rotation rotation = RandomRotation(random);
  crystal.Orient(rotation);
  sites = Elements(crystal.Sites());
  for (size_t i = 0; i < sites.size(); ++i) {
    EXPECT_EQ(sites[i].R, rotation.Apply(reference[i].R));
    EXPECT_NEAR(Norm(sites[i].R), Norm(reference[i].R), 1e-12);  // a rigid rotation
  }
  crystal.ResetOrientation();
  sites = Elements(crystal.Sites());
  for (size_t i = 0; i < sites.size(); ++i) EXPECT_EQ(sites[i].R, reference[i].R);
}

TEST(CrystalOrientation, NearestSiteAndRecentring) {
  Crystal crystal = Silicon();
  const Vector bond(kA / 4, kA / 4, -kA / 4);  // nearest neighbour on the other sub-lattice
  EXPECT_EQ(crystal.NearestSite({1.3, 1.4, -1.2}).R, bond);
  // Exactly half way between two sites: the first in list order (the origin) wins.
  EXPECT_EQ(crystal.NearestSite(bond * 0.5).R, NullVector);

  Particle particle;
  particle.R = {1.3, 1.4, -1.2};
  particle.Abs = {100, 5, 7};
  crystal.RecentreOnNearestSite(particle);
  EXPECT_EQ(crystal.LastSite().R, bond);
  EXPECT_TRUE(Near(particle.R, Vector(1.3, 1.4, -1.2) - bond, 1e-15));
  EXPECT_EQ(particle.Abs, Vector(100, 5, 7));  // the particle does not move
  crystal.RecentreOnLastSite(particle);
  EXPECT_TRUE(Near(particle.R, Vector(1.3, 1.4, -1.2) - bond * 2.0, 1e-15));
}

// The search for the nearest site stops early; it must still find the closest of all, for
// points near and far from the origin, in a turned lattice as in the unturned one.
TEST(CrystalOrientation, NearestSiteIsTheClosestOfAll) {
  Crystal crystal = Silicon();
  RandomState random;
  InitRandom(random, 5, 7);
  for (int trial = 0; trial < 400; ++trial) {
    if (trial % 2 == 1) crystal.Orient(RandomRotation(random));
    const double reach = trial < 200 ? 2.0 : 6.0;
    const Vector point((2.0 * Uniform(random) - 1.0) * reach, (2.0 * Uniform(random) - 1.0) * reach,
                       (2.0 * Uniform(random) - 1.0) * reach);
    double closest = std::numeric_limits<double>::infinity();
    for (const Site& site : crystal.Sites()) closest = std::min(closest, Distance(site.R, point));
    EXPECT_NEAR(Distance(crystal.NearestSite(point).R, point), closest, 1e-12) << trial;
    crystal.ResetOrientation();
  }
}

TEST(CrystalOrientation, CopiesAreIndependent) {
  Crystal original = Silicon();
  std::vector<Site> before = Elements(original.Sites());
  {
    Crystal copy = original;
    RandomState random;
    InitRandom(random, 1, 2);
    copy.Orient(RandomRotation(random));
    Crystal assigned(1.5, 1.0, NullVector, kGhiLimit, 0.5);
    assigned = copy;
    assigned.ResetOrientation();
    EXPECT_EQ(Elements(assigned.Sites()).size(), before.size());
  }
  std::vector<Site> after = Elements(original.Sites());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].R, before[i].R);
}

// ---------------------------------------------------------------------------------------
// Partner search

// What a search reads besides the crystal: no vibration unless a test fills the table.
// The reach of the repulsion from the path, about that of boron on silicon.
constexpr double kReach = 0.75;

struct SearchRig {
  ThermalTable thermal;
  CLibraryRand signs;
  Rotation orientation;  // identity: depth is x
  std::vector<Vector> near;
  RandomState random;
  SearchRig() { InitRandom(random, 1802, 9373); }
  SearchEnvironment Environment() { return {thermal, signs, orientation, near, kReach}; }
};

TEST(CrystalSearch, LibraryRandSequenceIsTheCLibraryOne) {
  for (unsigned seed : {1u, 0u, 7u, 123456789u}) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    CLibraryRand copy(seed);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(copy.Next(), std::rand()) << i;
  }
}

TEST(CrystalSearch, PartnerWindowCases) {
  const double unset = kSearchUnset;
  const double impact7 = std::sqrt(7.3);  // inside the radius (7.374 A^2), outside once shrunk
  struct Case {
    const char* name;
    std::vector<Vector> atoms;
    double simultaneous, ghi, back;
    std::vector<Vector> partners;
    double minImpact2, ghiAfter;
    Vector last;
  } cases[] = {
      {"a site passing outside the radius", {{2, 3, 0}}, 0.5, kGhiLimit, 1e10, {}, 9, 2, {2, 3, 0}},
      {"nothing ahead", {{-2, 1, 0}}, 0.5, kGhiLimit, 1e10, {}, unset, kGhiLimit, NullVector},
      {"two at the same distance",
       {{2, 1, 0}, {2, -1, 0}},
       0.5,
       kGhiLimit,
       1e10,
       {{2, 1, 0}, {2, -1, 0}},
       1,
       kGhiLimit,
       {2, 1, 0}},
      {"a third 0.6 A further is not simultaneous",
       {{2, 2, 0}, {2, -2, 0}, {2.6, 0, 0}},
       0.5,
       kGhiLimit,
       1e10,
       {{2, 2, 0}, {2, -2, 0}},
       4,
       kGhiLimit,
       {2, 2, 0}},
      {"a wider window keeps the third",
       {{2, 2, 0}, {2, -2, 0}, {2.6, 0, 0}},
       0.7,
       kGhiLimit,
       1e10,
       {{2.6, 0, 0}, {2, 2, 0}, {2, -2, 0}},
       0,
       kGhiLimit,
       {2, 2, 0}},
      {"outside the shrunk sphere",
       {{2, 0, 0}, {2.4, impact7, 0}},
       0.5,
       kGhiLimit,
       1e10,
       {{2, 0, 0}},
       0,
       kGhiLimit,
       {2, 0, 0}},
      {"a first partner wider than the shrunk sphere",
       {{2, 2.6, 0}, {2.8, 0, 0}},
       1.0,
       kGhiLimit,
       1e10,
       {{2, 2.6, 0}},
       6.76,
       kGhiLimit,
       {2, 2.6, 0}},
      {"an atom beyond the back surface",
       {{2, 1, 0}},
       0.5,
       kGhiLimit,
       11,
       {},
       unset,
       kGhiLimit,
       NullVector},
      {"behind the stored forward distance",
       {{2, 1, 0}, {3, 1, 0}},
       0.5,
       2.5,
       1e10,
       {{3, 1, 0}},
       1,
       2.5,
       {3, 1, 0}},
      {"a forward distance below the limit counts as the limit",
       {{0.05, 1, 0}, {2, 1, 0}},
       0.5,
       0.0,
       1e10,
       {{2, 1, 0}},
       1,
       0.0,
       {2, 1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Crystal crystal = Cluster(k.atoms, k.simultaneous);
    SearchRig rig;
    Particle particle;
    particle.Abs = {10, 0, 0};
    particle.Ghi = k.ghi;
    List<Particle> partners;
    double minImpact2 = -1;
    const int n = crystal.FindPartners(partners, particle, minImpact2, rig.random, -1e10, k.back,
                                       rig.Environment());
    ASSERT_EQ(n, static_cast<int>(k.partners.size()));
    ASSERT_EQ(partners.NumberOfElements(), n);
    std::vector<Particle> found = Elements(partners);
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(Near(found[i].R, k.partners[i])) << i << " " << found[i].R;
      EXPECT_EQ(found[i].Org, found[i].R);  // nothing vibrates here
      EXPECT_EQ(found[i].element, 1);
      EXPECT_EQ(found[i].Status, kLatticeAtom);
    }
    EXPECT_NEAR(minImpact2, k.minImpact2, 1e-9);
    EXPECT_NEAR(particle.Ghi, k.ghiAfter, 1e-9);
    EXPECT_TRUE(Near(crystal.LastSite().R, k.last)) << crystal.LastSite().R;
  }
}

// A particle on a lattice site, moving along a bond: its partner is the bonded atom 2.35 A
// ahead. The four bonded atoms and the site itself lie within 3 A, but only the site and
// the partner lie on the path; the other three bonds pass 2.2 A from it, beyond the reach
// of the repulsion, and are left out (and left undrawn). A free flight has no near sites.
TEST(CrystalSearch, NearSitesAreThoseTheStepsPathCanFeel) {
  Crystal crystal = Silicon();
  Vector bond;
  for (const Site& site : crystal.Sites()) {
    if (std::fabs(Norm(site.R) - 2.3517) < 1e-3) bond = site.R;
  }
  ASSERT_NE(bond, NullVector);
  SearchRig rig;
  Particle particle;
  particle.Abs = {20, 1, 2};
  particle.Dir = Normalize(bond);
  List<Particle> partners;
  double minImpact2 = 0;
  ASSERT_EQ(crystal.FindPartners(partners, particle, minImpact2, rig.random, -1e10, 1e10,
                                 rig.Environment()),
            1);
  ASSERT_EQ(rig.near.size(), 2u);
  EXPECT_EQ(rig.near[0], particle.Abs);
  EXPECT_EQ(rig.near[1], particle.Abs + bond);
  // Far fewer sites than the neighbourhood's 87 are drawn.
  EXPECT_LT(crystal.SitesDrawn(), 20);

  // Nothing ahead: a free flight, though the origin's atom and another lie within 3 A.
  Crystal cluster = Cluster({{-2, 1, 0}}, 0.5);
  Particle flying;
  flying.Abs = {10, 0, 0};
  rig.near.assign(3, NullVector);
  ASSERT_EQ(cluster.FindPartners(partners, flying, minImpact2, rig.random, -1e10, 1e10,
                                 rig.Environment()),
            0);
  EXPECT_TRUE(rig.near.empty());
}

// A single site straight ahead: it is the one partner of every search, whatever its draw,
// so its element and displacement are unbiased samples of the draws.
TEST(CrystalSearch, ElementFractionsAndThermalDisplacementStatistics) {
  List<Atom> elements;
  elements.Add(Atom("Si", 28.086, 14, 490));
  elements.Add(Atom("Ge", 72.61, 32, 374));
  const int searches = 20000;
  for (double fraction : {0.0, 1.0, 0.25}) {
    SCOPED_TRACE(fraction);
    Crystal crystal = Cluster({}, 0.5, 1, 2, fraction);
    SearchRig rig;
    ComputeVibrations(rig.thermal, elements, 300.0);
    int elementA = 0;
    double sum[2][3] = {}, sum2[2][3] = {};
    int count[2] = {};
    for (int i = 0; i < searches; ++i) {
      Particle particle;
      particle.R = {-5, 0, 0};
      List<Particle> partners;
      double minImpact2 = 0;
      ASSERT_EQ(crystal.FindPartners(partners, particle, minImpact2, rig.random, -1e10, 1e10,
                                     rig.Environment()),
                1);
      const Particle& partner = *partners.First();
      const int e = partner.element == 1 ? 0 : 1;
      elementA += partner.element == 1;
      ++count[e];
      const Vector shift = partner.R - partner.Org;
      const double axes[3] = {shift.x, shift.y, shift.z};
      for (int a = 0; a < 3; ++a) {
        sum[e][a] += axes[a];
        sum2[e][a] += axes[a] * axes[a];
      }
    }
    const double sigma = std::sqrt(fraction * (1 - fraction) / searches);
    EXPECT_NEAR(static_cast<double>(elementA) / searches, fraction, 4 * sigma + 1e-12);
    // Per axis: mean 0, rms = the element's amplitude times the rms of the deviate table.
    double deviates2 = 0;
    for (int i = 0; i < kThermalDeviates; ++i) deviates2 += rig.thermal.T[i] * rig.thermal.T[i];
    const double tableRms = std::sqrt(deviates2 / kThermalDeviates);
    EXPECT_NEAR(tableRms, 0.9967, 1e-4);
    for (int e = 0; e < 2; ++e) {
      if (count[e] < 1000) continue;
      const double amplitude = rig.thermal.Amplitude(e + 1) * tableRms;
      for (int a = 0; a < 3; ++a) {
        const double mean = sum[e][a] / count[e];
        const double rms = std::sqrt(sum2[e][a] / count[e]);
        EXPECT_NEAR(mean, 0.0, 4 * amplitude / std::sqrt(count[e])) << e << a;
        EXPECT_NEAR(rms, amplitude, 4 * amplitude / std::sqrt(2.0 * count[e])) << e << a;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// The search written out plainly from its rules, on the crystal's site list, with the
// thermal displacement of Vibrate (the C library's own rand() for the signs). The fast
// search must give exactly the same partners, outputs and draws.

struct SearchResult {
  int n = 0;
  std::vector<Particle> partners;
  double minImpact2 = 0, ghi = 0;
  Site last;
  std::vector<Vector> near;      // every site within 3 A of the particle, in list order
  std::vector<Vector> pathNear;  // of those, the ones within the reach of the step's path
};

// The draws of one site: its element and thermal displacement.
struct SiteSample {
  int element = 0;
  Vector shift;
};

SearchResult PlainSearch(const Crystal& crystal, Particle particle,
                         const std::vector<SiteSample>& samples, const Rotation& orientation,
                         double front, double back, double reach) {
  const double low = std::max(particle.Ghi, crystal.GhiLimit()) + kTransportTolerance;
  double xiFirst = 4096, xiMax = 4096, xiNear = 4096, p2First = 4096;
  SearchResult result;
  result.minImpact2 = 4096;
  result.last = crystal.LastSite();
  Site nearSite(0, 0, NullVector, 0, 1.0);
  const Vector origin = particle.Abs - particle.R;
  std::vector<Particle> offered;
  size_t index = 0;
  for (const Site& site : crystal.Sites()) {
    Particle p(site);
    p.Org = site.R;
    const SiteSample& sample = samples[index++];
    p.element = static_cast<uint8_t>(sample.element);
    p.R.x += sample.shift.x;
    p.R.y += sample.shift.y;
    p.R.z += sample.shift.z;
    const Vector d = p.R - particle.R;
    if (Norm(d) <= 3.0) result.near.push_back(p.R + origin);
    const double xi = Dot(d, particle.Dir);
    if (!(xi > low && xi <= xiMax)) continue;
    const double p2 = Dot(d, d) - xi * xi;
    if (p2 < crystal.MaxImpact2()) {
      const double depth = orientation.ProjectX(p.R + origin);
      if (depth < front || depth > back) continue;
      if (xi < xiFirst) {
        xiFirst = xi;
        xiMax = xi + crystal.SimultaneousDistance();
        p2First = p2;
        result.last = p;
      }
      offered.push_back(p);
    } else if (p2 < result.minImpact2) {
      result.minImpact2 = p2;
      xiNear = xi;
      nearSite = p;
    }
  }
  result.ghi = particle.Ghi;
  if (offered.empty()) {
    result.ghi = xiNear == 4096 ? crystal.GhiLimit() : xiNear;
    result.last = nearSite;
    return result;
  }
  result.minImpact2 = p2First;
  for (const Particle& p : offered) {
    const Vector d = p.R - particle.R;
    const double xi = Dot(d, particle.Dir);
    const double p2 = Dot(d, d) - xi * xi;
    bool keep = true;
    if (xi > xiMax) {
      keep = false;
    } else if (xi > xiFirst) {
      const double bound = crystal.MaxImpact2() - (xi - xiFirst) * (xi - xiFirst);
      keep = !(p2 > bound || p2First > bound);
    }
    if (!keep) continue;
    result.minImpact2 = std::min(result.minImpact2, p2);
    result.partners.push_back(p);
  }
  result.n = static_cast<int>(result.partners.size());
  // The path of the step runs along the particle's line: ahead up to the farthest partner's
  // collision, which lies before it, or backwards when a collision point falls behind the
  // particle, by an amount the nuclear tables decide.
  double pathEnd = 0.0;
  for (const Particle& p : result.partners)
    pathEnd = std::max(pathEnd, Dot(p.R - particle.R, particle.Dir));
  const double from = -3.0;
  for (const Vector& at : result.near) {
    const Vector d = at - origin - particle.R;
    const double along = std::clamp(Dot(d, particle.Dir), from, pathEnd);
    if (Distance(d, along * particle.Dir) < reach) result.pathNear.push_back(at);
  }
  return result;
}

// Whether `part` is `whole` with some elements left out, the rest in the same order.
bool IsSubsequence(const std::vector<Vector>& part, const std::vector<Vector>& whole) {
  size_t k = 0;
  for (const Vector& v : whole) k += k < part.size() && part[k] == v;
  return k == part.size();
}

void ExpectSameSite(const Site& a, const Site& b) {
  EXPECT_EQ(a.element, b.element);
  EXPECT_EQ(a.basis, b.basis);
  EXPECT_EQ(a.R, b.R);
  EXPECT_EQ(a.elementA, b.elementA);
  EXPECT_EQ(a.elementB, b.elementB);
  EXPECT_EQ(a.fraction, b.fraction);
}

// Draws for every site of the crystal, in list order: the element as the search chooses it
// and a displacement of the element's amplitude from the deviate table. One axis in eight
// takes the table's largest deviate, so that sites sit on the edge of the filter's bound.
std::vector<SiteSample> DrawAll(const Crystal& crystal, const ThermalTable& thermal,
                                RandomState& random) {
  std::vector<SiteSample> samples;
  for (const Site& site : crystal.Sites()) {
    SiteSample sample;
    sample.element = site.fraction > Uniform(random) ? site.elementA : site.elementB;
    const double amplitude = thermal.Amplitude(sample.element);
    double axes[3];
    for (double& axis : axes) {
      const bool extreme = Uniform(random) < 0.125;
      const int k =
          extreme ? kThermalDeviates - 1 : static_cast<int>(kThermalDeviates * Uniform(random));
      axis = (Uniform(random) < 0.5 ? -1 : 1) * amplitude * thermal.T[k];
    }
    sample.shift = Vector(axes[0], axes[1], axes[2]);
    samples.push_back(sample);
  }
  return samples;
}

// The filtered search against the plain walk over every site, both fed the same draws for
// every site, over many random steps of particles anywhere in the cell, in turned and
// unturned lattices, with layer faces cutting the neighbourhood: the same partners (in the
// same order), outputs and near sites, so the filter never leaves out a site that matters.
// The near sites of a step with partners must hold every site within 3 A that lies within
// the repulsion's reach of the step's path, and no site beyond 3 A.
TEST(CrystalSearch, FilteredSearchIsThePlainSearchStepByStep) {
  List<Atom> elements;
  elements.Add(Atom("Si", 28.086, 14, 490));
  elements.Add(Atom("Ge", 72.61, 32, 374));
  struct Case {
    const char* name;
    double temperature;  // K: the amplitudes grow with it
    double simultaneous;
  } cases[] = {{"room temperature", 300.0, 0.5},
               {"hot lattice, wide window", 1500.0, 1.2},
               {"no vibration", -1.0, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThermalTable thermal;
    ComputeVibrations(thermal, elements, c.temperature);
    Crystal crystal = Silicon(1, 2, 0.5, c.simultaneous);
    RandomState path;  // positions, directions and draws of the test
    InitRandom(path, 4, 5);
    CLibraryRand signs;
    Rotation orientation(Vector(1, 0.2, 0), Vector(0, 0, 1), 10, 5, 0);
    std::vector<Vector> near;
    const SearchEnvironment environment{thermal, signs, orientation, near, kReach};
    int withPartners = 0, simultaneous = 0, freeFlights = 0, nearFelt = 0;
    const int steps = 3000;
    const int64_t drawnBefore = crystal.SitesDrawn();
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(step);
      if (step % 500 == 250) crystal.Orient(RandomRotation(path));
      if (step % 500 == 0) crystal.ResetOrientation();
      Particle particle;
      particle.R = Vector(Uniform(path) - 0.5, Uniform(path) - 0.5, Uniform(path) - 0.5) * kA;
      particle.Dir = RandomRotation(path).X;
      particle.Abs = particle.R + Vector(40, 3, -7);
      particle.Ghi = kGhiLimit + 1.5 * Uniform(path);
      // Layer faces a few Angstrom either side of the particle cut some partners off.
      const double front = 40 - 4 * Uniform(path), back = 40 + 4 * Uniform(path);
      const std::vector<SiteSample> samples = DrawAll(crystal, thermal, path);
      const SearchResult expected =
          PlainSearch(crystal, particle, samples, orientation, front, back, kReach);
      for (bool exhaustive : {false, true}) {
        SCOPED_TRACE(exhaustive ? "every site drawn" : "filtered");
        Particle searched = particle;
        List<Particle> partners;
        double minImpact2 = 0;
        std::vector<int> drawn;
        const Crystal::SiteSampler sample = [&](int i, int& element, Vector& shift) {
          drawn.push_back(i);
          element = samples[i].element;
          shift = samples[i].shift;
        };
        const int n = crystal.FindPartnersSampled(partners, searched, minImpact2, front, back,
                                                  environment, sample, exhaustive);
        ASSERT_EQ(n, expected.n);
        std::vector<Particle> found = Elements(partners);
        for (int i = 0; i < n; ++i) {
          ExpectSameSite(found[i], expected.partners[i]);
          EXPECT_EQ(found[i].Org, expected.partners[i].Org);
        }
        EXPECT_EQ(minImpact2, expected.minImpact2);
        EXPECT_EQ(searched.Ghi, expected.ghi);
        ExpectSameSite(crystal.LastSite(), expected.last);
        // The near sites: none in a free flight, else every one the path can feel, and
        // only sites within 3 A.
        if (expected.n == 0) {
          EXPECT_TRUE(near.empty());
        } else {
          EXPECT_TRUE(IsSubsequence(expected.pathNear, near));
          EXPECT_TRUE(IsSubsequence(near, expected.near));
        }
        nearFelt += static_cast<int>(expected.pathNear.size());
        // No site is drawn twice in one search.
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
        if (exhaustive) {
          EXPECT_EQ(drawn.size(), samples.size());
        }
      }
      withPartners += expected.n > 0;
      simultaneous += expected.n > 1;
      freeFlights += expected.n == 0;
    }
    // Both outcomes and simultaneous collisions were exercised.
    EXPECT_GT(withPartners, steps / 4);
    EXPECT_GT(freeFlights, 50);
    EXPECT_GT(simultaneous, 20);
    EXPECT_GT(nearFelt, steps / 4);
    // The filtered searches drew well under half of the sites on average.
    const double perSearch =
        static_cast<double>(crystal.SitesDrawn() - drawnBefore - int64_t{steps} * 87) / steps;
    EXPECT_LT(perSearch, 0.5 * 87) << perSearch;
    std::cout << c.name << ": " << perSearch << " sites drawn per filtered search\n";
  }
}

}  // namespace
}  // namespace ruvak
