#include "target/exports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr double kGhiLimit = 0.1 + kTransportTolerance;

// The generated block of a diamond lattice of element 1, as the layer build exports it:
// Cartesian, before the reduction to the neighbourhood.
Crystal DiamondBlock(double a) {
  Crystal crystal(1.5, 2.7155, Vector(a, a, a), kGhiLimit, 0.5);
  crystal.MakeIt1(0, 0, 0, 6, 1, 1, 1.0);
  crystal.MakeIt1(0.25, 0.25, 0.25, 6, 1, 1, 1.0);
  crystal.SetLattice(a, a, a, 90, 90, 90);
  return crystal;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The frame of the default orientation keywords: rows (1,0,0), (0,1,0), (0,0,-1).
Rotation DefaultFrame() {
  return Rotation(Vector(1, 0, 0), Vector(0, 1, 0), 0, 0, 0);
}

class ExportsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

TEST_F(ExportsTest, SiliconBlockInTheLaboratoryFrame) {
  List<Atom> elements;
  elements.Add(Atom("Si", 28.086, 14, 490));
  Crystal crystal = DiamondBlock(5.431);
  const std::string path = dir.File("Layer_01.xyz");
  ShowToXMol(crystal, path, DefaultFrame(), elements);

  const std::string text = testing::ReadWholeFile(path);
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 1730u);
  EXPECT_EQ(lines[0], "1728");
  EXPECT_EQ(lines[1], "");
  size_t i = 2;
  for (const Site& site : crystal.Sites()) {
    const std::string& line = lines[i++];
    ASSERT_EQ(line.size(), 2u + 3 * 11) << line;  // symbol, then three blank + 10 columns
    ASSERT_EQ(line.substr(0, 3), "Si ");
    std::istringstream fields(line.substr(2));
    double x, y, z;
    fields >> x >> y >> z;
    // Six significant digits of each laboratory coordinate.
    EXPECT_NEAR(x, site.R.x, 5e-6 * std::max(1.0, std::fabs(site.R.x)));
    EXPECT_NEAR(y, site.R.y, 5e-6 * std::max(1.0, std::fabs(site.R.y)));
    EXPECT_NEAR(z, -site.R.z, 5e-6 * std::max(1.0, std::fabs(site.R.z)));
  }
  // The first site of the block sits at fractional (-3, -3, 3): a corner of the block.
  EXPECT_EQ(lines[2], "Si   -16.2930   -16.2930   -16.2930");
}

TEST_F(ExportsTest, NumberFormatAndOneLetterSymbols) {
  List<Atom> elements;
  elements.Add(Atom("C", 12.011, 6, 2230));
  const Rotation identity;
  // A primitive cell with the atom a quarter cell in: small, fractional and zero values.
  Crystal crystal(1.5, 2.7155, Vector(1, 1, 1), kGhiLimit, 0.5);
  crystal.MakeIt1(0, 0, 0, 1, 1, 1, 1.0);
  crystal.SetLattice(5.431, 1, 1, 90, 90, 90);
  const std::string path = dir.File("carbon.xyz");
  ShowToXMol(crystal, path, identity, elements);
  std::vector<std::string> lines = Lines(testing::ReadWholeFile(path));
  ASSERT_EQ(lines.size(), 218u);
  // Block order: i (third axis, reversed) outermost, then j, then k along x.
  EXPECT_EQ(lines[2], "C   -16.2930   -3.00000    3.00000");
  EXPECT_EQ(lines[3 + 2], "C    0.00000   -3.00000    3.00000");
  EXPECT_EQ(lines[4 + 2], "C    5.43100   -3.00000    3.00000");
  // An element number naming no element is written as the dummy atom X.
  List<Atom> none;
  ShowToXMol(crystal, path, identity, none);
  EXPECT_EQ(Lines(testing::ReadWholeFile(path))[2].substr(0, 2), "X ");
}

TEST_F(ExportsTest, LayerFilesOnlyWhenVerbose) {
  EXPECT_EQ(LayerExportName(1), "Layer_01.xyz");
  EXPECT_EQ(LayerExportName(12), "Layer_12.xyz");
  List<Atom> elements;
  elements.Add(Atom("Si", 28.086, 14, 490));
  Crystal crystal = DiamondBlock(5.431);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ExportLayer(crystal, 2, false, DefaultFrame(), elements);
  const bool quietWrote = !testing::ReadWholeFile("Layer_02.xyz").empty();
  ExportLayer(crystal, 3, true, DefaultFrame(), elements);
  const std::string written = testing::ReadWholeFile("Layer_03.xyz");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_FALSE(quietWrote);
  EXPECT_EQ(written.substr(0, 10), "1728\n\nSi  ");
  // The file is in the frame given: the corner site at (-3, -3, 3) cells has its third
  // coordinate mirrored.
  EXPECT_EQ(Lines(written)[2], "Si   -16.2930   -16.2930   -16.2930");
}

TEST_F(ExportsTest, UnwritableFileEndsTheRun) {
  Crystal crystal = DiamondBlock(5.431);
  const std::string path = dir.File("missing/Layer_01.xyz");
  const List<Atom> elements;
  EXPECT_ENDS(ShowToXMol(crystal, path, Rotation(), elements), ::testing::ExitedWithCode(301 % 256),
              "^# Error: Crystal::ShowToXMol, Can not open the file " + path + "\n$");
}

}  // namespace
}  // namespace ruvak
