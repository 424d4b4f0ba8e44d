#include "target/path_loss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/list.h"
#include "support/test_support.h"
#include "target/edt1d.h"

namespace ruvak {
namespace {

constexpr int kBoron = 5;
constexpr double kBoronMass = 10.81;
constexpr int kSiliconZ = 14;
constexpr double kA = 5.431;  // silicon cell edge, Angstrom

// Velocity (atomic units) of mass m (amu) at energy e (eV) from E = m v^2 / 2, with the
// mass unit of the collision tables (the proton mass) and the Bohr velocity.
double AtomicVelocity(double e, double m) {
  return std::sqrt(2.0 * e * 1.60217733e-19 / (m * 1.672623e-27)) / 2.18769e6;
}

// Electron density (electrons/A^3) of a gas of one-electron radius rs (Bohr radii).
double GasDensity(double rs) {
  const double radius = rs * 0.529177249;  // Angstrom
  return 3.0 / (4.0 * kPi * radius * radius * radius);
}

EDT UniformTable(double density) {
  EDT table;
  table.Allocate(kA, kA, kA, 4, 4, 4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) table.SetValue(i, j, k, density);
    }
  }
  return table;
}

// A silicon-like crystal: diamond lattice, each atom a compact core of 10 electrons and a
// diffuse shell of 4, on a coarse grid around atom 0.
double ModelAtom(double r) {
  const double core = 0.08, shell = 0.35;
  return 10.0 / (8 * kPi * core * core * core) * std::exp(-r / core) +
         4.0 / (8 * kPi * shell * shell * shell) * std::exp(-r / shell);
}
EDT DiamondTable(int points) {
  const double basis[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},      {0.5, 0, 0.5},
                              {0, 0.5, 0.5},      {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  std::vector<Vector> atoms;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -3; j <= 3; ++j) {
      for (int k = -3; k <= 3; ++k) {
        for (const auto& b : basis) {
          const Vector atom((i + b[0]) * kA, (j + b[1]) * kA, (k + b[2]) * kA);
          if (atom.Norm() < 9.0) atoms.push_back(atom);
        }
      }
    }
  }
  EDT table;
  table.Allocate(kA, kA, kA, points, points, points);
  const double h = kA / points;
  for (int i = 0; i < points; ++i) {
    for (int j = 0; j < points; ++j) {
      for (int k = 0; k < points; ++k) {
        const Vector p(-kA / 2 + i * h, -kA / 2 + j * h, -kA / 2 + k * h);
        double density = 0.0;
        for (const Vector& atom : atoms) {
          const double r = Distance(p, atom);
          if (r < 4.5) density += ModelAtom(r);
        }
        table.SetValue(i, j, k, density);
      }
    }
  }
  return table;
}

// One stopping-table cache and one pair-screening set for the whole program: building the
// stopping table of an element takes a while.
class PathLossTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tables_ = new testing::TempDir;
    stopping_ = new STP;
    stopping_->SetFolder(tables_->path() + "/");
    types_ = new PairTypeTable;
    screenings_ = new PairScreenings(*types_, tables_->path() + "/");
  }
  static void TearDownTestSuite() {
    delete screenings_;
    delete types_;
    delete stopping_;
    delete tables_;
  }
  void SetUp() override { ::testing::internal::CaptureStderr(); }
  void TearDown() override { ::testing::internal::GetCapturedStderr(); }

  double Loss(const EDT& table, const Vector& start, const Vector& direction, double e0, double e1,
              double length, int z2, const std::vector<Vector>& sites = {}) {
    const PathLossContext context{sites, *screenings_, *stopping_, 0, selection_};
    return PathLoss(table, kBoron, kBoronMass, start, direction, e0, e1, length, z2, context);
  }
  double StoppingPower(double e, double rs) {
    return stopping_->Stopping(AtomicVelocity(e, kBoronMass), kBoron, rs, 0, selection_);
  }

  static testing::TempDir* tables_;
  static STP* stopping_;
  static PairTypeTable* types_;
  static PairScreenings* screenings_;
  StoppingSelection selection_;
};
testing::TempDir* PathLossTest::tables_ = nullptr;
STP* PathLossTest::stopping_ = nullptr;
PairTypeTable* PathLossTest::types_ = nullptr;
PairScreenings* PathLossTest::screenings_ = nullptr;

TEST_F(PathLossTest, UniformElectronGasGivesStoppingPowerTimesPathLength) {
  const Vector start(0.3, -1.2, 2.0);
  const Vector direction = Normalize(Vector(1.0, 2.0, -0.5));
  struct Case {
    double rs;
    double energy;
    double length;
  };
  // Fast enough that the loss over the path barely changes the velocity.
  for (const Case& c : {Case{2.0, 1e5, 0.5}, Case{1.5, 4e5, 1.0}, Case{3.2, 2e5, 0.25}}) {
    const EDT gas = UniformTable(GasDensity(c.rs));
    const double expected = StoppingPower(c.energy, c.rs) * c.length;
    ASSERT_GT(expected, 0.0);
    EXPECT_NEAR(Loss(gas, start, direction, c.energy, c.energy, c.length, 0), expected,
                2e-3 * expected)
        << "rs " << c.rs;
  }
}

TEST_F(PathLossTest, FreeFlightHasNoPotentialTerm) {
  const EDT gas = UniformTable(GasDensity(2.0));
  const Vector direction(1.0, 0.0, 0.0);
  // Sites right on the path change nothing without a partner.
  const std::vector<Vector> sites = {{0.5, 0.0, 0.0}, {1.0, 0.05, 0.0}, {1.7, 0.0, 0.1}};
  const double without = Loss(gas, NullVector, direction, 200.0, 200.0, 2.0, 0);
  EXPECT_GT(without, 0.0);
  EXPECT_EQ(Loss(gas, NullVector, direction, 200.0, 200.0, 2.0, 0, sites), without);
  // With a partner, its repulsion near the path takes kinetic energy from the slow ion,
  // so it moves slower and loses less; far away (beyond 5 screening lengths) it does not.
  const double near =
      Loss(gas, NullVector, direction, 200.0, 200.0, 2.0, kSiliconZ, {Vector(1.0, 0.3, 0.0)});
  EXPECT_LT(near, 0.8 * without);
  const double far =
      Loss(gas, NullVector, direction, 200.0, 200.0, 2.0, kSiliconZ, {Vector(1.0, 2.5, 0.0)});
  EXPECT_EQ(far, without);
}

// The work run while the density cells come from memory runs exactly once, on every path
// (none, a free flight, a collision), and changes nothing of the loss.
TEST_F(PathLossTest, WorkMeanwhileRunsOnceAndLeavesTheLossAsItIs) {
  const EDT gas = UniformTable(GasDensity(2.0));
  const Vector direction(0.0, 0.6, 0.8);
  const std::vector<Vector> sites = {Vector(0.2, 0.5, 0.6)};
  const PathLossContext context{sites, *screenings_, *stopping_, 0, selection_};
  for (double length : {2.0, 0.0, std::nan("")}) {
    for (int z2 : {0, kSiliconZ}) {
      int runs = 0;
      auto count = [&] { ++runs; };
      const double loss = PathLoss(gas, kBoron, kBoronMass, NullVector, direction, 300.0, 250.0,
                                   length, z2, context, count);
      EXPECT_EQ(runs, 1) << length << " " << z2;
      const double alone = PathLoss(gas, kBoron, kBoronMass, NullVector, direction, 300.0, 250.0,
                                    length, z2, context);
      EXPECT_EQ(loss, alone) << length << " " << z2;
    }
  }
}

TEST_F(PathLossTest, NoKineticEnergyNoLoss) {
  const EDT gas = UniformTable(GasDensity(2.0));
  const Vector direction(0.0, 0.0, 1.0);
  EXPECT_EQ(Loss(gas, NullVector, direction, -1.0, -1.0, 2.0, 0), 0.0);
  EXPECT_EQ(Loss(gas, NullVector, direction, 500.0, 500.0, 0.0, 0), 0.0);
  // A slow ion passing through a partner site, and one passing it at 0.01 A: the
  // repulsion exceeds its energy at every point.
  const std::vector<Vector> on_path = {Vector(0.0, 0.0, 0.01)};
  EXPECT_EQ(Loss(gas, NullVector, direction, 100.0, 100.0, 0.02, kSiliconZ, on_path), 0.0);
  const std::vector<Vector> beside = {Vector(0.01, 0.0, 0.01)};
  EXPECT_EQ(Loss(gas, NullVector, direction, 100.0, 100.0, 0.02, kSiliconZ, beside), 0.0);
}

TEST_F(PathLossTest, NuclearLossLowersTheEnergyAlongThePath) {
  // A slow ion whose collision takes half its energy: the electrons see it slow down from
  // e0 towards e1, so the loss lies between those of the two energies held constant.
  const EDT gas = UniformTable(GasDensity(1.8));
  const Vector direction = Normalize(Vector(1.0, 1.0, 0.0));
  const double at_e0 = Loss(gas, NullVector, direction, 2000.0, 2000.0, 2.0, 0);
  const double at_e1 = Loss(gas, NullVector, direction, 1000.0, 1000.0, 2.0, 0);
  const double spread = Loss(gas, NullVector, direction, 2000.0, 1000.0, 2.0, 0);
  EXPECT_LT(at_e1, spread);
  EXPECT_LT(spread, at_e0);
}

TEST_F(PathLossTest, LongPathFollowsTheSlowingDownOfTheIon) {
  // The electronic loss slows the ion along the path: over a long path through a dense gas
  // the result follows dE/dx = -S(E), here integrated in fine steps.
  const double rs = 0.8, e0 = 50.0, length = 40.0;
  const EDT dense = UniformTable(GasDensity(rs));
  double energy = e0;
  const int fine = 20000;
  for (int n = 0; n < fine; ++n) energy -= StoppingPower(energy, rs) * length / fine;
  const double expected = e0 - energy;
  const double at_start = StoppingPower(e0, rs) * length;
  std::cout << "50 eV boron over 40 A of r_s = 0.8 gas: " << expected << " eV lost (" << at_start
            << " eV at the initial stopping power)\n";
  ASSERT_LT(expected, 0.9 * at_start);  // the slowing down matters here
  const double loss = Loss(dense, NullVector, UnitX, e0, e0, length, 0);
  EXPECT_NEAR(loss, expected, 0.03 * expected);
}

TEST_F(PathLossTest, SlowIonLosesLessAlongAChannelThanInARandomDirection) {
  const EDT silicon = DiamondTable(28);
  // The <110> axial channel of the diamond lattice: the line through (a/4, -a/4, a/8),
  // 0.375 a = 2.04 A from the six nearest atom strings.
  const Vector axis = Normalize(Vector(1.0, 1.0, 0.0));
  const Vector channel_start(kA / 4, -kA / 4, kA / 8);
  const Vector random = Normalize(Vector(0.8, 0.35, 0.487));
  const Vector random_start(0.37, -1.1, 0.6);
  double channel = 0.0, elsewhere = 0.0;
  const double energy = 1000.0, step = 2.0;
  for (int n = 0; n < 200; ++n) {
    channel += Loss(silicon, channel_start + n * step * axis, axis, energy, energy, step, 0);
    elsewhere += Loss(silicon, random_start + n * step * random, random, energy, energy, step, 0);
  }
  std::cout << "1 keV boron over 400 A: " << channel << " eV along <110>, " << elsewhere
            << " eV in a random direction\n";
  EXPECT_GT(channel, 0.0);
  EXPECT_LT(channel, 0.8 * elsewhere);
}

TEST_F(PathLossTest, AContextBuiltOnceFollowsTheCurrentLayer) {
  // Each layer has its own stopping slot; a context holding the live layer index reads the
  // slot of the layer the particle is in now, not the one it was built with.
  const EDT gas = UniformTable(GasDensity(2.0));
  int current = 0;
  const std::vector<Vector> none;
  const PathLossContext live{none, *screenings_, *stopping_, 0, selection_, &current};
  EXPECT_EQ(live.Layer(), 0);
  current = 3;
  EXPECT_EQ(live.Layer(), 3);
  const double loss = PathLoss(gas, kBoron, kBoronMass, NullVector, UnitX, 1e4, 1e4, 1.0, 0, live);
  EXPECT_NEAR(loss,
              stopping_->Stopping(AtomicVelocity(1e4, kBoronMass), kBoron, 2.0, 3, selection_),
              2e-3 * loss);
}

// The diamond lattice of silicon: the sites within `radius` of basis atom 0.
std::vector<Vector> DiamondSites(double radius) {
  const double basis[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},      {0.5, 0, 0.5},
                              {0, 0.5, 0.5},      {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  std::vector<Vector> sites;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -3; j <= 3; ++j) {
      for (int k = -3; k <= 3; ++k) {
        for (const auto& b : basis) {
          const Vector site((i + b[0]) * kA, (j + b[1]) * kA, (k + b[2]) * kA);
          if (site.Norm() <= radius) sites.push_back(site);
        }
      }
    }
  }
  return sites;
}

// The density table of crystalline silicon as a run builds it: the isolated-atom densities
// of the program's own radial table of silicon, superposed over the sites within the cell's
// half diagonal plus the interaction radius, on the 112^3 grid.
class PathLossQuadratureTest : public PathLossTest {
 protected:
  static void SetUpTestSuite() {
    PathLossTest::SetUpTestSuite();
    const std::string source = testing::SourceDir() + "/Tables/N14.den";
    testing::WriteWholeFile(tables_->path() + "/N14.den", testing::ReadWholeFile(source));
    slots_ = new RadialSlots;
    silicon_ = new EDT;
    List<Site> sites;
    for (const Vector& r : DiamondSites(kA * std::sqrt(3.0) / 2 + 2.7155))
      sites.Add(Site(1, 0, r, 1, 1.0));
    ::testing::internal::CaptureStderr();
    (*slots_)[1].ReadTable(tables_->path() + "/", "N14.den");
    CreateIADS(*silicon_, sites, Vector(kA, kA, kA), tables_->path() + "/", "EDT_Si", *slots_);
    ::testing::internal::GetCapturedStderr();
  }
  static void TearDownTestSuite() {
    delete silicon_;
    delete slots_;
    PathLossTest::TearDownTestSuite();
  }

  static RadialSlots* slots_;
  static EDT* silicon_;
};
RadialSlots* PathLossQuadratureTest::slots_ = nullptr;
EDT* PathLossQuadratureTest::silicon_ = nullptr;

// The Gauss rule against the evenly spaced sum it stands for, over random steps of boron
// and arsenic in silicon: free flights from anywhere in the cell, and collision steps that
// pass a lattice site (the partner, whose repulsion and core density the path meets) at
// impact parameters down to 0.02 A near their end; energies 100 eV to 100 keV.
TEST_F(PathLossQuadratureTest, GaussRuleMatchesTheEvenlySpacedSumInSilicon) {
  const std::vector<Vector> lattice = DiamondSites(2.0 * kA);
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  auto unit = [&] {
    const double z = 2.0 * uniform(random) - 1.0, phi = 2.0 * kPi * uniform(random);
    const double rho = std::sqrt(1.0 - z * z);
    return Vector(rho * std::cos(phi), rho * std::sin(phi), z);
  };
  struct Ion {
    int z;
    double mass;
  };
  const Ion ions[] = {{kBoron, kBoronMass}, {33, 74.92}};
  const int steps = 20000;
  std::vector<double> errors;
  double total = 0.0, total_even = 0.0;
  std::vector<Vector> near;
  for (int n = 0; n < steps; ++n) {
    const Ion ion = ions[n % 2];
    const bool collision = (n / 2) % 2 == 0;
    const double e0 = 100.0 * std::pow(1000.0, uniform(random));
    const double e1 = e0 * (0.3 + 0.7 * uniform(random));
    const double length = 0.3 + 2.7 * uniform(random);
    const Vector direction = unit();
    Vector start(kA * (uniform(random) - 0.5), kA * (uniform(random) - 0.5),
                 kA * (uniform(random) - 0.5));
    near.clear();
    if (collision) {
      // The partner: one of the sites around the cell centre, passed at impact parameter
      // p at a fraction 0.5 to 1 of the step.
      const Vector partner = lattice[n % 17];
      Vector across = Cross(direction, unit());
      across = Normalize(across);
      const double p = 0.02 + 0.98 * uniform(random) * uniform(random);
      start = partner + p * across - (0.5 + 0.5 * uniform(random)) * length * direction;
      for (const Vector& site : lattice) {
        if (Distance(site, partner) < 3.0) near.push_back(site);
      }
    }
    const PathLossContext context{near, *screenings_, *stopping_, 0, selection_};
    const int z2 = collision ? kSiliconZ : 0;
    const double even = PathLossEvenlySampled(*silicon_, ion.z, ion.mass, start, direction, e0, e1,
                                              length, z2, context);
    const double gauss =
        PathLoss(*silicon_, ion.z, ion.mass, start, direction, e0, e1, length, z2, context);
    total += gauss;
    total_even += even;
    if (even > 0.0) errors.push_back((gauss - even) / even);
  }
  ASSERT_GT(errors.size(), steps * 9 / 10u);
  double sum = 0.0, squares = 0.0;
  for (double e : errors) {
    sum += e;
    squares += e * e;
  }
  std::vector<double> sizes(errors.size());
  std::transform(errors.begin(), errors.end(), sizes.begin(),
                 [](double e) { return std::fabs(e); });
  std::sort(sizes.begin(), sizes.end());
  const double bias = sum / errors.size(), rms = std::sqrt(squares / errors.size());
  auto quantile = [&](double q) { return sizes[static_cast<size_t>(q * (sizes.size() - 1))]; };
  std::cout << "Gauss rule vs evenly spaced sum, " << errors.size() << " steps: bias " << bias
            << ", rms " << rms << ", 99 % " << quantile(0.99) << ", 99.9 % " << quantile(0.999)
            << ", largest " << sizes.back() << "; all steps " << (total - total_even) / total_even
            << "\n";
  // No bias, and the single step rarely off by more than a few parts in 10^4.
  EXPECT_LT(std::fabs(bias), 1e-4);
  EXPECT_LT(std::fabs(total - total_even), 1e-4 * total_even);
  EXPECT_LT(quantile(0.99), 2e-3);
  EXPECT_LT(quantile(0.999), 5e-3);
  EXPECT_LT(sizes.back(), 5e-2);
}

TEST(PairScreenings, EachPairHasItsOwnScreeningType) {
  testing::TempDir tables;
  PairTypeTable types;
  types.type[kBoron][kSiliconZ] = 3;  // Moliere for (B, Si) only
  PairScreenings screenings(types, tables.path() + "/");
  SSF moliere, universal;
  moliere.Init(kBoron, kSiliconZ, 3, "");
  universal.Init(kSiliconZ, kBoron, 0, "");
  const SSF& forward = screenings.Pair(kBoron, kSiliconZ);
  const SSF& backward = screenings.Pair(kSiliconZ, kBoron);
  for (int i = 0; i < kScreeningGridSize; i += 37) {
    EXPECT_EQ(forward.phi[i], moliere.phi[i]) << i;
    EXPECT_EQ(backward.phi[i], universal.phi[i]) << i;
  }
  EXPECT_NE(forward.phi[40], backward.phi[40]);
  EXPECT_EQ(&screenings.Pair(kBoron, kSiliconZ), &forward);  // made once
}

}  // namespace
}  // namespace ruvak
