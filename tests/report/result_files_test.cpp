// Result files of the depth histograms: profiles, Pearson IV moments, splitting depths and
// the gnuplot commands. Golden copies: see result_files_test_support.h.

#include "report/result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "report/result_files_test_support.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

// A small depth histogram: depths up to 200 A (bins 2 A wide), path lengths as the
// splitting variable, one ion in front of the surface.
void FillSmallHistogram(Hist& hist) {
  hist.Initialize(1, 1e10, 1e14);
  struct Point {
    double depth, weight;
  };
  const Point points[] = {{10.0, 1.0},  {12.0, 0.5},  {30.0, 1.0},  {30.5, 1.0},
                          {55.0, 0.25}, {80.0, 1.0},  {120.0, 0.5}, {150.0, 0.125},
                          {199.0, 1.0}, {200.0, 1.0}, {-3.0, 0.5}};
  for (const Point& p : points) hist.AddPoint(p.depth, p.weight, 1.5 * std::fabs(p.depth) + 2.0);
  hist.Recompute();
  hist.SetSplitDepths();
}

class ProfileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { FillSmallHistogram(hist); }
  std::string File(const std::string& name) const { return dir.File(name); }
  TempDir dir;
  Hist hist;
};

TEST_F(ProfileFilesTest, DepthProfileMatchesGolden) {
  SaveHisto(dir.path(), hist, 1, "Histo1D.01", 1000, 1000, true);
  std::string text = ReadWholeFile(File(".Histo1D.01_01"));
  ExpectGolden("histo1d_depth_profile", text);
  auto rows = DataRows(text);
  ASSERT_EQ(rows.size(), 100u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 4u);
}

TEST_F(ProfileFilesTest, DepthProfileCarriesTheDoseOfItsBins) {
  // The concentration integrated over depth is the dose times the fraction of the weight
  // inside bins 0..99 (the end point and the ion in front are outside them).
  SaveHisto(dir.path(), hist, 3, "H", 1000, 1000, true);
  auto rows = DataRows(ReadWholeFile(File(".H_03")));
  double binCm = hist.DepthMax / 100 * 1e-8;
  double areal = 0.0;
  for (const auto& row : rows) areal += row[1] * binCm;
  double inside = hist.RealIons - hist.FrontWeight - hist.Profile[100];
  EXPECT_NEAR(areal / (hist.Dose * inside / hist.RealIons), 1.0, 1e-5);
  // The depth column is the lower edge of each bin, in nm.
  EXPECT_DOUBLE_EQ(rows[37][0], 37 * 2.0 * 0.1);
}

TEST_F(ProfileFilesTest, PartialDoseScalesEveryValue) {
  SaveHisto(dir.path(), hist, 1, "full", 300, 1000, true);
  SaveHisto(dir.path(), hist, 1, "part", 300, 1000, false);
  auto full = DataRows(ReadWholeFile(File(".full_01")));
  auto part = DataRows(ReadWholeFile(File(".part_01")));
  ASSERT_EQ(full.size(), part.size());
  for (size_t k = 0; k < full.size(); ++k) {
    EXPECT_EQ(part[k][0], full[k][0]);
    for (int column = 1; column < 4; ++column) {
      EXPECT_NEAR(part[k][column], 0.3 * full[k][column], 1e-5 * std::fabs(full[k][column]));
    }
  }
  std::istringstream header(ReadWholeFile(File(".part_01")));
  std::string mark;
  double ions, real, points, front;
  header >> mark >> ions >> real >> points >> front;
  EXPECT_EQ(ions, 300);
  EXPECT_EQ(points, 11);
  EXPECT_NEAR(front, 0.3 * ConcentrationScale(1e14, real, 200.0) * 0.5, 1e-5 * front);
}

TEST_F(ProfileFilesTest, EmptyHistogramIsWrittenAsZeros) {
  Hist empty;
  empty.Initialize(0, 1e10, 1e14);
  empty.Recompute();
  SaveHisto(dir.path(), empty, 2, "E", 0, 1000, true);
  SaveHistoR(dir.path(), empty, 2, "E");
  for (const char* name : {".E_02", ".D_E_02"}) {
    for (const auto& row : DataRows(ReadWholeFile(File(name)))) {
      for (double value : row) EXPECT_EQ(value, 0.0) << name;
    }
  }
}

TEST_F(ProfileFilesTest, DistanceProfileMatchesGoldenAndCarriesItsDose) {
  SaveHistoR(dir.path(), hist, 1, "Histo1D.");
  std::string text = ReadWholeFile(File(".D_Histo1D._01"));
  ExpectGolden("histo1d_distance_profile", text);
  auto rows = DataRows(text);
  ASSERT_EQ(rows.size(), 100u);
  double binCm = hist.SplitMax / 100 * 1e-8;
  double areal = 0.0;
  for (const auto& row : rows) areal += row[1] * binCm;
  double inside = 0.0;
  for (int k = 0; k < 100; ++k) inside += hist.SplitProfile[k];
  EXPECT_NEAR(areal / (hist.Dose * inside / hist.RealIons), 1.0, 1e-5);
}

TEST_F(ProfileFilesTest, ReportLine) {
  std::ostringstream out;
  ReportHist(hist, 2, out);
  EXPECT_EQ(out.str(), "\nProjectile 02,\tReal ions = 7.875,\tVirtual ions = 11\n");
}

using ProfileFilesDeathTest = ProfileFilesTest;

TEST_F(ProfileFilesDeathTest, UnwritableProfilesStop) {
  std::string missing = dir.path() + "/no/such/dir";
  EXPECT_ENDS(SaveHisto(missing, hist, 1, "H", 1, 1, true), ::testing::ExitedWithCode(301 % 256),
              "^# Error: SaveHisto, Can't create " + missing + "/.H_01\n$");
  EXPECT_ENDS(SaveHistoR(missing, hist, 1, "H"), ::testing::ExitedWithCode(301 % 256),
              "^# Error: SaveHistoR, Can't create " + missing + "/.D_H_01\n$");
  EXPECT_ENDS(SaveSplitDepths(missing, hist, 1, 5, nullptr), ::testing::ExitedWithCode(301 % 256),
              "^# ERROR, I can not write in " + missing + "/RE_Depths.01\n$");
}

// Commands sent to a gnuplot pipe, captured in a file.
class CapturedPipe {
 public:
  explicit CapturedPipe(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "w");
  }
  std::FILE* get() { return file_; }
  std::string Text() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    return ReadWholeFile(path_);
  }
  ~CapturedPipe() {
    if (file_ != nullptr) std::fclose(file_);
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

TEST_F(ProfileFilesTest, SplitDepthsAreAppendedAndPlotted) {
  CapturedPipe pipe(File("pipe.gp"));
  SaveSplitDepths(dir.path(), hist, 1, 200, pipe.get());
  hist.SplitDepths[0] = 45.0;
  SaveSplitDepths(dir.path(), hist, 1, 300, pipe.get());
  ExpectGolden("re_depths", ReadWholeFile(File("RE_Depths.01")));
  ExpectGolden("re_depths_plot.gp", WithoutDir(pipe.Text(), dir.path()));
}

TEST_F(ProfileFilesTest, NineteenLevelsGiveTwentyColumnsAndNineteenCurves) {
  hist.Initialize(6, 1900.0, 1e14);
  ASSERT_EQ(hist.Levels, 19);
  CapturedPipe pipe(File("pipe.gp"));
  SaveSplitDepths(dir.path(), hist, 4, 100, pipe.get());
  auto rows = DataRows(ReadWholeFile(File("RE_Depths.04")));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 20u);
  EXPECT_EQ(rows[0][0], 100);
  EXPECT_EQ(rows[0][19], 190.0);  // 1900 A in nm
  std::string commands = pipe.Text();
  EXPECT_NE(commands.find("set title \"Split. zones = 20\"\n"), std::string::npos);
  std::string plot = commands.substr(commands.find("plot "));
  size_t curves = 0;
  for (size_t at = plot.find("notitle"); at != std::string::npos;
       at = plot.find("notitle", at + 1)) {
    ++curves;
  }
  EXPECT_EQ(curves, 19u);
  EXPECT_NE(plot.find("u 1:20 notitle\n"), std::string::npos);
}

TEST_F(ProfileFilesTest, FinalStatePlotsEveryProjectileInOnePlot) {
  SaveHisto(dir.path(), hist, 1, "Histo1D.", 1000, 1000, true);
  SaveHisto(dir.path(), hist, 2, "Histo1D.", 999, 1000, true);
  CapturedPipe pipe(File("pipe.gp"));
  const int projectiles[kMaxProjectiles] = {1, 2, 0, 7};
  ShowFinalState1D(pipe.get(), dir.path(), "Histo1D.", projectiles, "set grid", " t \"This work\"");
  ExpectGolden("final_state_plot.gp", WithoutDir(pipe.Text(), dir.path()));
}

TEST_F(ProfileFilesDeathTest, FinalStateNeedsEveryProfile) {
  SaveHisto(dir.path(), hist, 1, "Histo1D.", 1000, 1000, true);
  const int projectiles[kMaxProjectiles] = {1, 2};
  EXPECT_ENDS(ShowFinalState1D(nullptr, dir.path(), "Histo1D.", projectiles, "", ""),
              ::testing::ExitedWithCode(300 % 256),
              "^# Error: ShowFinalState1D, File " + dir.path() + "/.Histo1D._02 not found\n$");
}

TEST_F(ProfileFilesTest, PostScriptCopyAsksForTheFileAndReturnsToTheScreen) {
  CapturedPipe pipe(File("pipe.gp"));
  SavePostScript(pipe.get(), dir.path(), "Amorph1D.dat");
  EXPECT_EQ(WithoutDir(pipe.Text(), dir.path()),
            "set term post portrait enh color solid \"Helvetica\" 8\n"
            "set size 0.7,0.35; set format y \"10^{%T}\"\n"
            "set size 0.7,0.35; set format y \"10^{%T}\"\n"
            "set output \"OUT/Amorph1D.dat.ps\"\n"
            "unset timestamp; set title; replot\n"
            "set term pop; unset timestamp; set title\n");
}

TEST_F(ProfileFilesTest, NullPipeDrawsNothing) {
  SaveHisto(dir.path(), hist, 1, "H", 1000, 1000, true);
  const int projectiles[kMaxProjectiles] = {1};
  ShowFinalState1D(nullptr, dir.path(), "H", projectiles, "", "");
  SavePostScript(nullptr, dir.path(), "H");
  SaveSplitDepths(dir.path(), hist, 1, 100, nullptr);
  EXPECT_FALSE(ReadWholeFile(File("RE_Depths.01")).empty());
}

// gnuplot 5 itself runs every command the plots send; it must accept all of them and
// write the PostScript copy.
TEST_F(ProfileFilesTest, GnuplotAcceptsEveryCommand) {
  const std::string gnuplot = "/usr/bin/gnuplot";
  if (std::FILE* probe = std::fopen(gnuplot.c_str(), "r")) {
    std::fclose(probe);
  } else {
    GTEST_SKIP() << "gnuplot is not installed";
  }
  SaveHisto(dir.path(), hist, 1, "Histo1D.", 1000, 1000, true);
  SaveHisto(dir.path(), hist, 2, "Histo1D.", 1000, 1000, true);
  CapturedPipe pipe(File("pipe.gp"));
  std::fprintf(pipe.get(), "set term dumb\n");
  SaveSplitDepths(dir.path(), hist, 1, 100, pipe.get());
  SaveSplitDepths(dir.path(), hist, 1, 200, pipe.get());
  const int projectiles[kMaxProjectiles] = {1, 2};
  ShowFinalState1D(pipe.get(), dir.path(), "Histo1D.", projectiles, "set grid", " t \"This work\"");
  pipe.Text();
  testing::RunResult run = testing::RunProgram(gnuplot, {File("pipe.gp")}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string postscript = ReadWholeFile(File("Histo1D..ps"));
  EXPECT_EQ(postscript.rfind("%!PS-Adobe", 0), 0u);
}

// Direct moments of weights w[k] placed at depth k (Angstrom).
struct Moments {
  double mean = 0, sigma = 0, skewness = 0, kurtosis = 0;
};

Moments DirectMoments(const std::vector<double>& w) {
  double total = 0, first = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    total += w[k];
    first += k * w[k];
  }
  Moments m;
  m.mean = first / total;
  double c2 = 0, c3 = 0, c4 = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    double d = k - m.mean;
    c2 += d * d * w[k] / total;
    c3 += d * d * d * w[k] / total;
    c4 += d * d * d * d * w[k] / total;
  }
  m.sigma = std::sqrt(c2);
  m.skewness = c3 / std::pow(c2, 1.5);
  m.kurtosis = c4 / (c2 * c2);
  return m;
}

// A histogram whose bin k holds weight w[k] at depth k exactly: the range is set to 100 A
// by a weightless point at 100 A.
void FillWeights(Hist& hist, const std::vector<double>& w) {
  hist.Initialize(0, 1e10, 1e14);
  for (size_t k = 0; k < w.size(); ++k) {
    if (w[k] != 0.0) hist.AddPoint(static_cast<double>(k), w[k], static_cast<double>(k));
  }
  hist.AddPoint(100.0, 0.0, 100.0);
  hist.Recompute();
}

double HeaderValue(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  return std::atof(text.c_str() + at + label.size());
}

TEST(PearsonIV, MomentsAndCurvesOfASkewedProfile) {
  // A skewed, heavy-tailed profile (itself of Pearson IV shape) around 35 A.
  std::vector<double> w(100);
  for (int k = 0; k < 100; ++k) {
    double u = (k - 35.0) / 8.0;
    w[k] = std::pow(1.0 + u * u, -3.0) * std::exp(2.0 * std::atan(u));
  }
  Hist hist;
  FillWeights(hist, w);
  TempDir dir;
  SavePearsonIV(dir.path(), hist, 5);
  std::string text = ReadWholeFile(dir.File("PearsonIV_05.dat"));
  ExpectGolden("pearson_iv", text);

  Moments expected = DirectMoments(w);
  EXPECT_NEAR(HeaderValue(text, "# Mean range m1 = "), expected.mean, 1e-5 * expected.mean);
  EXPECT_NEAR(HeaderValue(text, "# Straggle   m2 = "), expected.sigma, 1e-5 * expected.sigma);
  EXPECT_NEAR(HeaderValue(text, "# Skewness   m3 = "), expected.skewness,
              1e-5 * std::fabs(expected.skewness));
  EXPECT_NEAR(HeaderValue(text, "# Kurtosis   m4 = "), expected.kurtosis, 1e-5 * expected.kurtosis);
  ASSERT_EQ(text.find("Cannot"), std::string::npos);

  // Both curves carry the dose; the Gaussian peaks at the mean, the Pearson IV at its mode
  // m1 + b1 (the root of its differential equation's numerator).
  auto rows = DataRows(text);
  ASSERT_GE(rows.size(), 99u);
  double gaussianDose = 0, pearsonDose = 0;
  size_t gaussianPeak = 0, pearsonPeak = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_NEAR(rows[i][0], 0.1 * i, 1e-9);
    gaussianDose += rows[i][1] * 1e-8;
    pearsonDose += rows[i][2] * 1e-8;
    if (rows[i][1] > rows[gaussianPeak][1]) gaussianPeak = i;
    if (rows[i][2] > rows[pearsonPeak][2]) pearsonPeak = i;
  }
  EXPECT_NEAR(gaussianDose / 1e14, 1.0, 1e-5);
  EXPECT_NEAR(pearsonDose / 1e14, 1.0, 1e-5);
  EXPECT_NEAR(static_cast<double>(gaussianPeak), expected.mean, 0.5 + 1e-9);
  double g = expected.skewness, b = expected.kurtosis, s = expected.sigma;
  double b1 = -g * s * (b + 3) / (10 * b - 12 * g * g - 18);
  EXPECT_NEAR(static_cast<double>(pearsonPeak), expected.mean + b1, 0.5 + 1e-9);
  EXPECT_LT(pearsonPeak, gaussianPeak);  // positive skew: the mode lies before the mean
}

TEST(PearsonIV, GaussianAndSingleBinProfilesCannotBeFitted) {
  struct Case {
    const char* name;
    std::vector<double> weights;
  };
  std::vector<double> gaussian(100), threePoint(100), oneBin(100);
  for (int k = 0; k < 100; ++k) gaussian[k] = std::exp(-0.5 * std::pow((k - 50.0) / 9.0, 2));
  // Weights 1:4:1 at equal spacing: skewness 0 and kurtosis 3, like a Gaussian.
  threePoint[43] = 1.0;
  threePoint[50] = 4.0;
  threePoint[57] = 1.0;
  oneBin[20] = 3.0;
  const Case cases[] = {{"gaussian", gaussian}, {"three-point", threePoint}, {"one bin", oneBin}};
  for (const Case& c : cases) {
    Hist hist;
    FillWeights(hist, c.weights);
    TempDir dir;
    SavePearsonIV(dir.path(), hist, 1);
    std::string text = ReadWholeFile(dir.File("PearsonIV_01.dat"));
    EXPECT_NE(text.find("# Cannot generate a Pearson IV\n"), std::string::npos) << c.name;
    EXPECT_TRUE(DataRows(text).empty()) << c.name;
    Moments expected = DirectMoments(c.weights);
    EXPECT_NEAR(HeaderValue(text, "# Mean range m1 = "), expected.mean, 1e-5 * expected.mean);
  }
  // All weight in one bin: no spread, and skewness and kurtosis are not divided by it.
  Hist hist;
  FillWeights(hist, oneBin);
  TempDir dir;
  SavePearsonIV(dir.path(), hist, 1);
  std::string text = ReadWholeFile(dir.File("PearsonIV_01.dat"));
  EXPECT_EQ(HeaderValue(text, "# Straggle   m2 = "), 0.0);
  EXPECT_EQ(HeaderValue(text, "# Skewness   m3 = "), 0.0);
  EXPECT_EQ(HeaderValue(text, "# Kurtosis   m4 = "), 0.0);
}

TEST(PearsonIV, UnwritableFileIsSkipped) {
  Hist hist;
  FillWeights(hist, std::vector<double>(100, 1.0));
  SavePearsonIV("/nonexistent-ruvak-dir", hist, 1);  // no file, no message, no exit
}

}  // namespace
}  // namespace ruvak
