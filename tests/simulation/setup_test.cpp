// Run and simulation set-up, the report format and the gnuplot windows.
#include "simulation/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "report/gnuplot_pipe.h"
#include "report/run_report.h"
#include "run_fixture.h"
#include "simulation/histograms.h"
#include "simulation/report_format.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;
using ::testing::HasSubstr;

// A silicon target with boron and the given extra keywords.
std::unique_ptr<Parameters> SiliconRun(const std::string& keywords,
                                       const std::string& name = "run.in") {
  return ReadRun(std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal + keywords,
                 name);
}

// Set up as the master does (no tables are loaded, no windows opened).
void SetUpMaster(Parameters& p) {
  std::string program = "ruvak", input = "run.in";
  char* argv[] = {program.data(), input.data(), nullptr};
  CapturedCout quiet;
  SetUpRun(p, 2, argv, IonWork::kCollects);
}

std::string SetUpFirstSimulation(Parameters& p) {
  CapturedCout output;
  SetUpSimulation(p, SimulationAt(p, 0), 0);
  return output.Text();
}

class SetUpTest : public ::testing::Test {
 protected:
  void TearDown() override { std::cout.iword(GeneralFormatSlot()) = 0; }
  WorkingDirectory directory_;
};

// --- Run set-up ------------------------------------------------------------------------

TEST_F(SetUpTest, RunDefaultsChooseModelsAndDeriveTransportConstants) {
  auto p = SiliconRun("SimultaneousDistance -1.0\nSD2 -0.5\nVerbose On\n");
  std::string program = "ruvak", input = "run.in";
  char* argv[] = {program.data(), input.data(), nullptr};
  CapturedCout output;
  SetUpRun(*p, 2, argv, IonWork::kCollects);

  EXPECT_STREQ(StoppingModels[p->Models.stopping].name, "Our");
  EXPECT_STREQ(IonizationModels[p->Models.ionization].name, "ZBL");
  EXPECT_THAT(output.Text(), HasSubstr(std::string(" Using Our for stopping. ") +
                                       StoppingModels[p->Models.stopping].description + "\n"));
  EXPECT_THAT(output.Text(), HasSubstr(std::string(" Using ZBL as ionization. ") +
                                       IonizationModels[p->Models.ionization].description + "\n"));
  EXPECT_DOUBLE_EQ(p->GhiLimit, 0.1 + kTransportTolerance);
  EXPECT_EQ(p->BlockHalfSize, 1.5);
  EXPECT_EQ(p->SimultaneousDistance, 0.0);
  EXPECT_EQ(p->SD2, 0.0);
  // The default orientation: first axis along (1,0,0), second along (0,1,0).
  EXPECT_EQ(p->TargetOrientation.X, Vector(1, 0, 0));
  EXPECT_EQ(p->TargetOrientation.Y, Vector(0, 1, 0));
  EXPECT_EQ(p->TargetLayers.Count(), 1);
  EXPECT_EQ(p->CurrentLayerState.index, 0);
  EXPECT_EQ(p->Transport.Cell, Vector(5.431, 5.431, 5.431));
  ASSERT_NE(p->PathContext, nullptr);
  EXPECT_EQ(p->Electronic.path, p->PathContext.get());
  EXPECT_EQ(p->Electronic.local, &p->LocalStopping);
}

TEST_F(SetUpTest, ElectronicStoppingKeywordsReachTheTransport) {
  struct Case {
    const char* input;
    bool on;
    double local, nonLocal;
  };
  const Case cases[] = {
      {"", true, 1.0, 1.0},
      {"ElectronicStopping Off\n", false, 1.0, 1.0},
      {"LocalLossFactor 0.5\nNonLocalLossFactor 2.0\n", true, 0.5, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto p = SiliconRun(c.input);
    std::string program = "ruvak", input = "run.in";
    char* argv[] = {program.data(), input.data(), nullptr};
    CapturedCout output;
    SetUpRun(*p, 2, argv, IonWork::kCollects);
    EXPECT_EQ(p->Electronic.local, c.on ? &p->LocalStopping : nullptr);
    EXPECT_EQ(p->Electronic.path, c.on ? p->PathContext.get() : nullptr);
    EXPECT_EQ(p->Electronic.local_factor, c.local);
    EXPECT_EQ(p->Electronic.path_factor, c.nonLocal);
  }
}

TEST_F(SetUpTest, UnknownStoppingModelEndsTheRun) {
  auto p = SiliconRun("Stopping[ Nonsense ]\n");
  EXPECT_ENDS(SetUpMaster(*p), ::testing::ExitedWithCode(502 % 256),
              "The stopping you can select are");
}

TEST_F(SetUpTest, SameSeedsGiveTheSameGenerator) {
  auto first = SiliconRun("Seed1 17\nSeed2 4242\n", "a.in");
  SetUpMaster(*first);
  RandomState expected;
  InitRandom(expected, 17, 4242);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Uniform(first->Random), Uniform(expected));
}

// --- Simulation set-up -----------------------------------------------------------------

TEST_F(SetUpTest, BeamDirectionFromTiltAndRotationOrFromDir) {
  struct Case {
    const char* input;
    Vector along;  // components along the rows X, Y, Z of the target frame
  };
  const double c7 = std::cos(7 * kPi / 180), s7 = std::sin(7 * kPi / 180);
  const Case cases[] = {
      {"Tha 0.0\n", {1, 0, 0}},
      {"Tha 7.0 Phi 0.0\n", {c7, 0, s7}},
      {"Tha 7.0 Phi 90.0\n", {c7, s7, 0}},
      {"Tha 90.0 Phi 0.0\n", {0, 0, 1}},
  };
  for (const Case& c : cases) {
    auto p = SiliconRun(c.input);
    SetUpMaster(*p);
    SetUpFirstSimulation(*p);
    const Vector d = p->Direction;
    EXPECT_NEAR(Dot(d, p->TargetOrientation.X), c.along.x, 1e-15) << c.input;
    EXPECT_NEAR(Dot(d, p->TargetOrientation.Y), c.along.y, 1e-15) << c.input;
    EXPECT_NEAR(Dot(d, p->TargetOrientation.Z), c.along.z, 1e-15) << c.input;
    EXPECT_EQ(p->Transport.BeamDirection, d);
  }
  // "Miller" not 0: the direction is "DIR", as a unit vector.
  auto p = SiliconRun("Miller 1\nDIR 1 1 0\n");
  SetUpMaster(*p);
  SetUpFirstSimulation(*p);
  EXPECT_NEAR(p->Direction.x, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(p->Direction.y, std::sqrt(0.5), 1e-15);
  EXPECT_EQ(p->Direction.z, 0.0);
}

TEST_F(SetUpTest, StatisticalWeightIsRealIonsPerTrajectory) {
  auto p = SiliconRun("Dose 1e14\nImplantationArea 100\nNumberOfImplants 1000\nVerbose On\n");
  SetUpMaster(*p);
  const std::string text = SetUpFirstSimulation(*p);
  // 1e14 at/cm^2 over 100 A^2 (1e-14 cm^2) is one real ion, shared by 1000 trajectories.
  EXPECT_DOUBLE_EQ(p->WEffective, 1e-3);
  EXPECT_THAT(text, HasSubstr("\tN                = 1000\n"));
  EXPECT_THAT(text, HasSubstr("\tWEffective       = "));
  EXPECT_THAT(text, HasSubstr("\tNEffective       = "));
  EXPECT_EQ(p->Damage.WEffective, p->WEffective);
}

TEST_F(SetUpTest, ColumnHeaderAndFixedNotationForTheIonLines) {
  auto p = SiliconRun("NumberOfImplants 5\n");
  SetUpMaster(*p);
  CapturedCout output;
  SetUpSimulation(*p, SimulationAt(*p, 0), 0);
  std::cout << 1.5;
  EXPECT_EQ(output.Text(),
            "\n    Ion      Depth (nm)    Stat weigth      Path (nm)    Cascade time (sec.)\n"
            " -----------------------------------------------------------------------------\n"
            "1.5000");
}

TEST_F(SetUpTest, GeneralFormatOnceSwitchedStaysForLaterIonLines) {
  std::ostringstream out;
  UseIonLineFormat(out);
  out << 2.25 << ' ';
  UseGeneralFormat(out);
  UseIonLineFormat(out);
  out << 2.25 << ' ' << 123456.0;
  EXPECT_EQ(out.str(), "2.2500 2.25 1.235e+05");
}

TEST_F(SetUpTest, ProjectileListCountersAndSplittingLevels) {
  struct Case {
    const char* input;
    int count;
    int first;
    int levels;
    double pE;
  };
  const Case cases[] = {
      {"pE 0.5\n", 1, 1, 0, 0.0},                                      // implanted atom, no levels
      {"Projectiles 2 1 1 0.0\nRareEvent 1\npE 0.5\n", 3, 2, 3, 0.5},  // 3 atoms, log2(10) levels
      {"RareEvent 6\n", 1, 1, 19, 0.0},
  };
  for (const Case& c : cases) {
    auto p = SiliconRun(c.input);
    SetUpMaster(*p);
    p->Counters.IonCounter = 77;
    p->Counters.Rotations = 5;
    SetUpFirstSimulation(*p);
    EXPECT_EQ(p->ProjectileCount, c.count) << c.input;
    EXPECT_EQ(p->Projectiles[0], c.first) << c.input;
    EXPECT_EQ(p->Histograms[c.first].Levels, c.levels) << c.input;
    EXPECT_EQ(p->pE, c.pE) << c.input;
    EXPECT_EQ(p->Counters.IonCounter, 1u);
    EXPECT_EQ(p->Counters.Rotations, 0u);
  }
}

// The master's value checks refuse it while reading; the set-up, which a worker reaches
// without them, refuses it as well.
TEST_F(SetUpTest, UndeclaredProjectileIsRefused) {
  EXPECT_ENDS(SiliconRun("Projectiles 3 0.0\n"), ::testing::ExitedWithCode(600 % 256),
              "CheckValues, \"Projectiles\" 3: names no declared element");
  auto p = SiliconRun("");
  SetUpMaster(*p);
  p->Simulations.GetNode(1)->Projectiles[0] = 3;  // only B and Si exist
  EXPECT_ENDS(SetUpFirstSimulation(*p), ::testing::ExitedWithCode(600 % 256),
              "SetUpSimulation, projectile atom 3 is not declared");
}

// --- gnuplot windows -------------------------------------------------------------------

// A stand-in for gnuplot: records its arguments, one per line, and what it is sent.
std::string FakeGnuplot(const std::string& directory) {
  const std::string path = directory + "/fakeplot";
  testing::WriteWholeFile(path,
                          "#!/bin/sh\n"
                          "for a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n"
                          "cat > \"$0.commands\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST_F(SetUpTest, PlotWindowGetsItsOptionsAsSeparateArguments) {
  const std::string program = FakeGnuplot(directory_.path());
  GnuplotPipe pipe;
  // Blanks and shell syntax in the input name reach gnuplot literally.
  const std::string title = PlotTitle("DOPING_HISTOGRAM:", "my run;$HOME.in");
  StartPlotWindow(pipe, "ShowHisto1D", "400x400+0+0", title, program);
  ASSERT_TRUE(pipe.Running());
  std::fprintf(pipe.File(), "plot x\n");
  pipe.Close();
  EXPECT_EQ(testing::ReadWholeFile(program + ".args"),
            "-font\n8x16\n-geometry\n400x400+0+0\n-title\nDOPING_HISTOGRAM:my run;$HOME.in\n"
            "-pointsize\n3\n");
  EXPECT_EQ(testing::ReadWholeFile(program + ".commands"), "plot x\n");
}

TEST_F(SetUpTest, GnuplotWithoutWindowOptionsIsStartedWithout) {
  const std::string path = directory_.path() + "/nox";
  // Refuses any option, as gnuplot built without X11 refuses -font.
  testing::WriteWholeFile(path,
                          "#!/bin/sh\n"
                          "if [ $# -gt 0 ]; then echo \"unrecognized option $1\" >&2; exit 1; fi\n"
                          "cat > \"$0.commands\"\n");
  ::chmod(path.c_str(), 0755);
  GnuplotPipe pipe;
  CapturedCout output;
  StartPlotWindow(pipe, "REShow", "350x400+400+100", "SPLITTING_DEPTHS:x", path);
  ASSERT_TRUE(pipe.Running());
  std::fprintf(pipe.File(), "set title\n");
  pipe.Close();
  EXPECT_THAT(output.Text(), HasSubstr("does not take the X11 window options"));
  EXPECT_EQ(testing::ReadWholeFile(path + ".commands"), "set title\n");
}

TEST_F(SetUpTest, MissingGnuplotIsAClearError) {
  GnuplotPipe pipe;
  EXPECT_ENDS(StartPlotWindow(pipe, "ShowDamage", "400x400+400+0", "DAMAGE_HISTOGRAM:x",
                              directory_.path() + "/no-such-gnuplot"),
              ::testing::ExitedWithCode(300 % 256),
              "# Error: SetUpRun, cannot start .*no-such-gnuplot for ShowDamage");
}

}  // namespace
}  // namespace ruvak
