// The nuclear scattering tables against independent calculations: the energy loss cross
// section integrated from the tables against the universal nuclear stopping formula, and the
// recoil energy between the impact-parameter nodes against a quadrature of the classical
// scattering integral with the universal screening.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/atom.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "physics/indexes.h"
#include "physics/table3d.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

struct Ion {
  const char* symbol;
  int Z;
  double W;
  int position;  // 1-based position in the element list below
};
constexpr Ion kBoron{"B", 5, 11.009, 1}, kPhosphorus{"P", 15, 30.97376, 2},
    kArsenic{"As", 33, 74.9216, 3};
constexpr int kSilicon = 4;
constexpr double kSiliconZ = 14, kSiliconW = 28.0855;

// The tables of boron, phosphorus and arsenic moving in silicon, generated once for the
// whole test program (the generation is the slow part).
TBL& IonsInSilicon() {
  static testing::TempDir* dir = new testing::TempDir();
  static TBL* tables = [] {
    List<Atom> atoms;
    atoms.Add(Atom("B", kBoron.W, kBoron.Z, 1250));
    atoms.Add(Atom("P", kPhosphorus.W, kPhosphorus.Z, 1250));
    atoms.Add(Atom("As", kArsenic.W, kArsenic.Z, 1250));
    atoms.Add(Atom("Si", kSiliconW, static_cast<int>(kSiliconZ), 645));
    auto* made = new TBL();
    ::testing::internal::CaptureStderr();
    made->Prepare(atoms, PairTypeTable{}, TableFoldersNamed((dir->path() + "/").c_str(), nullptr));
    for (const Ion& ion : {kBoron, kPhosphorus, kArsenic}) made->Generate(ion.position, kSilicon);
    ::testing::internal::GetCapturedStderr();
    return made;
  }();
  return *tables;
}

// Universal screening (four exponentials) and its length.
double Screening(double x) {
  return 0.18175 * std::exp(-3.1998 * x) + 0.50986 * std::exp(-0.94229 * x) +
         0.28022 * std::exp(-0.4029 * x) + 0.028171 * std::exp(-0.20162 * x);
}
double ScreeningLength(double Z1, double Z2) {
  return 0.8854 * 0.529177 / (std::pow(Z1, 0.23) + std::pow(Z2, 0.23));
}

// Universal nuclear stopping cross section in eV Angstrom^2 (the reduced-energy fit).
double UniversalNuclearStopping(const Ion& ion, double E) {
  const double Z1 = ion.Z, Z2 = kSiliconZ, M1 = ion.W, M2 = kSiliconW;
  const double zeta = std::pow(Z1, 0.23) + std::pow(Z2, 0.23);
  const double epsilon = 32.53 * M2 * (E / 1000.0) / (Z1 * Z2 * (M1 + M2) * zeta);
  const double reduced =
      std::log(1.0 + 1.1383 * epsilon) /
      (2.0 * (epsilon + 0.01321 * std::pow(epsilon, 0.21226) + 0.19593 * std::sqrt(epsilon)));
  return 8.462e-15 * Z1 * Z2 * M1 * reduced / ((M1 + M2) * zeta) * 1e16;
}

// Recoil energy (eV) of a collision at impact parameter p (Angstrom) from the scattering
// integral theta = pi - 2 p int_r0^inf dr / (r^2 sqrt(g(r))), g = 1 - V/Ec - p^2/r^2,
// with u = r0 / r = 1 - t^2 so that the integrand stays finite at the closest approach.
double QuadratureRecoilEnergy(const Ion& ion, double E, double p) {
  const double Z1 = ion.Z, Z2 = kSiliconZ, M1 = ion.W, M2 = kSiliconW;
  const double a = ScreeningLength(Z1, Z2);
  const double Ec = E * M2 / (M1 + M2);
  const auto g = [&](double r) {
    return 1.0 - 14.399645 * Z1 * Z2 / r * Screening(r / a) / Ec - p * p / (r * r);
  };
  double low = 1e-6, high = p + 10.0;  // g < 0 at low, > 0 at high
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (g(mid) > 0.0 ? high : low) = mid;
  }
  const double r0 = high;
  const int n = 20000;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 0.5) / n;
    const double u = 1.0 - t * t;
    sum += 2.0 * t / std::sqrt(g(r0 / u)) / n;
  }
  const double theta = kPi - 2.0 * p / r0 * sum;
  const double gamma = 4.0 * M1 * M2 / ((M1 + M2) * (M1 + M2));
  const double s = std::sin(0.5 * theta);
  return gamma * E * s * s;
}

// The energy loss cross section of the tables, int T(p) 2 pi p dp up to the end of the
// impact grid, by Simpson's rule on every grid cell. T is the recoil's energy: the transport
// shares the step's energy so that the projectile loses what the recoils take.
double TabulatedNuclearStopping(TBL& tables, const Ion& ion, double E) {
  double total = 0.0;
  const double end = kImpactGrid[N_S - 1] * (1.0 - 1e-9);
  for (int iS = -1; iS < N_S - 1; ++iS) {
    const double from = iS < 0 ? 0.0 : kImpactGrid[iS];
    const double to = std::min(kImpactGrid[iS + 1], end);
    const int n = 32;
    const double h = (to - from) / n;
    for (int j = 0; j <= n; ++j) {
      const double p = from + j * h;
      const double weight = (j == 0 || j == n) ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0);
      const double T = tables.Lookup(ion.position, kSilicon, E, p).e_recoil;
      total += weight * T * 2.0 * kPi * p * h / 3.0;
    }
  }
  return total;
}

TEST(NuclearTables, StoppingFromTheTablesFollowsTheUniversalFormula) {
  TBL& tables = IonsInSilicon();
  for (const Ion& ion : {kBoron, kPhosphorus, kArsenic}) {
    for (double E : {1000.0, 5000.0, 20000.0, 50000.0}) {
      SCOPED_TRACE(::testing::Message() << ion.symbol << " " << E << " eV");
      const double ratio =
          TabulatedNuclearStopping(tables, ion, E) / UniversalNuclearStopping(ion, E);
      std::printf("# S_n tables / universal, %s %g keV: %.4f\n", ion.symbol, E / 1000, ratio);
      EXPECT_NEAR(ratio, 1.0, E <= 20000.0 ? 0.02 : 0.06);
    }
  }
}

// Between the nodes, where straight-line interpolation overestimated the recoil energy by
// up to a half, and at one node for reference.
TEST(NuclearTables, RecoilEnergyBetweenNodesFollowsTheScatteringIntegral) {
  TBL& tables = IonsInSilicon();
  struct Case {
    Ion ion;
    double E, p;
  };
  const Case cases[] = {
      {kBoron, 10000.0, 0.5},  {kBoron, 10000.0, 0.9},      {kBoron, 10000.0, 1.5},
      {kBoron, 10000.0, 1.9},  {kBoron, 10000.0, 0.8},      {kBoron, 1000.0, 0.7},
      {kArsenic, 1000.0, 0.5}, {kArsenic, 10000.0, 1.1},    {kPhosphorus, 10000.0, 0.5},
      {kBoron, 10000.0, 0.25}, {kBoron, 46415.88834, 0.45}, {kArsenic, 46415.88834, 1.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ion.symbol << " " << c.E << " eV, p " << c.p);
    const CollisionOutcome o = tables.Lookup(c.ion.position, kSilicon, c.E, c.p);
    const double expected = QuadratureRecoilEnergy(c.ion, c.E, c.p);
    std::printf("# recoil energy tables / quadrature, %s %g keV, p %g A: %.4f\n", c.ion.symbol,
                c.E / 1000, c.p, o.e_recoil / expected);
    EXPECT_NEAR(o.e_recoil / expected, 1.0, 0.02);
  }
}

TEST(NuclearTables, RecoilCosinesAreNeverNegative) {
  TBL& tables = IonsInSilicon();
  for (const Ion& ion : {kBoron, kPhosphorus, kArsenic}) {
    const double* table = tables.Table(ion.position - 1, kSilicon - 1);
    ASSERT_NE(table, nullptr);
    int negative = 0;
    for (int node = 0; node < N_ENERGY * N_S; ++node) negative += table[node * kNodeValues + 2] < 0;
    EXPECT_EQ(negative, 0) << ion.symbol;
  }
}

}  // namespace
}  // namespace ruvak
