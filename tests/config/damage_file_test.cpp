// The damage profile a run starts from ("PreviousDamageFile["): what an earlier run wrote
// is read back, and whatever else the name points at is refused with the file and line,
// without being read whole (a device) or waited on (a FIFO).

#include "config/damage_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::TempDir;
using testing::WriteWholeFile;

// A profile as the damage model writes it: range, 100 bins, footer.
std::string Profile(int bins = kDamageProfileBins, const std::string& density = "0.00125") {
  std::ostringstream text;
  text << "# 0 1000 10\n";
  for (int bin = 0; bin < bins; ++bin) text << bin << " " << density << " 12.5\n";
  text << "# Distance(nm) defects/A^3  percentage_of_amorphization\n";
  return text.str();
}

TEST(DamageFile, AProfileOfAnEarlierRunIsReadBack) {
  TempDir dir;
  WriteWholeFile(dir.File("Amorph1D.dat"), Profile());
  DamageFileProfile profile;
  const DamageFileRead read = ReadDamageFile(dir.File("Amorph1D.dat"), profile);
  EXPECT_TRUE(read.opened);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(profile.max, 1000.0f);
  EXPECT_EQ(profile.width, 10.0f);
  EXPECT_EQ(profile.values[99], 0.00125f);
}

TEST(DamageFile, WhatIsNoProfileIsRefusedNamingFileAndLine) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string text;  // written to `path` unless empty
    std::string error;
  } cases[] = {
      {"/dev/zero", "", "/dev/zero: not a regular file"},
      {dir.File("fifo"), "", dir.File("fifo") + ": not a regular file"},
      {dir.File("passwd"), "root:x:0:0:root:/root:/bin/bash\n",
       dir.File("passwd") + ", line 1: \"# min max width\" expected"},
      {dir.File("short"), Profile(40), dir.File("short") + ", line 42: a bin"},
      // Beyond single precision, where the profile keeps it.
      {dir.File("inf"), Profile(100, "1e39"), dir.File("inf") + ", line 2: the defect density"},
      {dir.File("long"), Profile(101), dir.File("long") + ", line 102: more than 100 bins"},
      {dir.File("huge"), Profile() + std::string(kLargestDamageFileBytes, '#'),
       dir.File("huge") + ": larger than a damage profile"},
      {dir.File("none"), "", dir.File("none") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    if (!c.text.empty()) WriteWholeFile(c.path, c.text);
    DamageFileProfile profile;
    const std::string error = ReadDamageFile(c.path, profile).error;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path;
  }
}

}  // namespace
}  // namespace ruvak
