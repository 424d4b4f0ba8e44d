#include "physics/screening_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/table_files.h"
#include "physics/screening.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

// Screening files are looked for in the folder handed to Init; each test gets its own.
class ScreeningTableTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string Folder() const { return dir_.path() + "/"; }

  testing::TempDir dir_;
};

TEST_F(ScreeningTableTest, AnalyticTablesHoldTheFunctionInRadialUnits) {
  for (int type : {0, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(type);
    SSF table;
    table.Init(14, 5, type, Folder());
    EXPECT_DOUBLE_EQ(table.a, ScreeningLength(14, 5));
    for (int i : {1, 10, 200, 999}) {
      const ScreeningValue value = ScreeningFunction(type, 0.005 * i / table.a);
      EXPECT_NEAR(table.phi[i], value.phi, 1e-12);
      EXPECT_NEAR(table.dphi[i], value.dphi / table.a, 1e-9 * std::abs(value.dphi / table.a));
    }
  }
}

TEST_F(ScreeningTableTest, ThomasFermiSlopeAtTheNucleusIsTheFirstForwardDifference) {
  SSF table;
  table.Init(5, 5, kThomasFermi, Folder());
  EXPECT_DOUBLE_EQ(table.phi[0], 1.0);
  EXPECT_TRUE(std::isfinite(table.dphi[0]));
  EXPECT_DOUBLE_EQ(table.dphi[0], (table.phi[1] - 1.0) / 0.005);
  EXPECT_LT(table.dphi[0], table.dphi[1]);  // steeper than anywhere further out
}

TEST_F(ScreeningTableTest, InterpolationAndCutOff) {
  SSF table;
  table.Init(14, 14, kUniversal, Folder());
  const SSF::Value at_node = table.At(0.5);
  EXPECT_NEAR(at_node.phi, table.phi[100], 1e-12);
  const SSF::Value between = table.At(0.5025);
  EXPECT_NEAR(between.phi, 0.5 * (table.phi[100] + table.phi[101]), 1e-12);
  EXPECT_NEAR(between.dphi, 0.5 * (table.dphi[100] + table.dphi[101]), 1e-12);
  EXPECT_GT(table.At(4.985).phi, 0.0);
  EXPECT_EQ(table.At(4.99).phi, 0.0);
  EXPECT_EQ(table.At(4.99).dphi, 0.0);
}

TEST_F(ScreeningTableTest, FileWithDerivativeIgnoresItsFirstPoint) {
  // A straight line phi = 1 - 0.1 r; the point at r = 0 is off the line on purpose, and the
  // table must not see it.
  testing::WriteWholeFile(File("ssf1405.dat"),
                          "0 7.0 3.0\n1.0 0.9 -0.1\n2.0 0.8 -0.1\n3.0 0.7 -0.1\n");
  SSF table;
  table.Init(14, 5, kFileWithDerivative, Folder());
  EXPECT_NEAR(table.phi[0], 1.0, 1e-12);  // extrapolated from the second and third points
  EXPECT_NEAR(table.dphi[0], -0.1, 1e-12);
  EXPECT_NEAR(table.phi[300], 0.85, 1e-12);
  EXPECT_NEAR(table.phi[999], 1.0 - 0.1 * 4.995, 1e-12);  // beyond the file: last segment
}

TEST_F(ScreeningTableTest, FileWithoutDerivativeUsesBackwardDifferencesAndWritesThem) {
  // Bohr screening sampled on a coarse grid; the table takes backward differences of the
  // linear interpolation, anchored at phi(0) = 1.
  std::ostringstream text;
  text.precision(17);
  for (int k = 0; k <= 60; ++k) text << 0.1 * k << ' ' << std::exp(-k * 0.1) << '\n';
  testing::WriteWholeFile(File("ssf0606.wopd"), text.str());
  SSF table;
  table.Init(6, 6, kFileWithoutDerivative, Folder());
  // phi(0) comes from the segment between the second and third points, not from the file's
  // phi(0) = 1, and the first difference is taken from 1.
  const double phi0 = 2 * std::exp(-0.1) - std::exp(-0.2);
  EXPECT_NEAR(table.phi[0], phi0, 1e-12);
  EXPECT_NEAR(table.dphi[0], (phi0 - 1.0) / 0.005, 1e-9);
  EXPECT_NEAR(table.dphi[500], (table.phi[500] - table.phi[499]) / 0.005, 1e-12);
  EXPECT_NEAR(table.dphi[500], -std::exp(-2.5), 0.01);  // the slope of the sampled function

  std::istringstream written(testing::ReadWholeFile(File("ssf0606.w")));
  std::string line;
  int lines = 0;
  while (std::getline(written, line)) {
    if (++lines == 1) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "0 %g %g", table.phi[0], table.dphi[0]);
      EXPECT_EQ(line, expected);
    }
    if (lines == 1000) {
      EXPECT_EQ(line.substr(0, 6), "4.995 ");
    }
  }
  EXPECT_EQ(lines, 1000);
}

TEST_F(ScreeningTableTest, UnreadableFilesEndTheRun) {
  const std::string path = File("ssf1405.dat");
  EXPECT_ENDS(SSF().Init(14, 5, kFileWithDerivative, Folder()),
              ::testing::ExitedWithCode(300 % 256),
              "# Error: SSF::Init, I can't read the specific screening function " + path);
  EXPECT_ENDS(
      SSF().Init(14, 5, kFileWithoutDerivative, Folder()), ::testing::ExitedWithCode(300 % 256),
      "# Error, SSF::Init, I can't read the specific screening function " + File("ssf1405.wopd"));
}

TEST_F(ScreeningTableTest, FilesWithTooFewOrTooManyPointsAreRejected) {
  testing::WriteWholeFile(File("ssf1405.dat"), "0.1 0.9 -1\n0.2 0.8 -1\n");
  EXPECT_ENDS(SSF().Init(14, 5, kFileWithDerivative, Folder()),
              ::testing::ExitedWithCode(300 % 256),
              "SSF::Init, the specific screening function .*ssf1405.dat has 2 points");
  std::string many;
  for (int k = 0; k < 1001; ++k) many += std::to_string(0.001 * k) + " 1\n";
  testing::WriteWholeFile(File("ssf1405.wopd"), many);
  EXPECT_ENDS(SSF().Init(14, 5, kFileWithoutDerivative, Folder()),
              ::testing::ExitedWithCode(300 % 256), "ssf1405.wopd has more than 1000 points");
}

TEST_F(ScreeningTableTest, ScreeningFilesDefaultToTheCurrentDirectory) {
  const std::string unset = TableFoldersNamed(nullptr, nullptr).screening;
  EXPECT_ENDS(SSF().Init(14, 5, kFileWithDerivative, unset), ::testing::ExitedWithCode(300 % 256),
              "function \\./ssf1405\\.dat");
}

}  // namespace
}  // namespace ruvak
