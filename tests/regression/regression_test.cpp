// Regression baselines: small whole simulations with fixed seeds, run in this process on
// one worker, whose result files (depth profiles, Pearson moments, damage profile, 3-D
// histograms) must stay bit for bit what they were when the baseline was taken.
//
// A change that is meant to move the numbers regenerates them on purpose:
//   RUVAK_UPDATE_GOLDEN=1 ctest -L regression
// and says in its commit message why the baselines changed. Any other change keeps them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "../driver/whole_run.h"
#include "../simulation/run_fixture.h"
#include "core/result_file.h"
#include "report/dual_pearson.h"
#include "report/join.h"
#include "report/run_summary.h"
#include "report/single_process.h"

namespace ruvak {
namespace {

namespace fs = std::filesystem;
using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::WorkingDirectory;

// Boron at 10 keV, 300 K, RS0 1.85: the implant of the field's usual comparisons.
constexpr char kBoronBeam[] =
    "Projectiles 1 0.0\nENERGY 10000.0\nTemperature 300.0\nDose 1e14\n"
    "PearsonIV On\nASCII On\n";

constexpr char kOxideOverCrystal[] =
    "Atom O 8 15.999 400.0\n"
    "Amorphous 2\n"
    "LatticeParameter 7.16 7.16 7.16\n"
    "XTal 2 6 0.000 0.000 0.000 15.0\nXTal 2 6 0.250 0.250 0.250 15.0\n"
    "XTal 3 6 0.125 0.125 0.125 20.0\nXTal 3 6 0.125 0.875 0.875 20.0\n"
    "XTal 3 6 0.875 0.125 0.875 20.0\nXTal 3 6 0.875 0.875 0.125 20.0\n"
    "XMin 0.0\nXMax 30.0\n"
    "NextLayer\n"
    "LatticeParameter 5.431 5.431 5.431\n"
    "XTal 2 6 0.00 0.00 0.00 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n"
    "XMin 30.0\nXMax 1.0e9\n";

// Dose splitting with damage constants that let the damage accumulate between pieces.
constexpr char kDoseSplitWithDamage[] =
    "RS0 1.85 1.85 0.0\nTha 0.0\nPhi 0.0\nNumberOfImplants 30\nDose 5.0e14\n"
    "DoseSplitting On\nDoseDistribution 1.0e14 4.0e14 0.0\n"
    "CteB 0.5\nCteC 0.7\nCteD 1.0e-8\nDoseRate 1.0e11\n"
    "AmorphizationDensity 4.99e21\nImplantationArea 100.0\n";

struct Case {
  const char* name;  // the input file name: the run writes D<name>
  std::string input;
};

// Shown by GoogleTest in place of the raw bytes of a case.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::string SiliconWith(const std::string& keywords) {
  return std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal + kBoronBeam +
         "RS0 1.85 0.0\n" + keywords;
}

const Case kCases[] = {
    {"amorphous_si", SiliconWith("Amorphous 2\nTha 7.0\nPhi 22.0\nNumberOfImplants 60\n")},
    {"random_medium_si", SiliconWith("Amorphous 3\nTha 7.0\nPhi 22.0\nNumberOfImplants 200\n")},
    {"si100_0deg", SiliconWith("Tha 0.0\nPhi 0.0\nNumberOfImplants 40\n")},
    {"si100_7deg", SiliconWith("Tha 7.0\nPhi 22.0\nNumberOfImplants 60\n")},
    {"oxide_over_si100_damage", std::string(run_test::kBoronInSilicon) + kOxideOverCrystal +
                                    kBoronBeam + kDoseSplitWithDamage},
};

std::string GoldenDir(const std::string& name) {
  return testing::SourceDir() + "/tests/golden/regression/" + name;
}

// Files larger than this (the 3-D histograms, megabytes each) are kept in the baseline as a
// digest of their bytes, so the repository holds kilobytes per case.
constexpr std::size_t kLargestKeptWhole = 64 * 1024;
constexpr char kDigestSuffix[] = ".digest";

// 64-bit FNV-1a of the bytes, with the length: any changed, added or removed byte shows.
std::string Digest(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes, fnv1a64 %016llx\n", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

// The result files of an output directory by name, large ones as digests; the parameter
// echo is left out, since it changes with every new keyword and holds no result, and so are
// the (empty) lock file of the run and the implant table, a fit to the profile the
// baseline already holds (its fit is tested on its own).
std::map<std::string, std::string> ResultFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name == "Parameters.out" || name == kOutputLockName || name == kDualPearsonName) continue;
    const std::string bytes = testing::ReadWholeFile(entry.path().string());
    if (bytes.size() > kLargestKeptWhole) {
      files[name + kDigestSuffix] = Digest(bytes);
    } else {
      files[name] = bytes;
    }
  }
  return files;
}

// The baseline as stored: digests are files of their own there.
std::map<std::string, std::string> BaselineFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename().string()] = testing::ReadWholeFile(entry.path().string());
  }
  return files;
}

void WriteGolden(const std::string& name, const std::map<std::string, std::string>& files) {
  const std::string dir = GoldenDir(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [file, text] : files) testing::WriteWholeFile(dir + "/" + file, text);
}

// The result files of a run against the baseline `name`, or the baseline taken anew.
void ExpectBaseline(const std::string& name, const std::map<std::string, std::string>& files) {
  ASSERT_FALSE(files.empty());
  const char* update = std::getenv("RUVAK_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    WriteGolden(name, files);
    GTEST_SKIP() << "baseline " << name << " regenerated";
  }
  ASSERT_TRUE(fs::is_directory(GoldenDir(name)))
      << "no baseline for " << name << ": run with RUVAK_UPDATE_GOLDEN=1";
  const auto golden = BaselineFiles(GoldenDir(name));
  for (const auto& [file, text] : golden) {
    const auto found = files.find(file);
    ASSERT_NE(found, files.end()) << file << " is no longer written";
    EXPECT_TRUE(found->second == text) << file << " differs from its baseline";
  }
  for (const auto& [file, text] : files) {
    EXPECT_TRUE(golden.count(file) != 0) << file << " is new: regenerate the baseline";
  }
}

class RegressionTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({5, 8, 14}); }
  WorkingDirectory directory_;
};

TEST_P(RegressionTest, ResultFilesMatchTheBaseline) {
  const Case& c = GetParam();
  auto p = ReadRun(c.input, c.name);
  std::string program = "ruvak";
  std::string file = c.name;
  char* argv[] = {program.data(), file.data(), nullptr};
  {
    CapturedCout quiet;
    const auto report = std::make_unique<RunReport>();
    const int simulationsRun = RunSimulationsInProcess(*p, *report, 2, argv);
    JoinSplitting(JoinRunOf(*p, simulationsRun));
    WriteJoinedProfileCsv(*p, report->Summary);
  }
  ExpectBaseline(c.name, ResultFiles(std::string("D") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Baselines, RegressionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole program with one local slave, on the case with damage feedback and several
// simulations: the master's damage profile steers every ion after the first, so the files
// hold whatever way that profile reaches the slave. The run summary (times) is left out.
TEST_F(RegressionTest, OneSlaveRunMatchesTheBaseline) {
  const std::string name = "oxide_over_si100_damage_one_slave";
  testing::WriteWholeFile(name, std::string(run_test::kBoronInSilicon) + kOxideOverCrystal +
                                    kBoronBeam + kDoseSplitWithDamage);
  testing::WriteWholeFile("load", "localhost 1\n");
  const testing::RunResult run = whole_run::RunToEnd(directory_.path(), {name}, {});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> files = ResultFiles("D" + name);
  files.erase("summary.json");
  ExpectBaseline(name, files);
}

}  // namespace
}  // namespace ruvak
