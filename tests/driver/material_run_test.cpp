// A layer named from the material library runs as the same layer written out by hand.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "whole_run.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

// Boron into (100) silicon on one worker, the silicon written out (lattice, basis, faces,
// element) or named ("Material Si", its element declared by the program).
std::string BoronInto(bool named) {
  std::string input = whole_run::BoronInSilicon(30);
  if (!named) return input;
  for (const char* line : {"Atom Si 14 28.086 645.0\n", "LatticeParameter 5.431 5.431 5.431\n",
                           "XTal 2 6 0.00 0.00 0.00 15.0\n", "XTal 2 6 0.25 0.25 0.25 15.0\n",
                           "XMin 0.0\n", "XMax 1.0e9\n"}) {
    const size_t at = input.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    input.erase(at, std::string(line).size());
  }
  return "Material Si\n" + input;
}

TEST(MaterialRun, NamedSiliconRunsAsTheWrittenLayer) {
  std::string profiles[2];
  for (bool named : {false, true}) {
    TempDir dir;
    WriteWholeFile(dir.path() + "/load", "localhost 1\n");
    WriteWholeFile(dir.path() + "/run.in", BoronInto(named));
    const testing::RunResult run =
        whole_run::RunToEnd(dir.path(), {"run.in"}, whole_run::RunEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    profiles[named] = ReadWholeFile(dir.path() + "/Drun.in/profile_01_01.csv");
    EXPECT_FALSE(profiles[named].empty());
  }
  // One worker from the same seeds: the same ions, bit for bit.
  EXPECT_EQ(profiles[0], profiles[1]);
}

}  // namespace
}  // namespace ruvak
