#include "target/edt3d.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/table_files.h"
#include "support/test_support.h"
#include "target/crystal.h"

namespace ruvak {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class DensityTableTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path() + "/"; }
  testing::TempDir dir_;
};

// A positive linear density: trilinear interpolation reproduces it exactly, so any error
// in the grid geometry (origin, spacing, axis order) shows up.
double Linear(double x, double y, double z) {
  return 3.0 + 0.25 * x - 0.125 * y + 0.0625 * z;
}

EDT LinearTable(double lx, double ly, double lz, int nx, int ny, int nz) {
  EDT table;
  table.Allocate(lx, ly, lz, nx, ny, nz);
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      for (int k = 0; k < nz; ++k) {
        table.SetValue(i, j, k,
                       Linear(-lx / 2 + i * lx / nx, -ly / 2 + j * ly / ny, -lz / 2 + k * lz / nz));
      }
    }
  }
  return table;
}

void ExpectSameGrid(const EDT& a, const EDT& b) {
  ASSERT_EQ(a.Nx(), b.Nx());
  ASSERT_EQ(a.Ny(), b.Ny());
  ASSERT_EQ(a.Nz(), b.Nz());
  EXPECT_EQ(a.Lx(), b.Lx());
  EXPECT_EQ(a.Ly(), b.Ly());
  EXPECT_EQ(a.Lz(), b.Lz());
  for (long n = 0; n < a.Bytes() / 8; ++n) ASSERT_EQ(a.Data()[n], b.Data()[n]) << n;
}

TEST_F(DensityTableTest, AllocateSetsSizesStridesAndRowMajorOrder) {
  EDT table;
  EXPECT_FALSE(table.Loaded());
  table.Allocate(4.0, 5.0, 6.0, 4, 5, 6);
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(table.Bytes(), 4 * 5 * 6 * 8);
  EXPECT_EQ(table.StrideX(), 30);
  EXPECT_EQ(table.StrideY(), 6);
  table.SetValue(2, 3, 4, 7.5);
  EXPECT_EQ(table.Data()[2 * 30 + 3 * 6 + 4], 7.5);
  // Copies are handles on one grid: a layer's crystal copies share their table.
  const EDT copy = table;
  EXPECT_EQ(copy.Data(), table.Data());
}

TEST_F(DensityTableTest, BinaryFormHasTheTextHeaderAndRoundTrips) {
  const EDT table = LinearTable(5.431, 5.0, 4.0, 6, 5, 4);
  const std::string path = Dir() + "EDT_Test";
  CaptureStderr();
  table.SaveBinTable3D(path);
  EXPECT_EQ(GetCapturedStderr(), "# Binary 3D density table written (" + path + ".lit)\n");

  const std::string file = testing::ReadWholeFile(path + ".lit");
  ASSERT_EQ(file.size(), 301u + 6 * 5 * 4 * 8);
  const std::string text = " EDT File ( " + path +
                           ".lit ) \n  LADO (A)   N_POINTS\n 5.431000 6\n 5.000000 5\n 4.000000 4 ";
  EXPECT_EQ(file.substr(0, text.size()), text);
  EXPECT_EQ(file[text.size()], '\0');
  EXPECT_EQ(file.substr(text.size() + 1, 300 - text.size() - 1),
            std::string(300 - text.size() - 1, ' '));
  EXPECT_EQ(file[300], '\n');
  double first = 0.0;
  std::memcpy(&first, file.data() + 301, sizeof first);
  EXPECT_EQ(first, table.Value(0, 0, 0));

  EDT back;
  CaptureStderr();
  EXPECT_EQ(back.ReadTable3D(Dir(), "EDT_Test", true), 0);
  EXPECT_EQ(GetCapturedStderr(), "# 3D binary density table read\n#\t(" + path + ".lit) 960/960\n");
  ExpectSameGrid(back, table);
}

TEST_F(DensityTableTest, TextFormIsConvertedThenTheBinaryFormIsPreferred) {
  const EDT table = LinearTable(3.0, 4.0, 5.0, 3, 4, 5);
  table.SaveASCIITable3D(Dir() + "EDT_Text");
  EDT first;
  CaptureStderr();
  EXPECT_EQ(first.ReadTable3D(Dir(), "EDT_Text", true), 0);
  EXPECT_EQ(GetCapturedStderr(), "# 3D ASCII density table read\n\t(" + Dir() +
                                     "EDT_Text)\n# Binary 3D density table written (" + Dir() +
                                     "EDT_Text.lit)\n");
  ExpectSameGrid(first, table);
  ASSERT_GT(FileSize(Dir() + "EDT_Text.lit"), 0);

  // A newer text file with other values does not win over the binary form.
  LinearTable(3.0, 4.0, 5.0, 2, 2, 2).SaveASCIITable3D(Dir() + "EDT_Text");
  EDT second;
  CaptureStderr();
  EXPECT_EQ(second.ReadTable3D(Dir(), "EDT_Text", true), 0);
  EXPECT_NE(GetCapturedStderr().find("# 3D binary density table read"), std::string::npos);
  ExpectSameGrid(second, table);

  // Without convert no binary form is written.
  table.SaveASCIITable3D(Dir() + "EDT_Plain");
  CaptureStderr();
  EXPECT_EQ(EDT().ReadTable3D(Dir(), "EDT_Plain", false), 0);
  GetCapturedStderr();
  EXPECT_EQ(FileSize(Dir() + "EDT_Plain.lit"), -1);
}

TEST_F(DensityTableTest, TextWordsThatAreNoNumbersCountAsZero) {
  testing::WriteWholeFile(Dir() + "EDT_Words",
                          "title\nsecond title\n2.0 2\n2.0 2\n2.0 2 rest of the line ignored\n"
                          "1 2 x 4\n5e0 six 7.5 8\n");
  EDT table;
  CaptureStderr();
  ASSERT_EQ(table.ReadTable3D(Dir(), "EDT_Words", false), 0);
  GetCapturedStderr();
  const double expected[8] = {1, 2, 0, 4, 5, 0, 7.5, 8};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(table.Data()[n], expected[n]) << n;
}

TEST_F(DensityTableTest, MissingTableIsReportedAndLeftToTheCaller) {
  EDT table;
  CaptureStderr();
  EXPECT_EQ(table.ReadTable3D(Dir(), "EDT_None", true), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "# Error: EDT::ReadTable3D, File not found: " + Dir() + "EDT_None\n");
  EXPECT_FALSE(table.Loaded());
}

TEST_F(DensityTableTest, DamagedBinaryFormIsPassedOver) {
  const EDT table = LinearTable(3.0, 3.0, 3.0, 3, 3, 3);
  table.SaveBinTable3D(Dir() + "EDT_Cut");
  const std::string whole = testing::ReadWholeFile(Dir() + "EDT_Cut.lit");
  testing::WriteWholeFile(Dir() + "EDT_Cut.lit", whole.substr(0, whole.size() - 8));
  CaptureStderr();
  EXPECT_EQ(EDT().ReadTable3D(Dir(), "EDT_Cut", true), 1);
  EXPECT_NE(GetCapturedStderr().find("# Damaged table file " + Dir() + "EDT_Cut.lit"),
            std::string::npos);
  // With the text form beside it, the text form is read and the binary form rewritten.
  table.SaveASCIITable3D(Dir() + "EDT_Cut");
  EDT back;
  CaptureStderr();
  EXPECT_EQ(back.ReadTable3D(Dir(), "EDT_Cut", true), 0);
  GetCapturedStderr();
  ExpectSameGrid(back, table);
  EXPECT_EQ(testing::ReadWholeFile(Dir() + "EDT_Cut.lit"), whole);
}

// Damage that keeps the size (a disk block overwritten in place): the checksum tells,
// whether the byte lies in the header or among the values, and the grid is not used.
TEST_F(DensityTableTest, DamageOfTheSameSizeIsFoundByTheChecksum) {
  const EDT table = LinearTable(3.0, 3.0, 3.0, 3, 3, 3);
  CaptureStderr();
  table.SaveBinTable3D(Dir() + "EDT_Flip");
  GetCapturedStderr();
  const std::string whole = testing::ReadWholeFile(Dir() + "EDT_Flip.lit");
  for (size_t at : {size_t{5}, size_t{301 + 8 * 13 + 3}, whole.size() - 1}) {
    std::string damaged = whole;
    damaged[at] ^= 0x10;
    testing::WriteWholeFile(Dir() + "EDT_Flip.lit", damaged);
    EDT back;
    CaptureStderr();
    EXPECT_EQ(back.ReadTable3D(Dir(), "EDT_Flip", false), 1) << at;
    const std::string said = GetCapturedStderr();
    EXPECT_NE(said.find("# Damaged table file " + Dir() + "EDT_Flip.lit (checksum does not match)"),
              std::string::npos)
        << at << said;
    EXPECT_EQ(said.find("density table read"), std::string::npos) << at << said;
  }
  testing::WriteWholeFile(Dir() + "EDT_Flip.lit", whole);
  EDT back;
  CaptureStderr();
  EXPECT_EQ(back.ReadTable3D(Dir(), "EDT_Flip", false), 0);
  GetCapturedStderr();
  ExpectSameGrid(back, table);
}

TEST_F(DensityTableTest, AVeryLongPathStillGivesA301ByteHeader) {
  const std::string deep = Dir() + std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  ASSERT_TRUE(MakeDirectories(deep));
  const EDT table = LinearTable(3.0, 3.0, 3.0, 2, 2, 2);
  CaptureStderr();
  table.SaveBinTable3D(deep + "EDT_Long");
  GetCapturedStderr();
  const std::string file = testing::ReadWholeFile(deep + "EDT_Long.lit");
  ASSERT_EQ(file.size(), 301u + 64);
  EXPECT_EQ(file[300], '\n');
  EDT back;
  CaptureStderr();
  EXPECT_EQ(back.ReadTable3D(deep, "EDT_Long", false), 0);
  GetCapturedStderr();
  ExpectSameGrid(back, table);
}

using DensityTableDeathTest = DensityTableTest;

TEST_F(DensityTableDeathTest, UnwritableBinaryFormStopsWithStatus301) {
  const EDT table = LinearTable(3.0, 3.0, 3.0, 2, 2, 2);
  EXPECT_ENDS(table.SaveBinTable3D("/dev/null/EDT_Nowhere"), ::testing::ExitedWithCode(301 % 256),
              "# Error: EDT::SaveBinTable3D, File not found: /dev/null/EDT_Nowhere\n");
}

TEST_F(DensityTableDeathTest, TextFormWithTooFewValuesStopsWithStatus300) {
  testing::WriteWholeFile(Dir() + "EDT_Short", "a\nb\n2 2\n2 2\n2 2\n1 2 3\n");
  EXPECT_ENDS(EDT().ReadTable3D(Dir(), "EDT_Short", false), ::testing::ExitedWithCode(300 % 256),
              "# Error: EDT::ReadTable3D, .*3 of 8 values.*EDT_Short");
}

// ---- DensityAt ----

TEST(DensityAt, ReproducesALinearDensityInsideTheGrid) {
  const EDT table = LinearTable(5.0, 6.0, 7.0, 10, 12, 14);
  // Points inside the span of the grid points (the last cell on each axis is extended).
  const double points[][3] = {{0, 0, 0},        {-2.5, -3, -3.5},   {1.234, -2.1, 0.77},
                              {-2.4, 2.4, 2.9}, {1.99, 2.49, 2.99}, {0.25, 0.3, 0.35}};
  for (const auto& p : points) {
    EXPECT_NEAR(table.DensityAt(p[0], p[1], p[2]), Linear(p[0], p[1], p[2]), 1e-12)
        << p[0] << " " << p[1] << " " << p[2];
  }
  // On a grid point the grid value itself.
  EXPECT_DOUBLE_EQ(table.DensityAt(-2.5 + 3 * 0.5, -3 + 7 * 0.5, -3.5 + 13 * 0.5),
                   table.Value(3, 7, 13));
}

TEST(DensityAt, RepeatsWithTheCell) {
  const EDT table = LinearTable(5.431, 5.431, 5.431, 16, 16, 16);
  const double a = 5.431;
  const double points[][3] = {{0.1, 0.2, 0.3}, {-2.0, 1.7, 2.6}, {2.7, -2.7, 0.0}};
  for (const auto& p : points) {
    const double here = table.DensityAt(p[0], p[1], p[2]);
    for (int shift : {-3, -1, 1, 2, 7}) {
      EXPECT_NEAR(table.DensityAt(p[0] + shift * a, p[1], p[2]), here, 1e-12 * here);
      EXPECT_NEAR(table.DensityAt(p[0], p[1] + shift * a, p[2]), here, 1e-12 * here);
      EXPECT_NEAR(table.DensityAt(p[0], p[1], p[2] + shift * a), here, 1e-12 * here);
      EXPECT_NEAR(table.DensityAt(p[0] + shift * a, p[1] - shift * a, p[2] + 2 * shift * a), here,
                  1e-12 * here);
    }
  }
}

TEST(DensityAt, ABatchGivesTheSameValuesAsSingleLookups) {
  EDT table = LinearTable(5.431, 5.431, 5.431, 16, 16, 16);
  table.SetValue(3, 4, 5, 0.0);  // an empty corner in the batch's way
  Vector points[EDT::kMaxBatchPoints];
  for (int n = 0; n < EDT::kMaxBatchPoints; ++n) {
    // A path across several cells, periods and the empty corner.
    points[n] = Vector(-9.0 + 0.37 * n, -3.1 + 0.11 * n, 2.0 - 0.23 * n);
  }
  double batch[EDT::kMaxBatchPoints];
  table.DensitiesAt(points, EDT::kMaxBatchPoints, batch);
  for (int n = 0; n < EDT::kMaxBatchPoints; ++n) {
    EXPECT_EQ(batch[n], table.DensityAt(points[n])) << n;
  }
}

// The batch locates its points on the three axes at once where the processor allows; it
// must land in the same cells with the same fractions as the axes taken one by one, at
// period boundaries, on grid points, far out, and for coordinates that are not numbers.
TEST(DensityAt, BothWaysOfLocatingABatchGiveTheSameBits) {
  EDT table = LinearTable(5.431, 6.1, 4.7, 16, 13, 11);
  table.SetValue(3, 4, 5, 0.0);
  // Edges of powers of two, where a point can lie at an exact negative multiple of the edge.
  const EDT binary = LinearTable(4.0, 2.0, 8.0, 8, 4, 16);
  const double a = 5.431;
  std::vector<Vector> special = {
      {-6.0, -3.0, -12.0},           {-2.0 - 8.0, -1.0 - 2.0, 4.0 - 16.0},
      {-a / 2, -3.05, -2.35},        {a / 2, 3.05, 2.35},
      {-3 * a, -6.1 * 2, -4.7 * 5},  {-a / 2 - 1e-13, 0.0, 0.0},
      {a * 1e6 + 0.3, -7.7e8, 1e16}, {-1e17, 2.5e15, -0.0},
      {0.0, -3.05 + 6.1 / 13, 0.0},  {a / 2 - a / 16, 3.05 - 6.1 / 13, 2.35 - 4.7 / 11},
      {std::nan(""), 0.1, 0.2},      {0.1, std::numeric_limits<double>::infinity(), 0.2}};
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<Vector> points = special;
  for (int n = 0; n < 300; ++n) {
    const double reach = std::pow(10.0, 1 + n % 6);
    points.emplace_back(uniform(random) * reach, uniform(random) * reach, uniform(random) * reach);
  }
  const bool vector = EDT::HaveVectorDensities();
  if (!vector) GTEST_SKIP() << "the processor has no AVX2: only one way to compare";
  for (size_t from = 0; from < points.size(); from += EDT::kMaxBatchPoints) {
    const int count =
        static_cast<int>(std::min<size_t>(EDT::kMaxBatchPoints, points.size() - from));
    double byAxis[EDT::kMaxBatchPoints], together[EDT::kMaxBatchPoints];
    for (const EDT* grid : {static_cast<const EDT*>(&table), &binary}) {
      grid->DensitiesAtWith(points.data() + from, count, byAxis, false);
      grid->DensitiesAtWith(points.data() + from, count, together, true);
      for (int n = 0; n < count; ++n) {
        EXPECT_EQ(std::memcmp(&byAxis[n], &together[n], sizeof(double)), 0)
            << points[from + n] << ": " << byAxis[n] << " " << together[n];
      }
    }
  }
}

TEST(DensityAt, EmptyCornersTakeTheDensestCornerAndTheResultIsNeverZero) {
  EDT table;
  table.Allocate(8.0, 8.0, 8.0, 8, 8, 8);  // grid points at -4, -3, ... 3
  table.SetValue(5, 5, 5, 2.0);            // at (1, 1, 1)
  // Every cell touching the one dense point sees 2.0 at all corners.
  for (double x : {0.2, 0.5, 1.0, 1.7}) {
    EXPECT_DOUBLE_EQ(table.DensityAt(x, 0.6, 1.3), 2.0) << x;
  }
  // Far from it every corner is empty: the floor, not zero.
  EXPECT_EQ(table.DensityAt(-3.0, -2.5, -2.2), kDensityFloor);
  // A cell whose corners are all empty or negative: the floor again.
  table.SetValue(5, 5, 5, -1.0);
  EXPECT_EQ(table.DensityAt(1.0, 1.0, 1.0), kDensityFloor);
}

// A grid with no empty point skips the densest-corner treatment; a grid read from a file
// or changed afterwards must still get it wherever a point is empty.
TEST_F(DensityTableTest, EmptyPointsAreTreatedInReadTablesAndAfterChanges) {
  EDT sparse;
  sparse.Allocate(8.0, 8.0, 8.0, 8, 8, 8);
  sparse.SetValue(5, 5, 5, 2.0);
  CaptureStderr();
  sparse.SaveBinTable3D(Dir() + "EDT_Sparse");
  EDT read;
  EXPECT_EQ(read.ReadTable3D(Dir(), "EDT_Sparse", false), 0);
  GetCapturedStderr();
  EXPECT_DOUBLE_EQ(read.DensityAt(0.2, 0.6, 1.3), 2.0);

  EDT full = LinearTable(8.0, 8.0, 8.0, 8, 8, 8);
  full.NoteEmptyPoints();
  const double before = full.DensityAt(0.5, 0.5, 0.5);
  EXPECT_NEAR(before, Linear(0.5, 0.5, 0.5), 1e-12);
  // Emptying one corner of that cell: the densest corner stands in for it.
  full.SetValue(4, 4, 4, 0.0);
  double corners[8];
  int c = 0;
  for (int i : {4, 5}) {
    for (int j : {4, 5}) {
      for (int k : {4, 5}) corners[c++] = full.Value(i, j, k);
    }
  }
  const double densest = *std::max_element(corners, corners + 8);
  EXPECT_GT(full.DensityAt(0.5, 0.5, 0.5), before);
  EXPECT_NEAR(full.DensityAt(0.0, 0.0, 0.0), densest, 1e-12);
}

TEST(DensityAt, ANegativeExtrapolationIsRaisedToTheFloor) {
  // Along x the grid holds 1, 1, 5, 1 (points at -2, -1, 0, 1); the last cell, extended
  // towards +2, falls from 5 through 1 to below zero.
  EDT table;
  table.Allocate(4.0, 4.0, 4.0, 4, 4, 4);
  const double along_x[4] = {1.0, 1.0, 5.0, 1.0};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) table.SetValue(i, j, k, along_x[i]);
    }
  }
  EXPECT_NEAR(table.DensityAt(0.5, 0.0, 0.0), 3.0, 1e-12);
  EXPECT_NEAR(table.DensityAt(1.2, 0.0, 0.0), 0.2, 1e-12);
  EXPECT_EQ(table.DensityAt(1.9, 0.0, 0.0), kDensityFloor);
}

TEST(DensityAt, TheUpperEdgeExtendsTheLastCellInsteadOfWrapping) {
  // Density rising along x: near +L/2 (just below the period) the last cell, from points
  // N-2 and N-1, is extended with a fraction up to 2.
  const EDT table = LinearTable(4.0, 4.0, 4.0, 4, 4, 4);  // points at -2, -1, 0, 1
  EXPECT_NEAR(table.DensityAt(1.5, 0, 0), Linear(1.5, 0, 0), 1e-12);
  EXPECT_NEAR(table.DensityAt(1.999, 0, 0), Linear(1.999, 0, 0), 1e-12);
  // -L/2 - L folds onto +L/2 itself (fraction 2), not onto the first grid point.
  EXPECT_NEAR(table.DensityAt(-6.0, 0, 0), Linear(2.0, 0, 0), 1e-12);
  EXPECT_NEAR(table.DensityAt(-2.0, 0, 0), Linear(-2.0, 0, 0), 1e-12);
}

// ---- Isolated-atom superposition ----

// An exponential atom of `electrons` electrons and decay length b (Angstrom), written as a
// radial table the way the atom program writes them.
double ExponentialAtom(double electrons, double b, double r) {
  return electrons / (8.0 * kPi * b * b * b) * std::exp(-r / b);
}
void WriteExponentialAtom(const std::string& path, double electrons, double b) {
  std::ostringstream text;
  text.precision(17);
  for (double r = 1e-5; r < 12.0; r *= 1.01) {
    text << r << ' ' << ExponentialAtom(electrons, b, r) << '\n';
  }
  // With its checksum file, as ruvak-atom writes a radial density.
  const std::string written = text.str();
  ASSERT_TRUE(WriteCacheFile(path, [&](std::FILE* file) {
    return std::fwrite(written.data(), 1, written.size(), file) == written.size();
  }));
}

double CellIntegral(const EDT& table) {
  double sum = 0.0;
  for (long n = 0; n < table.Bytes() / 8; ++n) sum += table.Data()[n];
  return sum * table.Lx() * table.Ly() * table.Lz() / (table.Nx() * table.Ny() * table.Nz());
}

TEST_F(DensityTableTest, SuperpositionOfOneMixedSiteWeighsBothAtomsAndReportsProgress) {
  WriteExponentialAtom(Dir() + "N05.den", 5.0, 0.25);
  WriteExponentialAtom(Dir() + "N14.den", 14.0, 0.35);
  RadialSlots slots;
  CaptureStderr();
  slots[2].ReadTable(Dir(), "N05.den");
  slots[3].ReadTable(Dir(), "N14.den");
  GetCapturedStderr();
  List<Site> sites;
  Site site(2, 0, NullVector, 3, 0.25);  // 25 % boron, 75 % silicon
  sites.Add(site);
  EDT table;
  CaptureStderr();
  CreateIADS(table, sites, Vector(5.431, 5.431, 5.431), Dir(), "EDT_BSi", slots);
  const std::string messages = GetCapturedStderr();

  EXPECT_EQ(table.Nx(), 112);
  EXPECT_EQ(table.Ny(), 112);
  EXPECT_EQ(table.Nz(), 112);
  EXPECT_EQ(table.Lx(), 5.431);
  // Grid point (i, j, k) sits at -a/2 + i a/112 from the site.
  const double h = 5.431 / 112;
  struct Point {
    int i, j, k;
  };
  for (const Point& p : {Point{56, 56, 57}, Point{60, 50, 57}, Point{0, 0, 0}, Point{100, 3, 70}}) {
    const double r = Vector(-2.7155 + p.i * h, -2.7155 + p.j * h, -2.7155 + p.k * h).Norm();
    const double expected =
        0.25 * ExponentialAtom(5.0, 0.25, r) + 0.75 * ExponentialAtom(14.0, 0.35, r);
    EXPECT_NEAR(table.Value(p.i, p.j, p.k), expected, 1e-9 * expected) << p.i << p.j << p.k;
  }
  // The one atom holds 0.25 * 5 + 0.75 * 14 electrons, nearly all of them inside its cell.
  EXPECT_NEAR(CellIntegral(table), 11.75, 0.02 * 11.75);

  // Captured, standard error is no terminal: no countdown of the planes with backspaces,
  // only the time and the binary table.
  const std::string& rest = messages;
  EXPECT_THAT(rest,
              ::testing::MatchesRegex(
                  "# [0-9]+ seconds\n# Binary 3D density table written \\(.*EDT_BSi\\.lit\\)\n"));
  EXPECT_EQ(FileSize(Dir() + "EDT_BSi.lit"), 301 + 112L * 112 * 112 * 8);
}

// The silicon radial table of the atom program: from the source tree when it is there,
// otherwise made with ruvak-atom into `dir`. Empty when neither works.
std::string SiliconRadialTableDirectory(const std::string& dir) {
  const std::string source = testing::SourceDir() + "/Tables/";
  if (FileSize(source + "N14.den") > 0) return source;
  const std::string binary = testing::RuvakBinary();
  const std::string atom = binary.substr(0, binary.find_last_of('/') + 1) + "ruvak-atom";
  if (FileSize(atom) <= 0) return "";
  const testing::RunResult run = testing::RunProgram(atom, {"14"}, dir, {"EDTDIR=" + dir});
  return run.status == 0 && FileSize(dir + "N14.den") > 0 ? dir : "";
}

TEST_F(DensityTableTest, SiliconCellHoldsTheElectronsOfItsEightAtoms) {
  const std::string radial = SiliconRadialTableDirectory(Dir());
  if (radial.empty()) GTEST_SKIP() << "no N14.den and no ruvak-atom to make it";
  RadialSlots slots;
  CaptureStderr();
  slots[1].ReadTable(radial, "N14.den");
  GetCapturedStderr();

  const double a = 5.431;
  const Vector cell(a, a, a);
  Crystal silicon(1.5, 2.7155, cell, 0.1, 0.5);
  silicon.MakeIt1(0.0, 0.0, 0.0, FACE_CENTERED, 1, 1, 1.0);
  silicon.MakeIt1(0.25, 0.25, 0.25, FACE_CENTERED, 1, 1, 1.0);
  silicon.SetLattice(a, a, a, 90.0, 90.0, 90.0);
  silicon.MakeNeighbors(0.0, 0.0, 0.0);
  silicon.MakeNeighbors(0.25, 0.25, 0.25);
  silicon.SetParameters(1.5, 2.7155, cell, 0.1, 0.5);
  CaptureStderr();
  CreateIADS(silicon.DensityTable(), silicon, Dir(), "EDT_Si", slots);
  GetCapturedStderr();

  // Eight atoms of 14 electrons per cell. The grid (0.048 A) resolves the 1s shell only
  // roughly, and the neighbourhood omits the far tails, hence the 10 % allowance.
  const double electrons = CellIntegral(silicon.DensityTable());
  std::cout << "silicon cell: " << electrons << " electrons on the 112^3 grid (expected 112)\n";
  RecordProperty("SiliconCellElectrons", std::to_string(electrons));
  EXPECT_NEAR(electrons, 112.0, 11.2);
  // The table read back from its binary form is the one built.
  EDT back;
  CaptureStderr();
  ASSERT_EQ(back.ReadTable3D(Dir(), "EDT_Si", true), 0);
  GetCapturedStderr();
  ExpectSameGrid(back, silicon.DensityTable());
}

}  // namespace
}  // namespace ruvak
