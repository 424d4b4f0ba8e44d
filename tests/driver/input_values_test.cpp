// Values that the reader accepts by their form but that the physics or the tables cannot
// take: each whole run ends at once with the input-error status and a message naming the
// keyword and the value, or (where the value is usable) runs to a sound end.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/whole_run.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::TempDir;
using testing::WriteWholeFile;

constexpr int kInputError = 600 % 256;

struct Case {
  const char* line;     // added to a valid input, so it replaces the value before it
  int status;           // as the shell sees it
  const char* message;  // expected on standard error
};

// Beam, geometry and statistics values that used to crash a worker (an out-of-range bin,
// a failed assertion in the partner search or the local loss), end it with the table-range
// error, or write NaN or inf into result files with status 0.
const Case kCases[] = {
    {"Miller 1 DIR 0 0 0", kInputError, "\"DIR\" 0 0 0"},
    {"Miller 1 DIR 1e308 1e308 0", kInputError, "\"DIR\" 1e+308 1e+308 0"},
    {"FLAT 1e308 1 0", kInputError, "\"FLAT\" 1e+308 1 0"},
    {"FLAT 2 0 0", kInputError, "\"FLAT\" 2 0 0: must not be parallel to ABC"},
    {"Divergence 1e308", kInputError, "\"Divergence\" 1e+308"},
    {"Divergence -1e308", kInputError, "\"Divergence\" -1e+308"},
    {"Cut_Tha 90 Cut_Phi 1e308", kInputError, "\"Cut_Phi\" 1e+308"},
    {"ENERGY 0", kInputError, "\"ENERGY\" 0: must be positive"},
    {"ENERGY -1", kInputError, "\"ENERGY\" -1"},
    {"ENERGY -1e308", kInputError, "\"ENERGY\" -1e+308"},
    {"ENERGY 1e9", kInputError, "\"ENERGY\" 1000000000: must be positive and below the largest"},
    {"ENERGY 2147483648", kInputError, "\"ENERGY\" 2147483648"},
    {"ThresholdEnergy 0", kInputError, "\"ThresholdEnergy\" 0"},
    {"ThresholdEnergy -3", kInputError, "\"ThresholdEnergy\" -3"},
    {"EnergySpread 2 EnergySigma 1e6", kInputError, "\"EnergySigma\" 1000000"},
    {"EnergySpread 1 EnergySigma 3e4", kInputError, "\"EnergySigma\" 30000"},
    {"InteractionRadius 1e3", kInputError, "\"InteractionRadius\" 1000"},
    {"InteractionRadius 0", kInputError, "\"InteractionRadius\" 0"},
    {"XTal 2 6 400 0 0 15", kInputError, "\"XTal\" 400 0 0"},
    {"XTal 2 6 1e308 0 0 15", kInputError, "\"XTal\" 1e+308 0 0"},
    {"XTal 2 6 0 -0.25 0 15", kInputError, "\"XTal\" 0 -0.25 0"},
    {"LatticeParameter 1e308 5.431 5.431", kInputError, "\"LatticeParameter\" 1e+308 5.431"},
    {"LatticeParameter 0 5.431 5.431", kInputError, "\"LatticeParameter\" 0 5.431"},
    {"Angles 90 0 90", kInputError, "\"Angles\" 90 0 90"},
    {"Dose 1e308", kInputError, "\"Dose\" 1e+308"},
    {"Dose 0", kInputError, "\"Dose\" 0"},
    {"Dose -1", kInputError, "\"Dose\" -1"},
    {"NumberOfImplants 0", kInputError, "\"NumberOfImplants\" 0"},
    {"ImplantationArea 0", kInputError, "\"ImplantationArea\" 0"},
    {"WinA 0", kInputError, "\"WinA\" 0"},
    {"AnchoCajas -1", kInputError, "\"AnchoCajas\" -1"},
    {"IonBatch 0", kInputError, "\"IonBatch\" 0"},
    {"ChannelStopping 2", kInputError, "\"ChannelStopping\" 2"},
    {"IonBatch 1000000", kInputError, "\"IonBatch\" 1000000"},
    {"Temperature -1", kInputError, "\"Temperature\" -1"},
    {"Atom Ge 32 72.6 0", kInputError, "\"Atom\" Ge 0"},
    {"HSTFile[ ../B ]", kInputError, "\"HSTFile[\" ../B:"},
    {"HSTFile[ sub/B ]", kInputError, "\"HSTFile[\" sub/B:"},
    // The second simulation is checked as well as the first.
    {"NextSimulation ENERGY -5", kInputError, "\"ENERGY\" -5"},
};

// Boron into silicon with two ions on one local worker, and `line` after the rest.
std::string InputWith(const std::string& line) {
  return whole_run::BoronInSilicon(2) + line + "\n";
}

class InputValuesTest : public ::testing::TestWithParam<Case> {};

TEST_P(InputValuesTest, EndsBeforeAnyWorkerNamingKeywordAndValue) {
  const Case& c = GetParam();
  TempDir dir;
  WriteWholeFile(dir.path() + "/load", "localhost 1\n");
  WriteWholeFile(dir.path() + "/case.in", InputWith(c.line));
  const testing::RunResult run =
      whole_run::RunToEnd(dir.path(), {"case.in"}, whole_run::RunEnvironment(), 120.0);
  EXPECT_EQ(run.status, c.status) << c.line << "\n" << run.err;
  EXPECT_NE(run.err.find("# Error: CheckValues, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << c.line << "\n" << run.err;
  // One message, from the master: no worker was started to report it again.
  EXPECT_EQ(run.err.find("CheckValues", run.err.find("CheckValues") + 1), std::string::npos);
  EXPECT_EQ(run.out.find("Total slaves started"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Rejected, InputValuesTest, ::testing::ValuesIn(kCases));

// A damage bin a billion times narrower than an Angstrom is usable: the profile grows to
// hold every depth and no deposit falls past its last bin.
TEST(InputValuesRunTest, TinyDamageBinWidthRunsToTheEnd) {
  TempDir dir;
  WriteWholeFile(dir.path() + "/load", "localhost 1\n");
  WriteWholeFile(dir.path() + "/case.in", InputWith("AnchoCajas 1e-9"));
  const testing::RunResult run =
      whole_run::RunToEnd(dir.path(), {"case.in"}, whole_run::RunEnvironment());
  EXPECT_EQ(run.status, 0) << run.err;
  // Depth, defect density and amorphous percentage of every bin, all numbers.
  std::istringstream lines(testing::ReadWholeFile(dir.path() + "/Dcase.in/Amorph1D.dat"));
  std::string line;
  int bins = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++bins;
    std::istringstream fields(line);
    double value = 0.0;
    for (int column = 0; column < 3; ++column) {
      ASSERT_TRUE(fields >> value) << line;
      EXPECT_TRUE(std::isfinite(value)) << line;
    }
  }
  EXPECT_EQ(bins, 100);
}

}  // namespace
}  // namespace ruvak
