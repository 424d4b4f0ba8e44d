// The parameter echo "Parameters.out", compared byte for byte with golden copies in
// tests/golden/config. Run with RUVAK_UPDATE_GOLDEN=1 to rewrite them after an intended
// change, and read the new copies before committing them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "config/settings.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = testing::SourceDir() + "/tests/golden/config/" + name;
  if (std::getenv("RUVAK_UPDATE_GOLDEN") != nullptr) {
    WriteWholeFile(path, actual);
    return;
  }
  EXPECT_EQ(ReadWholeFile(path), actual) << "golden file " << path;
}

// Reads `text` as the program does, in a directory of its own, and returns the echo the run
// writes to "Parameters.out".
std::string Echo(const std::string& text) {
  char previous[4096];
  EXPECT_NE(::getcwd(previous, sizeof previous), nullptr);
  TempDir dir;
  EXPECT_EQ(::chdir(dir.path().c_str()), 0);
  auto p = std::make_unique<Settings>();
  SetDefaults(*p);
  WriteWholeFile("echo.in", text);
  std::string program = "ruvak", file = "echo.in";
  char* argv[] = {program.data(), file.data(), nullptr};
  ReadInput(*p, 2, argv);
  EXPECT_EQ(::chdir(previous), 0);
  return p->ParameterEcho;
}

TEST(ParametersEcho, EmptyInput) {
  ExpectGolden("parameters_empty.out", Echo(""));
}

// Keywords that came after the echo's layout was fixed ("IonBatch", "ChannelStopping",
// "NonLocalShare"): a run without them (or with their defaults) keeps the echo of before, and
// a run that sets one records it at the end.
TEST(ParametersEcho, LaterKeywordsOnlyWhenSet) {
  const std::string plain = Echo("");
  struct Case {
    const char* input;
    const char* added;
  };
  const Case cases[] = {
      {"IonBatch 1\n", ""},
      {"IonBatch 16\n", "                 IonBatch =         16\n"},
      {"ChannelStopping 0\nNonLocalShare 0.15\n", ""},
      {"ChannelStopping 1\n", "          ChannelStopping =          1\n"},
      {"NonLocalShare 0.2\n", "            NonLocalShare =     0.2000\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Echo(c.input), plain + c.added) << c.input;
}

// Every kind of item with values that differ from the defaults: three elements, a pair
// table, two layers (one with a mixed basis site), a molecular ion, a simulation with a
// Miller direction and a split dose.
TEST(ParametersEcho, RichInput) {
  const char* input = R"(
    Atom Ga 31 69.723 240   Atom As 33 74.9216 285   Atom B 5 11.009 1480
    SpecificPotential 5 31 2   SpecificPotential 31 5 3   SpecificPotential 33 33 1
    EnergySpread 2 EnergySigma 25 POS 1 2 3 InteractionRadius 3 GhiLimit 0.05
    Verbose On Seed1 11 Seed2 22 Randomize 0 ABC 1 1 0 Cut_Tha 1.5 WinA 10 Therm Off
    MaxIterationsPerImplant 5000 MaxDepth 2e4 LevelOfSimulation 2

    Amorphous 1 LatticeParameter 5.6533 5.6533 5.6533 XMax 1000
    XTal 1 6 0 0 0 9.5   XTal2 2 3 0.75 6 0.25 0.25 0.25 10 12.5
    EDTFile[ EDT_GaAs ] EDTCreate 1
    NextLayer
    Amorphous 2 XMin 1000 XMax 5000 XTal 2 1 0.5 0.5 0.5 20

    Projectiles 3 3 0.0 ENERGY 2e4 Tha 7 Phi 22 Divergence 0.5 NumberOfImplants 500
    Dose 3e14 Temperature 77 RareEvent 3 RS0 1.6 1.9 0.0
    DoseSplitting On DoseDistribution 5e13 0.0
    NextSimulation
    Projectiles 2 0.0 Miller 1 DIR 1 1 1 DoseSplitting Off Dose 1e12

    REShow On pE 0.1 PearsonIV Yes ASCII 1 HSTFile[ my profile ] GPInit[ set logscale y ]
    GPPlot[ w l ] Stopping[ Local ] Ionization[ Firsov ] PreviousDamageFile[ Amorph1D.dat ]
    AmorphizationDensity 1e22 CteK 0.25 AnchoCajas 20
    ElectronicStopping Off LocalLossFactor 0.5 NonLocalLossFactor 2.25
  )";
  ExpectGolden("parameters_rich.out", Echo(input));
}

}  // namespace
}  // namespace ruvak
