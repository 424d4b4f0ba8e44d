// The first run of a new target: the master builds every table once before the workers
// start, the workers only read them, and the messages read as progress, not as failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/whole_run.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::RunResult;
using testing::TempDir;
using testing::WriteWholeFile;

int Occurrences(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// Two workers, empty table directories named without their trailing '/' and without the
// radial densities, which the program finds beside itself. Standard error is a file.
TEST(FirstRun, MasterBuildsEveryTableOnceAndWorkersOnlyRead) {
  TempDir dir;
  TempDir tables;
  TempDir pvm;
  WriteWholeFile(dir.File("run.in"), whole_run::BoronInSilicon(6));
  WriteWholeFile(dir.File("load"), "localhost 2\n");
  const RunResult run = whole_run::RunToEnd(
      dir.path(), {"run.in"},
      {"PVM_TMP=" + pvm.path(), "TABLES3DDIR=" + tables.path(), "EDTDIR=" + tables.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& err = run.err;
  struct Expected {
    std::string piece;
    int count;
  } expected[] = {
      {"File not found", 1},
      {"# Not cached yet: the density table EDT_Si is built now and kept for later runs\n", 1},
      {"# Generating nuclear stopping table Zel0514.dat\n", 1},
      {"# Nuclear stopping table Zel0514.dat calculated in ", 1},
      {"# Generating     local inelastic stopping table", 1},
      {"# Generating non-local inelastic stopping table Z = 5", 1},
      {"\b", 0},  // no countdown into a file
      {"EDTDIR=" + std::string(tables.path()) + " has no trailing '/'", 1},
      {"# Simulation 1: B at 10000 eV, tilt 7 deg, rotation 22 deg, 6 ions\n", 1},
      {"#   results in Drun.in/\n", 1},
  };
  for (const Expected& e : expected)
    EXPECT_EQ(Occurrences(err, e.piece), e.count) << e.piece << "\n" << err;
  // The workers read what the master built. A worker still reading its tables when the other
  // has run all six ions is told to stop, so on a loaded machine only one may get that far.
  const int readings =
      Occurrences(err, "# Reading " + std::string(tables.path()) + "/InelLocal_14_05.dat\n");
  EXPECT_GE(readings, 1) << err;
  EXPECT_LE(readings, 2) << err;
  // The line that explains the "File not found" follows it.
  const size_t notFound = err.find("File not found");
  ASSERT_NE(notFound, std::string::npos);
  EXPECT_EQ(err.find("\n", notFound) + 1, err.find("# Not cached yet"));
  // The tables went into the directory, not beside it.
  for (const char* table : {"EDT_Si.lit", "Zel0514.lit", "InelLocal_14_05.dat"})
    EXPECT_TRUE(std::filesystem::exists(tables.File(table))) << table;
  // Standard output is not a terminal: the per-ion lines stay, the summary is not there.
  EXPECT_NE(run.out.find("\n      6 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("# Simulation 1"), std::string::npos);
}

}  // namespace
}  // namespace ruvak
