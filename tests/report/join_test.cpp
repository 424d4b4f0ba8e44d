#include "report/join.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "report/result_files.h"
#include "report/result_files_test_support.h"
#include "simulation/parameters.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

// A partial profile file as the end of a simulation writes it: a header, then 100 lines of
// depth (nm), concentration and the two error columns.
void WritePartial(const std::string& path, const std::string& header, double widthNm,
                  const std::vector<double>& values) {
  std::ofstream out(path);
  out << header << "\n";
  for (int k = 0; k < 100; ++k) {
    out << k * widthNm << " " << values[k] << " " << -1e30 << " " << 1e30 << "\n";
  }
}

JoinPiece Piece(std::vector<int> atoms, bool split) {
  JoinPiece piece;
  for (size_t n = 0; n < atoms.size(); ++n) piece.Projectiles[n] = atoms[n];
  piece.DoseSplitting = split;
  return piece;
}

std::vector<double> Ramp(double start, double step, int nonzero = 100) {
  std::vector<double> values(100, 0.0);
  for (int k = 0; k < nonzero; ++k) values[k] = start + step * k;
  return values;
}

class JoinTest : public ::testing::Test {
 protected:
  std::string Partial(int m, int a) const { return output + "/.Histo1D." + Two(m) + "_" + Two(a); }
  std::string Joined(int g, int a) const { return output + "/Histo1D." + Two(g) + "_" + Two(a); }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  // Runs the joining of `pieces`, all of them run, and keeps what it reports.
  void Join(const std::vector<JoinPiece>& pieces, int run = -1) {
    JoinRun joinRun{output, "Histo1D.", pieces, run < 0 ? static_cast<int>(pieces.size()) : run};
    std::ostringstream out, err;
    JoinSplitting(joinRun, out, err);
    report = WithoutDir(out.str(), output);
    errors = WithoutDir(err.str(), output);
  }

  // Data lines (depth, concentration) of a joined file and its first line.
  std::vector<std::vector<double>> Rows(const std::string& path) const {
    return DataRows(ReadWholeFile(path));
  }
  static std::string FirstLine(const std::string& path) {
    std::string text = ReadWholeFile(path);
    return text.substr(0, text.find('\n'));
  }

  TempDir dir;
  std::string output = dir.path();  // the output directory of the run
  std::string report, errors;
};

TEST_F(JoinTest, TwoUnsplitSimulationsBecomeTheirOwnGroups) {
  WritePartial(Partial(1, 1), "# 1000 1.5 1000 0", 0.5, Ramp(1e20, 1e18));
  WritePartial(Partial(2, 1), "# 500 0.75 512 2.5e+19", 0.25, Ramp(3e20, -1e18));
  Join({Piece({1}, false), Piece({1}, false)});
  EXPECT_EQ(report,
            "Reading ... OUT/.Histo1D.01_01\n"
            "# 1000 1.5 1000 0\n"
            "Profile 1 (Prof= 49.5 ) N=99\n"
            "Writting ... OUT/Histo1D.01_01\n"
            "Reading ... OUT/.Histo1D.02_01\n"
            "# 500 0.75 512 2.5e+19\n"
            "Profile 1 (Prof= 24.75 ) N=99\n"
            "Writting ... OUT/Histo1D.02_01\n");
  EXPECT_EQ(errors, "");
  struct Case {
    int group;
    double width, start, step;
    const char* header;
  };
  const Case cases[] = {{1, 0.5, 1e20, 1e18, "# 1000 1.5 1000 0"},
                        {2, 0.25, 3e20, -1e18, "# 500 0.75 512 2.5e+19"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FirstLine(Joined(c.group, 1)), c.header);
    auto rows = Rows(Joined(c.group, 1));
    ASSERT_EQ(rows.size(), 100u);
    for (int k = 0; k < 100; ++k) {
      EXPECT_DOUBLE_EQ(rows[k][0], k * c.width);
      EXPECT_NEAR(rows[k][1], c.start + c.step * k, 1e-6 * (c.start + c.step * k));
    }
  }
  std::string text = ReadWholeFile(Joined(1, 1));
  const std::string footer =
      "# The two first numbers after the # means:\n"
      "#  Trajectories, Real ions = NumberOfImplants*EffectiveWeigth, Virtual ions\n"
      "# Next numbers are:\n"
      "#  Depth(nm), Conc. (at/cm^3)\n";
  ASSERT_GT(text.size(), footer.size());
  EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
}

TEST_F(JoinTest, ThreePiecesAndOneUnsplitSimulation) {
  for (int m = 1; m <= 3; ++m) {
    WritePartial(Partial(m, 2), "# 100 0.1 " + std::to_string(100 * m) + " 0", 0.5,
                 Ramp(1e19 * m, 0.0));
  }
  WritePartial(Partial(4, 2), "# 10 7 10 0", 0.5, Ramp(5e19, 0.0));
  Join({Piece({2}, true), Piece({2}, true), Piece({2}, false), Piece({2}, false)});
  EXPECT_EQ(report,
            "Reading ... OUT/.Histo1D.01_02\n# 100 0.1 100 0\nProfile 1 (Prof= 49.5 ) N=99\n"
            "Reading ... OUT/.Histo1D.02_02\n# 100 0.1 200 0\nPerfil 2 (Prof= 49.5 ) N=99\n"
            "Reading ... OUT/.Histo1D.03_02\n# 100 0.1 300 0\nPerfil 2 (Prof= 49.5 ) N=99\n"
            "Writting ... OUT/Histo1D.01_02\n"
            "Reading ... OUT/.Histo1D.04_02\n# 10 7 10 0\nProfile 1 (Prof= 49.5 ) N=99\n"
            "Writting ... OUT/Histo1D.02_02\n");
  // The group's file carries the sum of its three pieces and the last piece's header.
  EXPECT_EQ(FirstLine(Joined(1, 2)), "# 100 0.1 300 0");
  for (const auto& row : Rows(Joined(1, 2))) EXPECT_NEAR(row[1], 6e19, 6e19 * 1e-6);
  for (const auto& row : Rows(Joined(2, 2))) EXPECT_NEAR(row[1], 5e19, 5e19 * 1e-6);
  EXPECT_FALSE(std::ifstream(Joined(3, 2)).good());
}

TEST_F(JoinTest, DeeperPieceWidensTheSumKeepingItsIntegral) {
  // Piece 1 spans 50 nm, piece 2 100 nm: piece 1 is spread onto 1-nm bins, each the mean
  // of two old bins, and is 0 beyond 50 nm.
  std::vector<double> shallow = Ramp(1e20, 1e18), deep = Ramp(2e19, 1e17);
  WritePartial(Partial(1, 1), "# 10 1 10 0", 0.5, shallow);
  WritePartial(Partial(2, 1), "# 10 1 10 0", 1.0, deep);
  Join({Piece({1}, true), Piece({1}, false)});
  auto rows = Rows(Joined(1, 1));
  ASSERT_EQ(rows.size(), 100u);
  double integral = 0.0;
  for (int j = 0; j < 100; ++j) {
    double expected = deep[j] + (j < 50 ? (shallow[2 * j] + shallow[2 * j + 1]) / 2 : 0.0);
    EXPECT_DOUBLE_EQ(rows[j][0], j * 1.0);
    EXPECT_NEAR(rows[j][1], expected, 1e-6 * expected) << j;
    integral += rows[j][1] * 1.0;
  }
  double pieces = 0.0;
  for (int k = 0; k < 100; ++k) pieces += shallow[k] * 0.5 + deep[k] * 1.0;
  EXPECT_NEAR(integral / pieces, 1.0, 1e-5);
}

TEST_F(JoinTest, ShallowerPieceIsWidenedOntoTheFirst) {
  std::vector<double> deep = Ramp(2e19, 1e17), shallow = Ramp(1e20, 0.0);
  WritePartial(Partial(1, 1), "# 10 1 10 0", 1.0, deep);
  WritePartial(Partial(2, 1), "# 10 1 10 0", 0.5, shallow);
  Join({Piece({1}, true), Piece({1}, false)});
  auto rows = Rows(Joined(1, 1));
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_NEAR(rows[10][1], deep[10] + 1e20, 1e-6 * rows[10][1]);
  EXPECT_NEAR(rows[60][1], deep[60], 1e-6 * rows[60][1]);
}

TEST_F(JoinTest, TrailingEmptyBinsAreDropped) {
  WritePartial(Partial(1, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0, 60));
  std::vector<double> empty(100, 0.0);
  WritePartial(Partial(2, 1), "# 10 1 10 0", 0.5, empty);
  Join({Piece({1}, false), Piece({1}, false)});
  EXPECT_EQ(Rows(Joined(1, 1)).size(), 60u);
  EXPECT_EQ(Rows(Joined(2, 1)).size(), 1u);  // all empty: bin 0 alone
}

TEST_F(JoinTest, ProfilesWrittenByTheSimulationJoinUnchanged) {
  // The files SaveHisto writes at the end of a simulation are the ones joined.
  Hist hist;
  hist.Initialize(0, 1e10, 1e14);
  for (int n = 0; n < 50; ++n) hist.AddPoint(2.0 * n + 1.0, 0.5, 0.0);
  hist.AddPoint(200.0, 0.5, 0.0);
  hist.Recompute();
  SaveHisto(dir.path(), hist, 1, "Histo1D.01", 25, 25, true);
  Join({Piece({1}, false)});
  EXPECT_EQ(errors, "");
  auto partial = DataRows(ReadWholeFile(Partial(1, 1)));
  auto joined = Rows(Joined(1, 1));
  ASSERT_EQ(joined.size(), 50u);  // bins 50..99 hold nothing
  for (size_t k = 0; k < joined.size(); ++k) {
    EXPECT_NEAR(joined[k][0], partial[k][0], 1e-6 * partial[k][0]);
    EXPECT_NEAR(joined[k][1], partial[k][1], 1e-6 * partial[k][1]);
  }
}

TEST_F(JoinTest, EveryElementOfAMolecularIonHasItsFileAndHeader) {
  WritePartial(Partial(1, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
  WritePartial(Partial(1, 3), "# 10 2 10 0", 0.5, Ramp(2e20, 0.0));
  // Element 1 twice (a molecule with two atoms of it) is one profile, joined once.
  Join({Piece({1, 3, 1}, false)});
  EXPECT_EQ(FirstLine(Joined(1, 1)), "# 10 1 10 0");
  EXPECT_EQ(FirstLine(Joined(1, 3)), "# 10 2 10 0");
  EXPECT_NEAR(Rows(Joined(1, 1))[0][1], 1e20, 1e14);
}

TEST_F(JoinTest, EmptyProjectileListMeansTheImplantedAtom) {
  WritePartial(Partial(1, 2), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
  JoinPiece piece;
  piece.ImplantedAtom = 2;
  Join({piece});
  EXPECT_TRUE(std::ifstream(Joined(1, 2)).good());
}

// Partial profile texts: header and `lines` data lines of 0.5 nm bins, then `tail`.
std::string PartialText(const std::string& header, int lines, const std::string& tail = "") {
  std::string text = header + "\n";
  for (int k = 0; k < lines; ++k) text += std::to_string(k * 0.5) + " 1e20 0 0\n";
  return text + tail;
}
const std::string kCutShort = PartialText("# 10 1 10 0", 33);
const std::string kTrailing = PartialText("# 10 1 10 0", 100, "garbage\n");
const std::string kNoTrajectories = PartialText("# 0 1 10 0", 100);

TEST_F(JoinTest, UnusablePiecesSkipTheirGroupOnly) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file at all
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, "# JoinSplitting: cannot open OUT/.Histo1D.02_01, group 01"},
      {"empty", "", "# JoinSplitting: empty file OUT/.Histo1D.02_01, group 01"},
      {"header only", "# 10 1 10 0\n",
       "# JoinSplitting: no profile lines in OUT/.Histo1D.02_01, group 01"},
      {"no header", "0 1 2 3\n", "# JoinSplitting: malformed first line in OUT/.Histo1D.02_01"},
      {"zero range", "# 10 1 10 0\n0 1e20 0 0\n",
       "# JoinSplitting: no depth range in OUT/.Histo1D.02_01, group 01"},
      // Cut short by a full disk or a killed writer: its depth axis would be compressed.
      {"cut short", kCutShort.c_str(),
       "# JoinSplitting: 33 of 100 profile lines in OUT/.Histo1D.02_01, group 01"},
      {"trailing text", kTrailing.c_str(),
       "# JoinSplitting: text after the 100 profile lines in OUT/.Histo1D.02_01, group 01"},
      {"no trajectories", kNoTrajectories.c_str(),
       "# JoinSplitting: inconsistent first line in OUT/.Histo1D.02_01, group 01"},
  };
  for (const Case& c : cases) {
    TempDir fresh;
    output = fresh.path();
    WritePartial(Partial(1, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
    if (c.content != nullptr) testing::WriteWholeFile(Partial(2, 1), c.content);
    WritePartial(Partial(3, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
    WritePartial(Partial(4, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
    // Group 1: pieces 1 and 2 (broken); group 2: piece 3 alone; group 3: piece 4.
    Join({Piece({1}, true), Piece({1}, false), Piece({1}, false), Piece({1}, false)});
    EXPECT_EQ(errors.rfind(c.message, 0), 0u) << c.name << ": " << errors;
    EXPECT_FALSE(std::ifstream(Joined(1, 1)).good()) << c.name;
    EXPECT_TRUE(std::ifstream(Joined(2, 1)).good()) << c.name;
    EXPECT_TRUE(std::ifstream(Joined(3, 1)).good()) << c.name;
  }
}

TEST_F(JoinTest, SimulationsNeverRunAreReportedAndSkipped) {
  WritePartial(Partial(1, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
  WritePartial(Partial(2, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
  // Interrupted during piece 2 of a three-piece split: simulations 3 and 4 never ran.
  Join({Piece({1}, true), Piece({1}, true), Piece({1}, false), Piece({1}, false)}, 2);
  EXPECT_EQ(errors,
            "# JoinSplitting: simulation 03 was not run, group 01 is not written\n"
            "# JoinSplitting: simulation 04 was not run, group 02 is not written\n");
  EXPECT_FALSE(std::ifstream(Joined(1, 1)).good());
  EXPECT_FALSE(std::ifstream(Joined(2, 1)).good());
}

TEST(JoinRunOf, TakesTheExpandedListFromTheParameters) {
  Parameters parameters;
  parameters.OutputDir = "Dtest.in";
  std::snprintf(parameters.HSTFile, sizeof parameters.HSTFile, "prof");
  Simulation first, second;
  first.Projectiles[0] = 2;
  first.Projectiles[1] = 3;
  first.DoseSplitting = 1;
  second.ImplantedAtom = 4;
  parameters.Simulations.Add(first);
  parameters.Simulations.Add(second);
  JoinRun run = JoinRunOf(parameters, 1);
  parameters.Simulations.DeleteAll();
  EXPECT_EQ(run.OutputDir, "Dtest.in");
  EXPECT_EQ(run.HstFile, "prof");
  EXPECT_EQ(run.SimulationsRun, 1);
  ASSERT_EQ(run.Simulations.size(), 2u);
  EXPECT_EQ(run.Simulations[0].Projectiles[0], 2);
  EXPECT_EQ(run.Simulations[0].Projectiles[1], 3);
  EXPECT_TRUE(run.Simulations[0].DoseSplitting);
  EXPECT_EQ(run.Simulations[1].Projectiles[0], 0);
  EXPECT_EQ(run.Simulations[1].ImplantedAtom, 4);
  EXPECT_FALSE(run.Simulations[1].DoseSplitting);
}

using JoinDeathTest = JoinTest;

TEST_F(JoinDeathTest, SplitWithoutItsLastPieceStopsAfterTheGroupsBefore) {
  WritePartial(Partial(1, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
  WritePartial(Partial(2, 1), "# 10 1 10 0", 0.5, Ramp(1e20, 0.0));
  JoinRun run{dir.path(), "Histo1D.", {Piece({1}, false), Piece({1}, true)}, 2};
  EXPECT_ENDS(JoinSplitting(run), ::testing::ExitedWithCode(406 % 256),
              "^# Error en MAINLOOP: JoinSplitting\\(\\)\n$");
  EXPECT_TRUE(std::ifstream(Joined(1, 1)).good());
  EXPECT_FALSE(std::ifstream(Joined(2, 1)).good());
}

// The profiles of a name that a new run removes, and names that only look like them.
TEST(JoinFiles, ProfilesOfAName) {
  struct Case {
    const char* file;
    bool profile;
  };
  const Case cases[] = {
      {"B01_01", true},          {".B01_01", true},
      {".B_01", true},           {".D_B_01", true},
      {"B12_05", true},          {"B01_01.tmp123", false},
      {"Bx01_01", false},        {"B01_", false},
      {"B_01", false},           {".D_B01_01", false},
      {"Other01_01", false},     {"Ion.01.histo3D.bin", false},
      {"Parameters.out", false}, {"PearsonIV_01.dat", false},
      {".B01_01x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProfileOf(c.file, "B"), c.profile) << c.file;
}

}  // namespace
}  // namespace ruvak
