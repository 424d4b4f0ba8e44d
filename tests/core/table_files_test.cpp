#include "core/table_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace ruvak {
namespace {

TEST(TableFiles, DirectoryFromEnvironmentIsVerbatimPrefix) {
  ::setenv("RUVAK_TEST_DIR", "/some/where/", 1);
  EXPECT_EQ(TableDirectory("RUVAK_TEST_DIR"), "/some/where/");
  ::unsetenv("RUVAK_TEST_DIR");
  EXPECT_EQ(TableDirectory("RUVAK_TEST_DIR"), "./Tables/");
  EXPECT_EQ(TableDirectory("RUVAK_TEST_DIR", "./"), "./");
}

// A user who names an existing directory means that directory; anything else stays a
// prefix of the file names, as before.
TEST(TableFiles, ExistingDirectoryWithoutSlashIsThatDirectory) {
  testing::TempDir dir;
  struct Case {
    std::string value;
    std::string directory;
  } cases[] = {
      {dir.path(), dir.path() + "/"},
      {dir.path() + "/", dir.path() + "/"},
      {dir.path() + "/run1_", dir.path() + "/run1_"},
      {dir.File("table.dat"), dir.File("table.dat")},  // a file is no directory
  };
  testing::WriteWholeFile(dir.File("table.dat"), "x");
  for (const Case& c : cases) {
    ::setenv("RUVAK_TEST_DIR", c.value.c_str(), 1);
    EXPECT_EQ(TableDirectory("RUVAK_TEST_DIR"), c.directory) << c.value;
  }
  ::unsetenv("RUVAK_TEST_DIR");
}

TEST(TableFiles, AtomicWriteCreatesParentsAndLeavesNoTemporary) {
  testing::TempDir dir;
  const std::string path = dir.File("a/b/table.dat");
  ASSERT_TRUE(WriteFileAtomically(path, [](std::FILE* f) { return std::fputs("abc", f) >= 0; }));
  EXPECT_EQ(testing::ReadWholeFile(path), "abc");
  EXPECT_FALSE(WriteFileAtomically(dir.File("a/b/other.dat"), [](std::FILE*) { return false; }));
  EXPECT_EQ(FileSize(dir.File("a/b/other.dat")), -1);
  EXPECT_EQ(FileSize(path + ".tmp" + std::to_string(::getpid())), -1);
}

TEST(TableFiles, ConcurrentWritersLeaveOneCompleteFile) {
  testing::TempDir dir;
  const std::string path = dir.File("shared.dat");
  const std::string content(1 << 20, 'x');
  pid_t children[4];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
      const bool ok = WriteFileAtomically(path, [&](std::FILE* f) {
        return std::fwrite(content.data(), 1, content.size(), f) == content.size();
      });
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(FileSize(path), static_cast<long>(content.size()));
}

}  // namespace
}  // namespace ruvak
