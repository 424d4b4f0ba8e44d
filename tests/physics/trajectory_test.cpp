#include "physics/trajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "physics/indexes.h"
#include "physics/screening.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr double kCoulombEvAngstrom = 9e9 * 1.60217733e-19 / 1e-10;  // e^2/(4 pi eps0), eV A

// Classical scattering in the centre-of-mass frame for V(r) = Z1 Z2 e^2 phi(r/a) / r, from
// the scattering integral theta = pi - 2 p Int_r0^inf dr / (r^2 sqrt(g(r))) with
// g = 1 - V/Ec - p^2/r^2. With u = r0/r it becomes a Gauss-Mehler (Chebyshev) quadrature
// whose integrand stays finite at the apsis r0.
struct Classical {
  double theta;   // centre-of-mass scattering angle
  double recoil;  // energy given to the target atom, eV
  double psi;     // laboratory deflection of the projectile
};

Classical ScatteringIntegral(int type, int z1, int z2, double w1, double w2, double E, double p) {
  const double a = ScreeningLength(z1, z2);
  const double k = z1 * z2 * kCoulombEvAngstrom;
  const double e_cm = E * w2 / (w1 + w2);
  const auto g = [&](double r) {
    return 1.0 - k * ScreeningFunction(type, r / a).phi / (r * e_cm) - p * p / (r * r);
  };
  double lo = 1e-9, hi = 100.0;  // r^2 g(r) grows with r: one root, the apsis
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (g(mid) > 0 ? hi : lo) = mid;
  }
  const double r0 = hi;
  const int n = 1000;
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double u = std::cos((2 * j - 1) * M_PI / (4 * n));
    sum += std::sqrt((1 - u * u) / g(r0 / u));
  }
  Classical c;
  c.theta = M_PI - 2.0 * p / r0 * M_PI / (2 * n) * sum;
  const double gamma = 4 * w1 * w2 / ((w1 + w2) * (w1 + w2));
  c.recoil = E * gamma * std::pow(std::sin(c.theta / 2), 2);
  c.psi = std::atan2(std::sin(c.theta), std::cos(c.theta) + w1 / w2);
  return c;
}

struct Pair {
  int type;
  int z1, z2;
  double w1, w2;
  int energy_stride;  // every n-th energy index from 100 eV up
};

struct Worst {
  double energy_sum = 0, recoil = 0, deflection = 0, momentum = 0;
};

// Integrates every node of the chosen energies and compares with the scattering integral.
Worst CheckAgainstScatteringIntegral(const Pair& pair) {
  TC tc;
  tc.Init(pair.z1, pair.z2, pair.w1, pair.w2, N_ENERGY, pair.type);
  Worst worst;
  const auto keep = [](double& worst_value, double value) {
    if (std::abs(value) > std::abs(worst_value)) worst_value = value;
  };
  const int first = EnergyIndex(100.0);
  for (int iE = first; iE < N_ENERGY; iE += pair.energy_stride) {
    const double E = kEnergyGrid[iE];
    for (int iS = 0; iS < N_S; ++iS) {
      const double p = kImpactGrid[iS];
      tc.StartTrajectory(E * 1.60217733e-19, -3e-10, 0.0, p * 1e-10);
      tc.Integrate();
      const CollisionOutcome o = tc.Analyse();
      SCOPED_TRACE(::testing::Message() << "E " << E << " p " << p);
      const double sum = (o.e_projectile + o.e_recoil - E) / E;
      EXPECT_LT(std::abs(sum), 0.005);
      keep(worst.energy_sum, sum);
      // Momentum along the incoming direction: the Verlet steps exchange equal and
      // opposite impulses, so it is kept whatever the step.
      const double along = std::sqrt(pair.w1 * o.e_projectile) * std::cos(tc.Deflection()) +
                           std::sqrt(pair.w2 * o.e_recoil) * o.cos_recoil;
      const double momentum = along / std::sqrt(pair.w1 * E) - 1.0;
      EXPECT_LT(std::abs(momentum), 0.005);
      keep(worst.momentum, momentum);
      const Classical c = ScatteringIntegral(pair.type, pair.z1, pair.z2, pair.w1, pair.w2, E, p);
      if (c.recoil <= 1e-3 * E) continue;
      const double recoil = o.e_recoil / c.recoil - 1.0;
      const double deflection = tc.Deflection() / c.psi - 1.0;
      EXPECT_LT(std::abs(recoil), 0.01);
      EXPECT_LT(std::abs(deflection), 0.01);
      keep(worst.recoil, recoil);
      keep(worst.deflection, deflection);
    }
  }
  return worst;
}

TEST(TrajectoryIntegration, AgreesWithTheScatteringIntegral) {
  const Pair pairs[] = {
      {kUniversal, 5, 14, 11.009, 28.0855, 1},  // boron on silicon, every node from 100 eV
      {kMoliere, 33, 14, 74.9216, 28.0855, 4},  // a heavy projectile, another screening
      {kBohr, 14, 5, 28.0855, 11.009, 6},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(::testing::Message() << "Z1 " << pair.z1 << " Z2 " << pair.z2);
    const Worst worst = CheckAgainstScatteringIntegral(pair);
    std::printf(
        "Z1=%d Z2=%d type %d: worst energy sum %+.4f%%, recoil %+.4f%%, deflection %+.4f%%, "
        "momentum %+.4f%%\n",
        pair.z1, pair.z2, pair.type, 100 * worst.energy_sum, 100 * worst.recoil,
        100 * worst.deflection, 100 * worst.momentum);
  }
}

TEST(TrajectoryIntegration, ResultDoesNotDependOnTheOrientationOfTheCollisionPlane) {
  TC tc;
  tc.Init(5, 14, 11.009, 28.0855, 1);
  for (double p : {0.05, 0.6}) {
    tc.StartTrajectory(5000 * 1.60217733e-19, -3e-10, 0.0, p * 1e-10);
    tc.Integrate();
    const CollisionOutcome plain = tc.Analyse();
    tc.SetOrientation(0.7, -1.1, 2.3);
    tc.StartTrajectory(5000 * 1.60217733e-19, -3e-10, 0.0, p * 1e-10);
    tc.Integrate();
    const CollisionOutcome turned = tc.Analyse();
    tc.SetOrientation(0, 0, 0);
    EXPECT_NEAR(turned.e_recoil, plain.e_recoil, 1e-6 * plain.e_recoil);
    EXPECT_NEAR(turned.e_projectile, plain.e_projectile, 1e-6 * plain.e_projectile);
    EXPECT_NEAR(turned.cos_recoil, plain.cos_recoil, 1e-6);
    EXPECT_NEAR(turned.x_p, plain.x_p, 1e-5);
    EXPECT_NEAR(turned.x_t, plain.x_t, 1e-5);
  }
}

TEST(TrajectoryIntegration, DistantPassLeavesTheProjectileUndeflected) {
  TC tc;
  tc.Init(5, 14, 11.009, 28.0855, N_ENERGY);
  for (int iE : {0, 30, 71}) {
    ::testing::internal::CaptureStderr();
    tc.ComputeIndex(iE);
    ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE(iE);
    EXPECT_EQ(tc.Node(iE, N_S - 1, 0), 0.0f);  // x_p: no deflection
    EXPECT_EQ(tc.Node(iE, N_S - 1, 1), 0.0f);  // x_t: the recoil never moved
    EXPECT_EQ(tc.Node(iE, N_S - 1, 2), 0.0f);  // cos_recoil of a recoil at rest
    EXPECT_EQ(tc.Node(iE, N_S - 1, 3), static_cast<float>(kEnergyGrid[iE]));
    EXPECT_EQ(tc.Node(iE, N_S - 1, 4), 0.0f);
    for (int iS = 0; iS < N_S; ++iS) {
      EXPECT_EQ(tc.Node(iE, iS, 5), 0.0f);
      EXPECT_EQ(tc.Node(iE, iS, 6), 0.0f);
    }
  }
  EXPECT_EQ(tc.Node(1, 0, 3), 1.0f);  // nodes not computed keep their initial 1.0
}

TEST(TrajectoryIntegration, HeadOnCollisionOfEqualMassesStopsTheProjectile) {
  TC tc;
  tc.Init(14, 14, 28.0855, 28.0855, 1);
  tc.StartTrajectory(20000 * 1.60217733e-19, -3e-10, 0.0, 0.0005e-10);
  tc.Integrate();
  const CollisionOutcome o = tc.Analyse();
  EXPECT_LT(o.e_projectile, 1e-3 * 20000);
  EXPECT_NEAR(o.e_recoil, 20000, 0.002 * 20000);
  // The recoil leaves at half the supplement of the centre-of-mass angle.
  const Classical c = ScatteringIntegral(kUniversal, 14, 14, 28.0855, 28.0855, 20000, 0.0005);
  EXPECT_NEAR(o.cos_recoil, std::sin(c.theta / 2), 1e-6);
}

// The progress texts redraw themselves with backspaces, which only a terminal shows; into a
// file or a pipe (here a capture) nothing of them is written.
TEST(TrajectoryIntegration, ProgressTextsOnlyOnATerminal) {
  TC tc;
  tc.Init(5, 14, 11.009, 28.0855, N_ENERGY);
  ::testing::internal::CaptureStderr();
  tc.ComputeIndex(70);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(TrajectoryIntegration, TextTableLayout) {
  testing::TempDir dir;
  TC tc;
  tc.Init(5, 14, 11.009, 28.0855, N_ENERGY);
  ::testing::internal::CaptureStderr();
  tc.ComputeIndex(N_ENERGY - 1);
  ::testing::internal::GetCapturedStderr();
  const std::string path = dir.File("sub/Zel0514.dat");
  tc.SAVE_ASCII(path, N_ENERGY);
  const std::string text = testing::ReadWholeFile(path);
  ASSERT_GT(text.size(), 200u);
  EXPECT_EQ(text.substr(0, 17), std::string("nE=72,nS=30,nV=7\0", 17));
  EXPECT_EQ(text.substr(17, 7), std::string(7, '%'));
  EXPECT_EQ(text.substr(24, 8), "format 2");
  EXPECT_EQ(text.substr(32, 167), std::string(167, '%'));
  EXPECT_EQ(text[199], '\n');
  std::istringstream lines(text.substr(200));
  std::string line, last;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.size(), 7u * 15 + 6) << count;
    last = line;
  }
  EXPECT_EQ(count, 2160);
  EXPECT_EQ(text.substr(200, 16), "       1.000000 ");  // first index never computed
  // The last line is the undeflected pass of the highest energy.
  char expected[160];
  std::snprintf(expected, sizeof expected, "%15.6f %15.6f %15.6f %15.6f %15.6f %15.6f %15.6f", 0.0,
                0.0, 0.0, static_cast<double>(static_cast<float>(kEnergyGrid[71])), 0.0, 0.0, 0.0);
  EXPECT_EQ(last, expected);
}

TEST(TrajectoryIntegration, UnwritableTextTableEndsTheRun) {
  testing::TempDir dir;
  testing::WriteWholeFile(dir.File("plain"), "not a directory");
  TC tc;
  tc.Init(5, 14, 11.009, 28.0855, 1);
  const std::string path = dir.File("plain/Zel0514.dat");
  EXPECT_ENDS(tc.SAVE_ASCII(path, 1), ::testing::ExitedWithCode(300 % 256),
              "# Error: TC::SAVE_ASCII, Can't open file " + path);
}

}  // namespace
}  // namespace ruvak
