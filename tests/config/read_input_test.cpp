// Reading the input through the program's keyword table, and the checks and expansions
// after it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/reader_fixture.h"
#include "config/settings.h"
#include "support/test_support.h"
#include "target/thermal.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

class ReadInputTest : public testing::ReaderFixture {
 protected:
  // Writes `text` to `name` and reads it as the program does.
  void Read(const std::string& text, const std::string& name = "case.in") {
    WriteWholeFile(name, text);
    ReadFile(name);
  }

  Simulation& SimulationAt(int n) { return *p->Simulations.GetNode(n); }
  LayerSpec& LayerAt(int n) { return *p->Layers.GetNode(n); }
};

// The 84 keywords of the input format, the two of the machine-readable outputs
// (CsvBinWidth, Plot) and the three of the electronic stopping (ElectronicStopping,
// LocalLossFactor, NonLocalLossFactor); the parameter echo baselines show their order.
// IonBatch, UndamagedTarget, Background, ChannelStopping, NonLocalShare, the four of the
// material library (Material, Thickness, Composition, Density) and the six of a mask edge
// (MaskLayer, MaskWindow, LateralRange, DepthBin2D, LateralBin2D, LateralProfileDepth),
// added later, are echoed only when set (see ParametersEcho tests).
TEST_F(ReadInputTest, TheTableHas84KeywordsAndTwentyAdded) {
  Simulation current;
  Input input("unused");
  RegisterKeywords(input, *p, current);
  EXPECT_EQ(input.NumberOfKeys(), 84 + 2 + 3 + 5 + 4 + 6);
}

TEST_F(ReadInputTest, EmptyFileGivesTheDefaults) {
  Read("");
  ASSERT_EQ(p->Atoms.NumberOfElements(), 2);
  const Atom& boron = *p->Atoms.GetNode(1);
  const Atom& silicon = *p->Atoms.GetNode(2);
  EXPECT_STREQ(boron.Symbol, "B");
  EXPECT_EQ(boron.Z, 5);
  EXPECT_EQ(boron.W, 11.0);
  EXPECT_EQ(boron.TDebye, 519.0);
  EXPECT_STREQ(silicon.Symbol, "Si");
  EXPECT_EQ(silicon.Z, 14);
  EXPECT_EQ(silicon.W, 28.086);
  EXPECT_EQ(p->ImplantedAtom, 1);

  ASSERT_EQ(p->Layers.NumberOfElements(), 1);
  EXPECT_EQ(LayerAt(1).XMax, 1e9);
  EXPECT_EQ(LayerAt(1).basis.NumberOfElements(), 0);
  ASSERT_EQ(p->Simulations.NumberOfElements(), 1);
  const Simulation defaults;
  EXPECT_EQ(std::memcmp(&SimulationAt(1), &defaults, sizeof defaults), 0);

  EXPECT_EQ(p->FLAT, Vector(0.0, 1.0, 0.0));
  EXPECT_STREQ(p->HSTFile, "Histo1D.");
  EXPECT_STREQ(p->Stopping, "Our");
  EXPECT_EQ(p->OutputDir, "Dcase.in");
  // The reader only reads: the run makes the directory and writes the echo.
  EXPECT_FALSE(std::filesystem::exists("Dcase.in"));
  EXPECT_EQ(p->ParameterEcho.find("              Projectiles = "), 0u) << p->ParameterEcho;
}

TEST_F(ReadInputTest, RunKeywordsTakeTheLastValue) {
  Read("GhiLimit 0.2 Seed1 7 GhiLimit 0.3 HSTFile[ prof ] Verbose Yes CteB 2e-21");
  EXPECT_EQ(p->GhiLimit, 0.3);
  EXPECT_EQ(p->Seed1, 7);
  EXPECT_EQ(p->Verbose, 1);
  EXPECT_EQ(p->CteB, 2e-21);
  EXPECT_EQ(p->CteA, 1.0);
  // The reader's blank after the last word is gone from the profile name.
  EXPECT_STREQ(p->HSTFile, "prof");
}

TEST_F(ReadInputTest, NextSimulationInheritsEveryValue) {
  Read("ENERGY 5000 Tha 7 RS0 1.5 2.0 0.0 Dose 1e14 NextSimulation Dose 2e14");
  ASSERT_EQ(p->Simulations.NumberOfElements(), 2);
  Simulation first = SimulationAt(1);
  const Simulation& second = SimulationAt(2);
  EXPECT_EQ(first.Dose, 1e14);
  EXPECT_EQ(second.Dose, 2e14);
  EXPECT_EQ(second.ENERGY, 5000.0);
  EXPECT_EQ(second.RS0[4], 2.0);
  first.Dose = second.Dose;
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

TEST_F(ReadInputTest, NextLayerStartsFromTheLayerDefaults) {
  Read(
      "Amorphous 2 XMin 10 XMax 20 LatticeParameter 1 2 3 Angles 80 85 95 EDTFile[ edt ] "
      "EDTCreate 1 XTal 1 6 0 0 0 15 NextLayer XTal2 2 1 0.5 6 0.25 0.25 0.25 15 12");
  ASSERT_EQ(p->Layers.NumberOfElements(), 2);
  const LayerSpec& first = LayerAt(1);
  EXPECT_EQ(first.kind, AMORPHOUS);
  EXPECT_EQ(first.XMin, 10.0);
  EXPECT_EQ(first.XMax, 20.0);
  EXPECT_EQ(first.LatticeParameter, Vector(1.0, 2.0, 3.0));
  EXPECT_EQ(first.Angles, Vector(80.0, 85.0, 95.0));
  EXPECT_STREQ(first.EDTFile, "edt");  // stored without the blank after the last word
  EXPECT_EQ(first.EDTCreate, 1);
  EXPECT_EQ(first.basis.NumberOfElements(), 1);
  const LayerSpec& second = LayerAt(2);
  EXPECT_EQ(second.kind, CRYSTALLINE);
  EXPECT_EQ(second.XMin, 0.0);
  EXPECT_EQ(second.XMax, 1e9);
  EXPECT_EQ(second.LatticeParameter, Vector(5.431, 5.431, 5.431));
  EXPECT_EQ(second.Angles, Vector(90.0, 90.0, 90.0));
  EXPECT_STREQ(second.EDTFile, "");
  EXPECT_EQ(second.EDTCreate, 0);
  ASSERT_EQ(second.basis.NumberOfElements(), 1);
  EXPECT_EQ(second.basis.begin()->elementB, 1);
}

TEST_F(ReadInputTest, FlatDirectionFollowsTheSurface) {
  Read("ABC 1 1 0");
  EXPECT_EQ(p->FLAT, Vector(0.0, 0.0, 1.0));
}

TEST_F(ReadInputTest, GivenFlatDirectionIsKept) {
  Read("ABC 0 0 1 FLAT 1 0 0");
  EXPECT_EQ(p->FLAT, Vector(1.0, 0.0, 0.0));
}

// The amplitudes of the parameter report are those of the last simulation's temperature.
TEST_F(ReadInputTest, VibrationsAtTheLastTemperature) {
  Read("Atom Si 14 28.086 490 Temperature 300 NextSimulation Temperature 0");
  EXPECT_EQ(p->Temperature, 0.0);
  // Zero-point motion: 12.063464 sqrt(0.25 / (theta W)) Angstrom.
  EXPECT_NEAR(p->Atoms.GetNode(1)->TAmp, 12.063464 * std::sqrt(0.25 / (490 * 28.086)), 1e-9);
  EXPECT_NEAR(p->Atoms.GetNode(1)->TAmp, 0.05142, 1e-5);
}

TEST_F(ReadInputTest, NoVibrationsWithThermOff) {
  Read("Therm Off");
  for (const Atom& atom : p->Atoms) EXPECT_EQ(atom.TAmp, 0.0);
}

TEST_F(ReadInputTest, DoseSplittingExpandsTheList) {
  Read("ENERGY 1000 Dose 1.11e15 DoseSplitting On NextSimulation Dose 1e13 DoseSplitting Off");
  ASSERT_EQ(p->Simulations.NumberOfElements(), 4);
  const double doses[] = {1e14, 1e15, 1e13, 1e13};
  const int splitting[] = {1, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(SimulationAt(i + 1).Dose, doses[i]);
    EXPECT_EQ(SimulationAt(i + 1).DoseSplitting, splitting[i]);
    EXPECT_EQ(SimulationAt(i + 1).ENERGY, 1000.0);
  }
  EXPECT_NE(p->ParameterEcho.find("DoseDistribution = 1.000e+14,0.0\n"), std::string::npos);
}

TEST_F(ReadInputTest, OutputDirectoryIsNamedAfterTheBaseName) {
  std::filesystem::create_directory("runs");
  Read("", "runs/test.in");
  EXPECT_EQ(p->OutputDir, "Dtest.in");
  EXPECT_EQ(OutputDirectoryName("a/b/c.in"), "Dc.in");
  EXPECT_EQ(OutputDirectoryName("plain"), "Dplain");
}

TEST_F(ReadInputTest, ASlaveReadsAlikeButWritesNoEcho) {
  p->Slave = 1;
  Read("Dose 1.1e14 DoseSplitting On");
  EXPECT_EQ(p->Simulations.NumberOfElements(), 2);
  EXPECT_TRUE(p->ParameterEcho.empty());
}

TEST_F(ReadInputTest, FiveLayersAreAccepted) {
  Read("NextLayer NextLayer NextLayer NextLayer");
  EXPECT_EQ(p->Layers.NumberOfElements(), 5);
}

TEST_F(ReadInputTest, TheExampleIsReadWhole) {
  const std::string example = testing::SourceDir() + "/examples/boron_10keV_si100_7deg.in";
  ::testing::internal::CaptureStderr();
  Read(ReadWholeFile(example), "boron.in");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(p->Atoms.NumberOfElements(), 2);
  EXPECT_STREQ(p->Atoms.GetNode(1)->Symbol, "B");
  EXPECT_EQ(LayerAt(1).basis.NumberOfElements(), 2);
  const Simulation& s = SimulationAt(1);
  EXPECT_EQ(s.ENERGY, 10000.0);
  EXPECT_EQ(s.Tha, 7.0);
  EXPECT_EQ(s.Projectiles[0], 1);
  EXPECT_EQ(s.NumberOfImplants, 1000);
  // The last keyword of the file was read.
  EXPECT_EQ(p->PearsonIV, 1);
  EXPECT_STREQ(p->HSTFile, "B10keV_Si100_7deg");
}

// The dose series with damage feedback: every input reads without a complaint and carries
// the damage constants that let defects survive.
TEST_F(ReadInputTest, TheDoseSeriesExamplesAreReadWhole) {
  for (const char* tilt : {"0", "7"}) {
    for (const char* dose : {"1e13", "1e14", "1e15"}) {
      const std::string name =
          std::string("boron_20keV_si100_") + tilt + "deg_dose_" + dose + ".in";
      SCOPED_TRACE(name);
      p = std::make_unique<Settings>();
      SetDefaults(*p);
      ::testing::internal::CaptureStderr();
      Read(ReadWholeFile(testing::SourceDir() + "/examples/" + name), "dose.in");
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      const Simulation& s = SimulationAt(1);
      EXPECT_EQ(s.Dose, std::stod(dose));
      EXPECT_EQ(s.Tha, std::stod(tilt));
      EXPECT_EQ(s.ENERGY, 20000.0);
      EXPECT_EQ(p->CteB, 0.5);
      EXPECT_EQ(p->CteC, 0.05);
      EXPECT_EQ(p->CteD, 9.8e-9);
      EXPECT_EQ(p->AmorphizationDensity, 4.99e21);
    }
  }
}

struct ErrorCase {
  const char* text;
  int status;
  const char* message;
};

class ReadInputErrorTest : public ReadInputTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReadInputErrorTest, EndsWithStatus) {
  const ErrorCase& c = GetParam();
  EXPECT_ENDS(Read(c.text), ::testing::ExitedWithCode(c.status % 256), c.message) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, ReadInputErrorTest,
    ::testing::Values(
        ErrorCase{"Verbose maybe", 602, "^# Boolean error \\(Verbose\\) in: case.in\n$"},
        ErrorCase{"ABC 0 0 1", 500, "^# Error: You must define de Y axe with FLAT token\n$"},
        ErrorCase{"Dose 1e13 DoseSplitting On DoseDistribution 2e13 0.0", 501,
                  "^# Error: Dose distribution greater than specified Dose\n$"},
        ErrorCase{"Atom A 1 1 0 Atom B 2 1 0 Atom C 3 1 0 Atom D 4 1 0 Atom E 5 1 0 "
                  "Atom F 6 1 0 Atom G 7 1 0 Atom H 8 1 0 Atom I 9 1 0 Atom J 10 1 0 "
                  "Atom K 11 1 0",
                  404, "^Maximum number of atoms reached. Please recompile.\n$"},
        ErrorCase{"NextLayer NextLayer NextLayer NextLayer NextLayer", 601,
                  "^# Error: ReadInput, 6 layers are declared; each layer needs its own RS0 "
                  "value\nMAXLAYER = 5\n$"},
        ErrorCase{"XTal 3 6 0 0 0 15", 600,
                  "^# Error: ReadInput, layer 1, basis atom 1 names element 3, but 2 atoms are "
                  "declared \\(elements 1..2 can be named\\)\n$"},
        ErrorCase{"XTal 1 6 0 0 0 15 NextLayer XTal2 1 0 0.5 6 0 0 0 15 15", 600,
                  "layer 2, basis atom 1 names element 0"},
        ErrorCase{"Atom A 1 1 0 Atom B 2 1 0 Atom C 3 1 0 Atom D 4 1 0 Atom E 5 1 0 "
                  "Atom F 6 1 0 Atom G 7 1 0 Atom H 8 1 0 Atom I 9 1 0 Atom J 10 1 0 "
                  "XTal 10 6 0 0 0 15",
                  600, "names element 10, but 10 atoms are declared \\(elements 1..9"},
        ErrorCase{"XTal 1 7 0 0 0 15", 600, "layer 1, basis atom 1 has centring 7, outside 1..6"},
        ErrorCase{"RS0 1 2 3 4 5 6 0.0", 601, "RS0 token must end with 0.0\nMAXLAYER = 5\n"}));

// --set: a simulation keyword in every block, a run keyword once over the file's value,
// and the echo ends with what the command line set.
TEST_F(ReadInputTest, CommandLineSettingsOverTheFile) {
  p->Reading.overrides = {"ENERGY=20000", "Tha=0", "Seed1=99", "HSTFile[=B20keV",
                          "UndamagedTarget=On"};
  Read("ENERGY 5000\nTha 7\nSeed1 5\nNextSimulation\nENERGY 6000\nDose 1e15\n");
  ASSERT_EQ(p->Simulations.NumberOfElements(), 2);
  for (int n : {1, 2}) {
    EXPECT_EQ(SimulationAt(n).ENERGY, 20000.0) << n;
    EXPECT_EQ(SimulationAt(n).Tha, 0.0) << n;
    EXPECT_EQ(SimulationAt(n).UndamagedTarget, 1) << n;
  }
  // What the command line does not name stays as the file has it.
  EXPECT_EQ(SimulationAt(2).Dose, 1e15);
  EXPECT_EQ(p->Seed1, 99);
  EXPECT_STREQ(p->HSTFile, "B20keV");
  const std::string& echo = p->ParameterEcho;
  EXPECT_NE(echo.find("Undamaged target = On\n"), std::string::npos);
  EXPECT_NE(echo.find("\n# Set on the command line, over the values of the input file (every "
                      "simulation):\n# --set ENERGY=20000\n# --set Tha=0\n# --set Seed1=99\n"),
            std::string::npos)
      << echo;
}

TEST_F(ReadInputTest, OutputDirectoryFromTheCommandLine) {
  p->Reading.outputDir = "sweep/e20";
  Read("ENERGY 5000\n");
  EXPECT_EQ(p->OutputDir, "sweep/e20");
  EXPECT_FALSE(std::filesystem::exists("sweep"));
  EXPECT_FALSE(std::filesystem::exists("Dcase.in"));
}

TEST_F(ReadInputTest, CommandLineSettingsTheReaderCannotTake) {
  struct Case {
    const char* setting;
    const char* message;  // regular expression
  } cases[] = {
      {"Energy=5", "--set Energy=5: Energy is not a keyword; did you mean ENERGY\\?"},
      {"Tilt=7", "did you mean Tha\\?"},
      {"ENERGY", "--set ENERGY: KEYWORD=VALUE expected"},
      {"XMax=30", "--set XMax=30: XMax describes a layer, an element or a list"},
      {"Atom=B 5 11 519", "Atom describes a layer, an element or a list"},
      {"NextSimulation=1", "NextSimulation describes"},
      {"ENERGY=ten", "--set ENERGY=ten: the value of ENERGY is not a number: ten"},
      {"ENERGY=40 keV", "--set ENERGY=40 keV: ENERGY takes eV: 40 keV would be read as 40 eV"},
      {"Tha=7 8", "--set Tha=7 8: \"8\" is more than the value of Tha"},
  };
  for (const Case& c : cases) {
    p->Reading.overrides = {c.setting};
    EXPECT_ENDS(Read("ENERGY 5000\n"), ::testing::ExitedWithCode(600 % 256), c.message)
        << c.setting;
  }
}

TEST_F(ReadInputTest, WithoutAnInputFileName) {
  std::string program = "ruvak";
  char* argv[] = {program.data(), nullptr};
  EXPECT_ENDS(ReadInput(*p, 1, argv), ::testing::ExitedWithCode(300 % 256),
              "^# Error, I do not known the name of input file.\n$");
}

}  // namespace
}  // namespace ruvak
