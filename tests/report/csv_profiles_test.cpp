// CSV profiles: every table carries the dose it stands for (the integral of the
// concentration over depth), bounds bracket the concentration, joined pieces carry the sum
// of their doses, and the files are what their header row says.
#include "report/csv_profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "report/result_files.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr double kNmToCm = 1e-7;

// Dose in the table: sum of concentration times bin width.
double Integral(const ProfileTable& table) {
  double sum = 0.0;
  for (const ProfileRow& row : table.rows) sum += row.concentration * table.binWidthNm * kNmToCm;
  return sum;
}

// A histogram of `points` depths around `peak` Angstrom, one in ten backscattered, half of
// the rest with weight 1/2.
void FillHist(Hist& hist, double dose, double peak, int points, unsigned seed) {
  hist.Initialize(0, 1e10, dose);
  std::mt19937_64 generator(seed);
  std::normal_distribution<> depth(peak, peak / 4.0);
  for (int i = 0; i < points; ++i) {
    const double x = i % 10 == 0 ? -3.0 : std::fabs(depth(generator));
    hist.AddPoint(x, i % 2 == 0 ? 1.0 : 0.5, x);
  }
  hist.Recompute();
}

// Weight of the points at or below the surface, over all weight.
double WeightBelowSurface(const Hist& hist) {
  double below = 0.0;
  for (const Vector& point : hist.Points) below += point.x >= 0.0 ? point.y : 0.0;
  return below / hist.RealIons;
}

TEST(CsvProfilesTest, TablesCarryTheirDoseAndBoundsBracketTheConcentration) {
  struct Case {
    double binWidthNm;
    double expectedWidthNm;  // 0: the program's 100 bins over the deepest depth
  };
  const Case cases[] = {{0.0, 0.0}, {1.0, 1.0}, {0.3, 0.3}, {1e-9, 0.0}};
  Hist hist;
  FillHist(hist, 1e14, 400.0, 3000, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binWidthNm);
    const ProfileTable table = ProfileTableOf(hist, c.binWidthNm);
    const double dose = 1e14 * WeightBelowSurface(hist);
    if (c.binWidthNm <= 0.0) {
      // The program's bins: the deepest point sits in bin 100, which no file holds.
      EXPECT_EQ(table.rows.size(), 100u);
      EXPECT_DOUBLE_EQ(table.binWidthNm, hist.DepthMax / 100 * 0.1);
      const double c0 = ConcentrationScale(hist.Dose, hist.RealIons, hist.DepthMax);
      for (int k = 0; k < 100; ++k)
        EXPECT_DOUBLE_EQ(table.rows[k].concentration, c0 * hist.Profile[k]);
      EXPECT_NEAR(Integral(table), dose, 1e-3 * dose);
    } else {
      if (c.expectedWidthNm > 0.0) {
        EXPECT_DOUBLE_EQ(table.binWidthNm, c.expectedWidthNm);
      }
      EXPECT_LE(table.rows.size(), static_cast<size_t>(kMaxCsvBins));
      EXPECT_NEAR(Integral(table), dose, 1e-9 * dose);
      EXPECT_GE(table.rows.back().depthNm + table.binWidthNm / 2, hist.DepthMax * 0.1);
    }
    // Counted rather than asserted row by row: the narrowest width gives a million rows.
    long unordered = 0;
    for (const ProfileRow& row : table.rows) {
      const bool ordered = 0.0 <= row.lower && row.lower <= row.concentration &&
                           row.concentration <= row.upper &&
                           (row.concentration > 0.0 || row.upper == 0.0);
      if (!ordered) ++unordered;
    }
    EXPECT_EQ(unordered, 0);
  }
}

TEST(CsvProfilesTest, JoinedPiecesCarryTheSumOfTheirDoses) {
  struct Case {
    double binWidthNm;
    double peak1, peak2;  // Angstrom: pieces reaching different depths
  };
  const Case cases[] = {
      {0.0, 300.0, 300.0}, {0.0, 300.0, 700.0}, {0.0, 700.0, 300.0}, {0.5, 300.0, 700.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.binWidthNm << " " << c.peak1 << " " << c.peak2);
    Hist first, second;
    FillHist(first, 1e14, c.peak1, 2000, 2);
    FillHist(second, 4e14, c.peak2, 2000, 3);
    const ProfileTable a = ProfileTableOf(first, c.binWidthNm);
    const ProfileTable b = ProfileTableOf(second, c.binWidthNm);
    const ProfileTable joined = JoinProfileTables({a, b});
    EXPECT_DOUBLE_EQ(joined.binWidthNm, std::max(a.binWidthNm, b.binWidthNm));
    EXPECT_NEAR(Integral(joined), Integral(a) + Integral(b), 1e-9 * Integral(joined));
    EXPECT_GE(joined.binWidthNm * joined.rows.size(),
              std::max(a.binWidthNm * a.rows.size(), b.binWidthNm * b.rows.size()) * (1 - 1e-12));
    if (c.binWidthNm > 0.0) {
      // Equal bins: the errors of a bin add in quadrature.
      const size_t k = a.rows.size() / 2;
      const double ea = a.rows[k].upper - a.rows[k].concentration;
      const double eb = b.rows[k].upper - b.rows[k].concentration;
      EXPECT_NEAR(joined.rows[k].upper - joined.rows[k].concentration, std::hypot(ea, eb),
                  1e-9 * joined.rows[k].upper);
    }
  }
}

TEST(CsvProfilesTest, FilesHaveTheirHeaderRowAndOneLinePerBin) {
  testing::TempDir dir;
  Hist hist;
  FillHist(hist, 1e14, 300.0, 500, 4);
  const ProfileTable table = ProfileTableOf(hist, 0.0);
  const std::string path = dir.path() + "/" + ProfileCsvName(3, 1);
  EXPECT_EQ(ProfileCsvName(3, 1), "profile_03_01.csv");
  ASSERT_TRUE(WriteProfileCsv(path, table));
  std::istringstream in(testing::ReadWholeFile(path));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "depth_nm,concentration_cm-3,lower_cm-3,upper_cm-3");
  size_t rows = 0;
  while (std::getline(in, line)) {
    double depth, value, low, high;
    char c1, c2, c3;
    std::istringstream fields(line);
    ASSERT_TRUE(fields >> depth >> c1 >> value >> c2 >> low >> c3 >> high) << line;
    EXPECT_NEAR(depth, table.rows[rows].depthNm, 1e-7 * depth);
    ++rows;
  }
  EXPECT_EQ(rows, table.rows.size());

  DamageProfile damage;
  damage.accumulated.values[10] = 2.5e-3f;  // half the amorphization density
  const std::string damagePath = dir.path() + "/" + DamageCsvName(1);
  ASSERT_TRUE(WriteDamageCsv(damagePath, damage));
  std::istringstream damageText(testing::ReadWholeFile(damagePath));
  std::getline(damageText, line);
  EXPECT_EQ(line, "depth_nm,defects_cm-3,amorphization_percent");
  for (int k = 0; k <= 10; ++k) std::getline(damageText, line);
  double depth, defects, percent;
  char c1, c2;
  std::istringstream(line) >> depth >> c1 >> defects >> c2 >> percent;
  EXPECT_NEAR(depth, 0.105, 1e-9);  // centre of bin 10 of 0.1 Angstrom bins, nm
  EXPECT_NEAR(defects, 2.5e21, 1e15);
  EXPECT_NEAR(percent, 100.0 * 2.5e-3 / 4.99e-3, 1e-4);

  // A directory that cannot be created leaves the write failed, not half done.
  EXPECT_FALSE(WriteProfileCsv(path + "/below_a_file.csv", table));
}

}  // namespace
}  // namespace ruvak
