// The data that comes with the program: the table directory first, then the places beside
// the program where the source tree or an installation keeps it.

#include "core/data_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {
namespace {

TEST(DataFiles, TableDirectoryFirstThenBesideTheProgram) {
  testing::TempDir dir;
  const std::string primary = dir.path() + "/";
  const std::string self = ExecutableDirectory();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.back(), '/');
  const std::vector<std::string> directories = DataDirectories(primary);
  const std::vector<std::string> expected{primary, self + "../Tables/", self + "../share/ruvak/",
                                          self + "Tables/"};
  EXPECT_EQ(directories, expected);

  // Found nowhere: the place the user chose, for the message.
  EXPECT_EQ(FindDataFile(primary, "N99.nowhere"), primary + "N99.nowhere");
  // In the table directory: that one.
  testing::WriteWholeFile(dir.File("N14.den"), "0.1 1.0\n");
  EXPECT_EQ(FindDataFile(primary, "N14.den"), primary + "N14.den");
}

}  // namespace
}  // namespace ruvak
