// Files of the final ion positions: the coordinate list and the 3-D histogram.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/vector.h"
#include "report/result_files.h"
#include "report/result_files_test_support.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

// Five ions spanning x 0..100, y -25..25, z -10..40, so that the cells are 2 x 1 x 1 A;
// one ion has come back out through the surface.
void FillIons(IonList& ions) {
  ions.Ions.DeleteAll();
  AddIon(ions, 10.0, -25.0, 3.0, 1.0, 20.0);    // cell (5, 0, 13)
  AddIon(ions, 21.0, 25.0, -10.0, 0.5, 30.0);   // (10, 49, 0): y at the upper bound
  AddIon(ions, 100.0, 0.0, 40.0, 0.25, 110.0);  // (49, 25, 49): x and z at the upper bound
  AddIon(ions, -2.0, 1.0, 1.0, 0.25, 5.0);      // in front of the surface
  AddIon(ions, 50.0, 10.5, 0.0, 1.0, 60.0);     // (25, 35, 10)
}

double Cell(const IonList& ions, int i, int j, int k) {
  return ions.Grid[(static_cast<size_t>(i) * kGrid3D + j) * kGrid3D + k];
}

// Concentrations times cell volume (cm^3): the real ions in the grid.
double IonsInGrid(const std::vector<double>& cells, double volumeA3) {
  double sum = 0.0;
  for (double c : cells) sum += c * volumeA3 * 1e-24;
  return sum;
}

struct Binary3D {
  int32_t sizes[3];
  double bounds[6];
  std::vector<double> cells;
};

Binary3D ReadBinary3D(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  Binary3D file{};
  EXPECT_EQ(bytes.size(), 3 * 4 + 6 * 8 + 125000u * 8);
  if (bytes.size() != 3 * 4 + 6 * 8 + 125000u * 8) return file;
  std::memcpy(file.sizes, bytes.data(), 12);
  std::memcpy(file.bounds, bytes.data() + 12, 48);
  file.cells.resize(125000);
  std::memcpy(file.cells.data(), bytes.data() + 60, 125000 * 8);
  return file;
}

TEST(IonCoordinates, MatchGolden) {
  IonList ions;
  FillIons(ions);
  TempDir dir;
  SaveIonCoordinates(dir.path(), ions, 3, 1e14);
  ExpectGolden("ion_coordinates", ReadWholeFile(dir.File("Ion.03.coordinates.dat")));
  SaveIonCoordinates("/nonexistent-ruvak-dir", ions, 3, 1e14);  // skipped silently
}

TEST(Histo3D, CellsBoundsAndTotalWeight) {
  IonList ions;
  FillIons(ions);
  TempDir dir;
  // Dose 1e14 at/cm^2 over 100 A^2 is one real ion in all.
  SaveHisto3D(dir.path(), ions, 1, 1e14, 100.0, false);
  const double volume = 2.0 * 1.0 * 1.0;
  const double total = 3.0;
  double perWeight = 1.0 / total / (volume * 1e-24);  // at/cm^3 per unit weight
  EXPECT_NEAR(Cell(ions, 5, 0, 13), 1.0 * perWeight, 1e-9 * perWeight);
  EXPECT_NEAR(Cell(ions, 10, 49, 0), 0.5 * perWeight, 1e-9 * perWeight);
  EXPECT_NEAR(Cell(ions, 49, 25, 49), 0.25 * perWeight, 1e-9 * perWeight);
  EXPECT_NEAR(Cell(ions, 25, 35, 10), 1.0 * perWeight, 1e-9 * perWeight);
  // Everything but the ion in front of the surface is in the grid.
  EXPECT_NEAR(IonsInGrid(ions.Grid, volume), 2.75 / total, 1e-12);

  Binary3D file = ReadBinary3D(dir.File("Ion.01.histo3D.bin"));
  EXPECT_EQ(file.sizes[0], 50);
  EXPECT_EQ(file.sizes[1], 50);
  EXPECT_EQ(file.sizes[2], 50);
  const double bounds[6] = {0.0, 100.0, -25.0, 25.0, -10.0, 40.0};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(file.bounds[n], bounds[n]) << n;
  EXPECT_EQ(file.cells, ions.Grid);
  EXPECT_FALSE(std::ifstream(dir.File("Ion.01.histo3D.dat")).good());  // text only with ASCII
}

TEST(Histo3D, StoredCoordinatesAreBinnedAsTheyAre) {
  // The records are already in the target frame (the collection put them there): saving
  // bins them as they are and leaves them so, and a second save finds the same cells.
  IonList ions;
  FillIons(ions);
  TempDir dir;
  SaveHisto3D(dir.path(), ions, 1, 1e14, 100.0, false);
  std::vector<double> first = ions.Grid;
  IonList fresh;
  FillIons(fresh);
  SaveHisto3D(dir.path(), ions, 1, 1e14, 100.0, false);
  SaveHisto3D(dir.path(), fresh, 1, 1e14, 100.0, false);
  EXPECT_EQ(ions.Grid, first);
  EXPECT_EQ(fresh.Grid, first);
}

TEST(Histo3D, IonsInOnePlaneStayFinite) {
  // No lateral spread: the y and z extents are 0, every ion is in cell (i, 0, 0) and the
  // cells are taken 1 A thick along the flat axes.
  IonList ions;
  AddIon(ions, 10.0, 0.0, 0.0, 1.0, 12.0);
  AddIon(ions, 40.0, 0.0, 0.0, 1.0, 45.0);
  TempDir dir;
  SaveHisto3D(dir.path(), ions, 2, 1e14, 100.0, true);
  double volume = 40.0 / 50 * 1.0 * 1.0;
  for (double c : ions.Grid) ASSERT_TRUE(std::isfinite(c));
  EXPECT_GT(Cell(ions, 12, 0, 0), 0.0);
  EXPECT_GT(Cell(ions, 49, 0, 0), 0.0);
  EXPECT_NEAR(IonsInGrid(ions.Grid, volume), 1.0, 1e-12);
  std::string text = ReadWholeFile(dir.File("Ion.02.histo3D.dat"));
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
}

TEST(Histo3D, AllIonsInFrontLeaveAnEmptyFiniteGrid) {
  IonList ions;
  AddIon(ions, -1.0, 2.0, 3.0, 1.0, 4.0);
  TempDir dir;
  SaveHisto3D(dir.path(), ions, 2, 1e14, 100.0, false);
  for (double c : ions.Grid) ASSERT_EQ(c, 0.0);
}

TEST(Histo3D, TextFileHeaderAndCells) {
  IonList ions;
  FillIons(ions);
  TempDir dir;
  SaveHisto3D(dir.path(), ions, 1, 1e14, 100.0, true);
  std::string text = ReadWholeFile(dir.File("Ion.01.histo3D.dat"));
  // The header and the first row of 50 cells (i = 0, j = 0) with its blank line.
  size_t end = 0;
  for (int line = 0; line < 6 + 51; ++line) end = text.find('\n', end) + 1;
  ExpectGolden("ion_histo3d_head", text.substr(0, end));

  std::istringstream lines(text);
  int data = 0, blank = 0;
  double ionsInFile = 0.0;
  const double volume = 2.0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      ++blank;
      continue;
    }
    if (line[0] == '#') continue;
    std::istringstream fields(line);
    double x, y, z, c;
    ASSERT_TRUE(fields >> x >> y >> z >> c) << line;
    ionsInFile += c * volume * 1e-24;
    ++data;
  }
  EXPECT_EQ(data, 125000);
  EXPECT_EQ(blank, 2500 + 50);
  // Four significant digits per cell.
  EXPECT_NEAR(ionsInFile, 2.75 / 3.0, 1e-3);
  EXPECT_NE(text.find("# Real Ions outside = 8.33 %\n"), std::string::npos);
  // Cell (5, 0, 13) at its lower corner in nm, holding weight 1 of 3 in 2 A^3.
  EXPECT_NE(text.find("\n      1.00      -2.50       0.30     1.667e+23\n"), std::string::npos);
}

TEST(Histo3DDeathTest, NoWeightStops) {
  IonList ions;
  AddIon(ions, 1.0, 2.0, 3.0, 0.0, 4.0);
  TempDir dir;
  EXPECT_ENDS(SaveHisto3D(dir.path(), ions, 1, 1e14, 100.0, false),
              ::testing::ExitedWithCode(403 % 256), "^RealIons <=0\n$");
}

}  // namespace
}  // namespace ruvak
