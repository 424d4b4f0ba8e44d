#include "target/edt1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/table_files.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

// A radial table directory of its own for each test.
class RadialTableTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.path() + "/"; }
  // With its checksum file, as ruvak-atom writes a radial table.
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteCacheFile(dir_.File(name), [&](std::FILE* file) {
      return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    }));
  }
  testing::TempDir dir_;
};

// rho(r) = A exp(-r / b): the logarithmic interpolation is exact for it, inside the table
// and on the extended end intervals.
constexpr double kA = 50.0;
constexpr double kB = 0.3;
double Exponential(double r) {
  return kA * std::exp(-r / kB);
}

std::string ExponentialTable(int pairs, double step) {
  std::ostringstream text;
  // Seventeen significant digits bring a double back unchanged from text; fewer would swamp the
  // 1e-12 tolerances.
  text.precision(17);
  for (int i = 0; i < pairs; ++i) {
    const double r = 0.01 + i * step;
    // Three pairs share a line, so reading has to go by pairs rather than by lines.
    text << r << ' ' << Exponential(r) << (i % 3 == 2 ? "\n" : "   ");
  }
  return text.str();
}

TEST_F(RadialTableTest, LogarithmicInterpolationIsExactForAnExponentialAtom) {
  Write("N07.den", ExponentialTable(40, 0.1));
  EDT1D slot;
  ::testing::internal::CaptureStderr();
  slot.ReadTable(Folder(), "N07.den");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "(" + dir_.path() + "/N07.den) ND = 39\n");
  ASSERT_EQ(slot.N(), 39);
  // Inside, between nodes, below the second radius and beyond the last one.
  for (double s : {0.013, 0.05, 0.11, 0.5, 1.234, 3.9, 3.91, 5.0}) {
    EXPECT_NEAR(slot.Density(s) / Exponential(s), 1.0, 1e-12) << "s = " << s;
  }
  // On every node the tabulated value comes back.
  for (int k = 1; k <= slot.N(); ++k) {
    EXPECT_NEAR(slot.Density(slot.Radius(k)), std::exp(slot.LogDensity(k)),
                1e-12 * std::exp(slot.LogDensity(k)));
  }
  EXPECT_EQ(slot.Density(0.0), 0.0);
  EXPECT_EQ(slot.Density(-1.0), 0.0);
}

TEST_F(RadialTableTest, LogarithmicRadialGridsAreFollowedEverywhere) {
  // Radii spaced as the atom solver spaces them (geometric), densely near the nucleus.
  std::ostringstream text;
  text.precision(17);
  for (double r = 1e-4; r < 6.0; r *= 1.013) text << r << ' ' << Exponential(r) << '\n';
  Write("N14.den", text.str());
  EDT1D slot;
  ::testing::internal::CaptureStderr();
  slot.ReadTable(Folder(), "N14.den");
  ::testing::internal::GetCapturedStderr();
  for (int n = 1; n <= 20000; ++n) {
    const double s = n * 3.7e-4;
    ASSERT_NEAR(slot.Density(s) / Exponential(s), 1.0, 1e-11) << "s = " << s;
  }
}

TEST_F(RadialTableTest, ReadingStopsAtTheFirstPairThatIsNoDensitySample) {
  struct Case {
    const char* what;
    std::string text;
    int expected_n;
  };
  const Case cases[] = {
      {"negative radius as fourth pair", "0 1\n0.1 0.5\n0.2 0.25\n-0.3 0.1\n0.4 0.05\n", 2},
      {"zero density", "0 1 0.1 0.5 0.2 0.25 0.3 0.1 0.4 0 0.5 0.01", 3},
      {"negative density", "0 1 0.1 0.5 0.2 0.25 0.3 -1", 2},
      {"text that is no number", "0 1 0.1 0.5 0.2 0.25 0.3 0.1 end of table 0.5 0.01", 3},
      {"radius that does not increase", "0 1 0.1 0.5 0.2 0.25 0.2 0.2 0.3 0.1", 2},
      {"end of file inside a pair", "0 1 0.1 0.5 0.2 0.25 0.3", 2},
  };
  for (const Case& c : cases) {
    Write("N05.den", c.text);
    EDT1D slot;
    ::testing::internal::CaptureStderr();
    slot.ReadTable(Folder(), "N05.den");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(slot.N(), c.expected_n) << c.what;
  }
}

TEST_F(RadialTableTest, AtMostTwoThousandPairsAreStored) {
  Write("N08.den", ExponentialTable(2100, 0.001));
  EDT1D slot;
  ::testing::internal::CaptureStderr();
  slot.ReadTable(Folder(), "N08.den");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(slot.N(), 1999);
  // The extended last interval still follows the exponential.
  EXPECT_NEAR(slot.Density(2.5) / Exponential(2.5), 1.0, 1e-9);
}

TEST_F(RadialTableTest, AClearedSlotHoldsOnePairAndNoDensity) {
  EDT1D slot;
  // N() is 1 even before any read, so Loaded() is what tells an empty slot.
  EXPECT_EQ(slot.N(), 1);
  EXPECT_EQ(slot.Radius(0), 0.0);
  EXPECT_EQ(slot.LogDensity(0), 0.0);
  EXPECT_FALSE(slot.Loaded());
  EXPECT_EQ(RadialTableName(14), "N14.den");
  EXPECT_EQ(RadialTableName(5), "N05.den");
}

using RadialTableDeathTest = RadialTableTest;

TEST_F(RadialTableDeathTest, FewerThanThreeValidPairsStopWithStatus300NamingTheFile) {
  Write("N09.den", "0 1\n0.1 0.5\n-1 1\n0.3 0.2\n");
  const std::string path = dir_.path() + "/N09.den";
  EXPECT_ENDS(EDT1D().ReadTable(Folder(), "N09.den"), ::testing::ExitedWithCode(300 % 256),
              "# Error: EDT1D::ReadTable, .*three valid.*" + path);
}

// Every radial density that comes with the program matches its checksum file.
TEST_F(RadialTableTest, TheProgramsRadialDensitiesMatchTheirChecksums) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::SourceDir() + "/Tables")) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".den")) continue;
    ++files;
    std::string why;
    EXPECT_EQ(MatchChecksumFile(path, why), SumMatch::kMatches) << path << ": " << why;
  }
  EXPECT_GE(files, 90);
}

// A damaged copy of a program's radial density (a flipped byte, a block of zeros, the file
// cut in half) is an error naming it: before, the damaged pairs were read, or reading
// stopped at the damage, and the density table built from it was wrong without a word.
TEST_F(RadialTableDeathTest, ADamagedRadialDensityIsAnErrorNamingIt) {
  const std::string original = testing::ReadWholeFile(testing::SourceDir() + "/Tables/N14.den");
  const std::string sum = testing::ReadWholeFile(testing::SourceDir() + "/Tables/N14.den.sum");
  std::string flipped = original, zeros = original;
  flipped[original.size() / 3] ^= 0x01;
  zeros.replace(original.size() / 2, 512, std::string(512, '\0'));
  const std::string path = dir_.path() + "/N14.den";
  for (const std::string& damaged : {flipped, zeros, original.substr(0, original.size() / 2)}) {
    testing::WriteWholeFile(dir_.File("N14.den"), damaged);
    testing::WriteWholeFile(dir_.File("N14.den.sum"), sum);
    EXPECT_ENDS(EDT1D().ReadTable(Folder(), "N14.den"), ::testing::ExitedWithCode(300 % 256),
                "# Error: EDT1D::ReadTable, Damaged radial density " + path +
                    " \\(checksum does not match\\)");
  }
}

TEST_F(RadialTableDeathTest, AMissingFileStopsWithStatus300AndSaysHowToGenerateIt) {
  const std::string path = dir_.path() + "/N14.den";
  EXPECT_ENDS(EDT1D().ReadTable(Folder(), "N14.den"), ::testing::ExitedWithCode(300 % 256),
              "\n# Error: EDT1D::ReadTable, File \\(1D\\) not found: " + path +
                  "\n# Generate it with \"ruvak-atom 14\".*EDTDIR.*\\./Tables/");
}

}  // namespace
}  // namespace ruvak
