// The output directory of whole runs: one run at a time, result files written whole or not
// at all, and a rerun that shows only its own profiles.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/result_file.h"
#include "driver/whole_run.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteWholeFile;

class OutputDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteWholeFile(dir.path() + "/load", "localhost 1\n"); }

  testing::RunResult Run(const std::string& input, std::vector<std::string> environment = {}) {
    WriteWholeFile(dir.path() + "/case.in", input);
    if (environment.empty()) environment = whole_run::RunEnvironment();
    return whole_run::RunToEnd(dir.path(), {"case.in"}, environment);
  }
  bool Exists(const std::string& name) const { return fs::exists(output() + "/" + name); }
  std::string output() const { return dir.path() + "/Dcase.in"; }

  TempDir dir;
};

TEST_F(OutputDirectoryTest, SecondRunInALockedDirectoryRefusesAtOnce) {
  fs::create_directories(output());
  ASSERT_TRUE(LockOutputDirectory(output()));  // this process stands for a running run
  const testing::RunResult run = Run(whole_run::BoronInSilicon(2));
  EXPECT_EQ(run.status, 303 % 256) << run.err;
  EXPECT_NE(run.err.find("# Error: ReadInput, the output directory Dcase.in is in use by another "
                         "run (lock Dcase.in/.ruvak.lock)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("Parameters.out"));
  EXPECT_EQ(run.out.find("Total slaves started"), std::string::npos);
}

// A full disk for the 3-D histogram (the files of a process may not grow beyond 32 KB):
// the run ends with 301 naming the file, and no truncated histogram is left behind.
TEST_F(OutputDirectoryTest, FailedResultWriteEndsTheRunNamingTheFile) {
  // The tables are generated without the limit first.
  ASSERT_EQ(Run(whole_run::BoronInSilicon(2)).status, 0);
  fs::remove(output() + "/Ion.01.histo3D.bin");
  const std::vector<std::string> environment = whole_run::RunEnvironment();
  std::string exports;
  for (const std::string& entry : environment) exports += "export " + entry + "; ";
  WriteWholeFile(dir.path() + "/case.in", whole_run::BoronInSilicon(2));
  const testing::RunResult run = testing::RunProgram(
      "/bin/sh",
      {"-c", exports + "trap '' XFSZ; ulimit -f 64; exec " + testing::RuvakBinary() + " case.in"},
      dir.path());
  EXPECT_EQ(run.status, 301 % 256) << run.err;
  EXPECT_NE(run.err.find("# Error: SaveHisto3D, Can't write Dcase.in/Ion.01.histo3D.bin"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("Ion.01.histo3D.bin"));
  for (const auto& entry : fs::directory_iterator(output())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// A rerun with one simulation fewer, whose workers cannot start ("load" grants none): nothing
// of the earlier run's profiles survives to be joined or shown as this run's.
TEST_F(OutputDirectoryTest, RerunRemovesTheEarlierProfilesOfItsName) {
  // Five ions a simulation: each profile needs one ion that stays in the target.
  const std::string two = whole_run::BoronInSilicon(5) + "NextSimulation\n";
  ASSERT_EQ(Run(two).status, 0);
  for (const char* name : {"B01_01", "B02_01", ".B01_01", ".B02_01"}) {
    ASSERT_TRUE(Exists(name)) << name;
  }
  WriteWholeFile(output() + "/Other01_01", "kept\n");
  WriteWholeFile(dir.path() + "/load", "localhost 0\n");
  const testing::RunResult rerun = Run(whole_run::BoronInSilicon(2));
  EXPECT_NE(rerun.status, 0);
  for (const char* name : {"B01_01", "B02_01", ".B01_01", ".B02_01"}) {
    EXPECT_FALSE(Exists(name)) << name << "\n" << rerun.out;
  }
  EXPECT_TRUE(Exists("Other01_01"));
}

// The other result files of an earlier run (CSV profiles, damage CSVs, 3-D histograms, the
// summary) go too: a rerun that collects no ion left them, and its summary listed them as
// its own when both runs started in the same second. A rerun lists only what it wrote.
TEST_F(OutputDirectoryTest, RerunRemovesEveryEarlierResultAndListsOnlyItsOwn) {
  const char* const results[] = {"profile_01_01.csv", "profile_02_01.csv",  "damage_01.csv",
                                 "damage_02.csv",     "Ion.01.histo3D.bin", "summary.json"};
  ASSERT_EQ(Run(whole_run::BoronInSilicon(5) + "NextSimulation\n").status, 0);
  for (const char* name : results) ASSERT_TRUE(Exists(name)) << name;
  WriteWholeFile(dir.path() + "/load", "localhost 0\n");
  EXPECT_NE(Run(whole_run::BoronInSilicon(2)).status, 0);
  for (const char* name : results) EXPECT_FALSE(Exists(name)) << name;
  WriteWholeFile(dir.path() + "/load", "localhost 1\n");
  ASSERT_EQ(Run(whole_run::BoronInSilicon(5)).status, 0);
  const std::string summary = testing::ReadWholeFile(output() + "/summary.json");
  EXPECT_NE(summary.find("\"profile_01_01.csv\""), std::string::npos) << summary;
  EXPECT_EQ(summary.find("_02"), std::string::npos) << summary;
}

}  // namespace
}  // namespace ruvak
