#include "tools/atom_lda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/error.h"
#include "core/table_files.h"
#include "support/test_support.h"
#include "target/edt1d.h"

namespace ruvak {
namespace {

constexpr double kBohr = kBohrRadiusMetres / kAngstrom;
// Exit status of a malformed command line as the shell sees it.
constexpr int kMalformedShellStatus = kStatusMalformedInput % 256;

// The pairs of a radial density file, read the way the density tables read them: until
// the end, a negative radius, a density <= 0 or kRadialMaxPairs pairs.
std::vector<DensityPair> ReadPairs(const std::string& path) {
  std::vector<DensityPair> pairs;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return pairs;
  DensityPair pair;
  while (static_cast<int>(pairs.size()) < kRadialMaxPairs &&
         std::fscanf(file, "%lf %lf", &pair.r, &pair.density) == 2 && pair.r >= 0.0 &&
         pair.density > 0.0) {
    pairs.push_back(pair);
  }
  std::fclose(file);
  return pairs;
}

// Electrons within radius `limit` (Angstrom) of a density table: the trapezoidal rule in
// ln r, independent of the solver's own quadrature.
double ElectronsWithin(const std::vector<DensityPair>& pairs, double limit) {
  double sum = 0.0;
  for (size_t i = 1; i < pairs.size() && pairs[i].r <= limit; ++i) {
    const DensityPair& a = pairs[i - 1];
    const DensityPair& b = pairs[i];
    sum += 0.5 * 4.0 * kPi * (a.density * a.r * a.r * a.r + b.density * b.r * b.r * b.r) *
           std::log(b.r / a.r);
  }
  return sum;
}

// What the reader needs of every radial file, and the electron count of a neutral atom.
void ExpectValidTable(const std::vector<DensityPair>& pairs, int z) {
  SCOPED_TRACE("Z = " + std::to_string(z));
  ASSERT_GE(static_cast<int>(pairs.size()), kRadialMinPairs);
  EXPECT_LE(static_cast<int>(pairs.size()), kRadialMaxPairs);
  for (size_t i = 1; i < pairs.size(); ++i) ASSERT_GT(pairs[i].r, pairs[i - 1].r) << i;
  EXPECT_NEAR(ElectronsWithin(pairs, pairs.back().r), z, 1e-3);
  // The table reaches the exponential tail, where extending its last interval is right.
  EXPECT_LT(pairs.back().density, 1e-15);
}

TEST(AtomLda, ConfigurationsHoldZElectronsAndTheMeasuredAnomalies) {
  for (int z = 1; z <= kMaxAtomZ; ++z) {
    double electrons = 0.0;
    for (const Subshell& shell : GroundStateConfiguration(z)) {
      EXPECT_GT(shell.occupation, 0.0);
      EXPECT_LE(shell.occupation, 2 * (2 * shell.l + 1)) << z;
      EXPECT_LT(shell.l, shell.n) << z;
      electrons += shell.occupation;
    }
    EXPECT_EQ(electrons, z);
  }
  auto occupation = [](int z, int n, int l) {
    for (const Subshell& shell : GroundStateConfiguration(z)) {
      if (shell.n == n && shell.l == l) return shell.occupation;
    }
    return 0.0;
  };
  struct Case {
    int z, n, l;
    double occupation;
  };
  const Case cases[] = {
      {14, 3, 1, 2}, {24, 3, 2, 5},  {24, 4, 0, 1}, {29, 4, 0, 1}, {31, 4, 1, 1},
      {46, 5, 0, 0}, {46, 4, 2, 10}, {57, 4, 3, 0}, {57, 5, 2, 1}, {64, 4, 3, 7},
      {64, 5, 2, 1}, {78, 5, 2, 9},  {92, 5, 3, 3}, {92, 6, 2, 1}, {92, 7, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(occupation(c.z, c.n, c.l), c.occupation)
        << "Z " << c.z << " n " << c.n << " l " << c.l;
  }
  EXPECT_STREQ(ElementSymbol(14), "Si");
  EXPECT_STREQ(ElementSymbol(92), "U");
}

// Bound states of a bare nucleus: E = -Z^2 / (2 n^2), with n - l - 1 nodes.
TEST(AtomLda, HydrogenicLevelsOfABareNucleus) {
  struct Case {
    int z, n, l;
  };
  const Case cases[] = {{1, 1, 0}, {1, 2, 0}, {1, 2, 1}, {1, 3, 2}, {1, 4, 3}, {92, 1, 0}};
  for (const Case& c : cases) {
    const LogGrid grid = MakeLogGrid(1e-5 / c.z, 200.0, 0.01);
    std::vector<double> coulomb(grid.size());
    for (int i = 0; i < grid.size(); ++i) coulomb[i] = -c.z / grid.r[i];
    const RadialState state = SolveRadialEquation(grid, coulomb, c.n, c.l);
    ASSERT_TRUE(state.found) << c.n << " " << c.l;
    const double exact = -0.5 * c.z * c.z / (c.n * c.n);
    EXPECT_NEAR(state.energy, exact, 1e-8 * std::abs(exact)) << c.n << " " << c.l;
    int nodes = 0;
    std::vector<double> norm(grid.size());
    for (int i = 0; i < grid.size(); ++i) {
      norm[i] = state.u[i] * state.u[i] * grid.r[i];
      if (i > 0 && (state.u[i] < 0.0) != (state.u[i - 1] < 0.0) && state.u[i] != 0.0) ++nodes;
    }
    EXPECT_EQ(nodes, c.n - c.l - 1);
    EXPECT_NEAR(IntegrateOnGrid(norm, grid.h), 1.0, 1e-10);
  }
}

// The potential of the hydrogen 1s density exp(-2r)/pi is 1/r - (1 + 1/r) exp(-2r).
TEST(AtomLda, HartreePotentialOfTheHydrogenGroundState) {
  const LogGrid grid = MakeLogGrid(1e-6, 60.0, 0.01);
  std::vector<double> density(grid.size());
  for (int i = 0; i < grid.size(); ++i) density[i] = std::exp(-2.0 * grid.r[i]) / kPi;
  const std::vector<double> potential = HartreePotential(grid, density);
  for (int i = 0; i < grid.size(); i += 97) {
    const double r = grid.r[i];
    EXPECT_NEAR(potential[i], 1.0 / r - (1.0 + 1.0 / r) * std::exp(-2.0 * r), 1e-9) << r;
  }
}

// v_xc is the derivative of the energy density n e_xc; exchange alone is -0.458165/r_s,
// and the correlation energy of the gas at r_s = 1 is about -0.0598 hartree
// (Ceperley-Alder; the Perdew-Zunger fit of the same data gives -0.0596).
TEST(AtomLda, ExchangeCorrelationOfTheElectronGas) {
  for (double density : {1e-6, 1e-3, 0.1, 10.0, 1e4}) {
    const double step = 1e-5 * density;
    const double up = (density + step) * LdaExchangeCorrelation(density + step).energy;
    const double down = (density - step) * LdaExchangeCorrelation(density - step).energy;
    const double potential = LdaExchangeCorrelation(density).potential;
    EXPECT_NEAR(potential, (up - down) / (2.0 * step), 1e-7 * std::abs(potential)) << density;
  }
  const double rs1 = 3.0 / (4.0 * kPi);
  const double exchange = -0.75 * std::cbrt(3.0 * rs1 / kPi);
  EXPECT_NEAR(exchange, -0.458165, 1e-6);
  EXPECT_NEAR(LdaExchangeCorrelation(rs1).energy - exchange, -0.0598, 5e-4);
  EXPECT_EQ(LdaExchangeCorrelation(0.0).energy, 0.0);
}

// Atoms are solved once per test program, on a grid twice as coarse as the tables' (still
// converged to 1e-7 hartree), to keep the sanitizer build fast.
class AtomLdaAtoms : public ::testing::Test {
 protected:
  static const AtomResult& Atom(int z) {
    auto found = atoms_.find(z);
    if (found == atoms_.end()) {
      AtomOptions options = DefaultAtomOptions();
      options.h *= 2.0;
      found = atoms_.emplace(z, SolveAtom(z, options)).first;
    }
    return found->second;
  }

 private:
  static std::map<int, AtomResult> atoms_;
};
std::map<int, AtomResult> AtomLdaAtoms::atoms_;

// Reference: NIST "Atomic Reference Data for Electronic Structure Calculations"
// (Kotochigova, Levine, Shirley, Stiles, Clark), total energies of the non-relativistic,
// spin-unpolarised LDA set, Vosko-Wilk-Nusair correlation. The Si and Ga values were
// confirmed by an independent all-electron code with the same functional.
TEST_F(AtomLdaAtoms, TotalEnergiesMatchTheReference) {
  struct Case {
    int z;
    double energy;
  };
  const Case cases[] = {
      {1, -0.445671}, {2, -2.834836}, {6, -37.425749}, {14, -288.198397}, {31, -1921.846456}};
  for (const Case& c : cases) {
    const AtomResult& atom = Atom(c.z);
    ASSERT_TRUE(atom.converged) << c.z;
    EXPECT_NEAR(atom.energies.total, c.energy, 2e-5) << ElementSymbol(c.z);
  }
}

// Under a uniform scaling of the density the energy of the self-consistent ground state
// is stationary: 2T + E_H + E_en + 3 integral n (v_xc - e_xc) = 0 (for exchange alone
// the familiar 2T + V = 0).
TEST_F(AtomLdaAtoms, VirialTheoremHolds) {
  for (int z : {1, 6, 14, 31}) {
    const AtomResult& atom = Atom(z);
    std::vector<double> scaling(atom.grid.size());
    for (int i = 0; i < atom.grid.size(); ++i) {
      const double r = atom.grid.r[i];
      const ExchangeCorrelation xc = LdaExchangeCorrelation(atom.density[i]);
      scaling[i] = 4.0 * kPi * r * r * r * atom.density[i] * (xc.potential - xc.energy);
    }
    const AtomEnergies& e = atom.energies;
    const double virial = 2.0 * e.kinetic + e.hartree + e.electron_nucleus +
                          3.0 * IntegrateOnGrid(scaling, atom.grid.h);
    EXPECT_NEAR(virial, 0.0, 1e-6 * std::abs(e.total)) << ElementSymbol(z);
  }
}

TEST_F(AtomLdaAtoms, WrittenTablesHoldZElectrons) {
  testing::TempDir dir;
  for (int z : {1, 14, 31}) {
    const std::string path = dir.File(RadialTableName(z));
    ASSERT_TRUE(WriteRadialDensity(path, RadialDensityTable(Atom(z))));
    ExpectValidTable(ReadPairs(path), z);
  }
  // A directory that cannot be made (a file stands in its place) is reported.
  testing::WriteWholeFile(dir.File("blocker"), "");
  EXPECT_FALSE(WriteRadialDensity(dir.File("blocker/N01.den"), RadialDensityTable(Atom(1))));
}

// Silicon: the ten K and L electrons lie well inside 1 Angstrom and the valence shell
// peaks near it; the density decreases outward and its tail decays as
// exp(-2 kappa r) / r^2 with kappa = sqrt(2 |e_3p|), the highest occupied level.
TEST_F(AtomLdaAtoms, SiliconDensityFallsOff) {
  const AtomResult& silicon = Atom(14);
  const std::vector<DensityPair> pairs = RadialDensityTable(silicon);
  const double inside = ElectronsWithin(pairs, 1.0);
  EXPECT_GT(inside, 10.5);
  EXPECT_LT(inside, 12.5);
  EXPECT_GT(ElectronsWithin(pairs, 4.0), 13.9);
  for (size_t i = 1; i < pairs.size(); ++i) ASSERT_LT(pairs[i].density, pairs[i - 1].density);

  const double kappa = std::sqrt(2.0 * std::abs(silicon.levels.back().energy)) / kBohr;
  ASSERT_EQ(silicon.levels.back().shell.l, 1);
  size_t i = 0;
  while (pairs[i].r < 10.0) ++i;
  const DensityPair& a = pairs[i];
  const DensityPair& b = pairs[i + 20];
  const double slope = std::log(b.density / a.density) / (b.r - a.r);
  const double expected = -2.0 * kappa - 2.0 / (0.5 * (a.r + b.r));
  EXPECT_NEAR(slope, expected, 0.02 * std::abs(expected));
}

// The committed silicon table, read by the density tables' own reader, gives the
// solver's density (log-linear interpolation between pairs) from the nucleus to the tail.
TEST_F(AtomLdaAtoms, ReaderOfTheCommittedTableReproducesTheSolver) {
  EDT1D table;
  table.ReadTable(testing::SourceDir() + "/Tables/", RadialTableName(14));
  const AtomResult& silicon = Atom(14);
  const double per_cubic_angstrom = 1.0 / (kBohr * kBohr * kBohr);
  for (int i = 0; i < silicon.grid.size(); i += 37) {
    const double r = silicon.grid.r[i] * kBohr;
    if (r < 1e-3 || r > 15.0) continue;
    EXPECT_NEAR(table.Density(r), silicon.density[i] * per_cubic_angstrom,
                1e-3 * silicon.density[i] * per_cubic_angstrom)
        << r;
  }
}

// The committed tables, as a run from the repository root finds them.
TEST(AtomLda, CommittedTablesAreComplete) {
  for (int z = 1; z <= kMaxAtomZ; ++z) {
    const std::string path = testing::SourceDir() + "/Tables/" + RadialTableName(z);
    ExpectValidTable(ReadPairs(path), z);
  }
}

class AtomTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ruvak = testing::RuvakBinary();
    tool_ = ruvak.substr(0, ruvak.find_last_of('/') + 1) + "ruvak-atom";
    if (FileSize(tool_) < 0) GTEST_SKIP() << "ruvak-atom not built";
  }
  std::string tool_;
};

TEST_F(AtomTool, WritesIntoEdtdirOrTheGivenDirectory) {
  testing::TempDir dir;
  const testing::RunResult by_environment =
      testing::RunProgram(tool_, {"1-2"}, dir.path(), {"EDTDIR=" + dir.File("env/")});
  EXPECT_EQ(by_environment.status, 0) << by_environment.err;
  ExpectValidTable(ReadPairs(dir.File("env/N01.den")), 1);
  ExpectValidTable(ReadPairs(dir.File("env/N02.den")), 2);
  EXPECT_NE(by_environment.out.find("-0.445671"), std::string::npos) << by_environment.out;

  const testing::RunResult by_option = testing::RunProgram(tool_, {"-d", "opt", "1"}, dir.path());
  EXPECT_EQ(by_option.status, 0) << by_option.err;
  ExpectValidTable(ReadPairs(dir.File("opt/N01.den")), 1);
}

TEST_F(AtomTool, RejectsWhatIsNotAnAtomicNumber) {
  testing::TempDir dir;
  for (const char* word : {"93", "3-2", "14a"}) {
    const testing::RunResult result = testing::RunProgram(tool_, {word}, dir.path());
    EXPECT_EQ(result.status, kMalformedShellStatus) << word;
    EXPECT_NE(result.err.find(std::string("# Error: ruvak-atom, not an atomic number from 1 to "
                                          "92: ") +
                              word),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Usage: ruvak-atom"), std::string::npos);
  }
  EXPECT_EQ(testing::RunProgram(tool_, {}, dir.path()).status, kMalformedShellStatus);
  const testing::RunResult help = testing::RunProgram(tool_, {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("EDTDIR"), std::string::npos);
}

}  // namespace
}  // namespace ruvak
