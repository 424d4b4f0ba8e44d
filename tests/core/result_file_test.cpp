#include "core/result_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

int FilesIn(const std::string& directory) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    static_cast<void>(entry);
    ++files;
  }
  return files;
}

// Runs `body` in a child whose files may not grow beyond `limit` bytes (a full disk as a
// process sees it: writes fail with EFBIG), and returns its exit status.
template <class Body>
int WithFileSizeLimit(rlim_t limit, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// `write` with files limited to 4 KB, in the death-test child.
void WriteOnAFullDisk(const std::function<void()>& write) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &small);
  write();
}

TEST(ResultFile, ReplacesTheFileWholeAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.File("profile");
  WriteWholeFile(path, "old contents that are longer than the new ones\n");
  ASSERT_EQ(WriteFileReplacing(path, "new\n"), WriteOutcome::kWritten);
  EXPECT_EQ(ReadWholeFile(path), "new\n");
  const std::string binary("\0\1\2\xff", 4);
  ASSERT_EQ(WriteFileReplacing(path, binary), WriteOutcome::kWritten);
  EXPECT_EQ(ReadWholeFile(path), binary);
  EXPECT_EQ(FilesIn(dir.path()), 1);
  EXPECT_EQ(WriteFileReplacing(dir.File("missing/profile"), "x"), WriteOutcome::kNotOpened);
  // A file given in pieces, one of them empty, holds them one after the other.
  const std::string_view parts[] = {"head\n", "", binary};
  ASSERT_EQ(WriteFileReplacing(path, parts), WriteOutcome::kWritten);
  EXPECT_EQ(ReadWholeFile(path), "head\n" + binary);
  EXPECT_EQ(FilesIn(dir.path()), 1);
}

// A write that fails half-way leaves the earlier file as it was and no temporary beside it;
// the checked writers end the run with status 301 naming the file.
TEST(ResultFile, FailedWriteKeepsTheEarlierFile) {
  TempDir dir;
  const std::string path = dir.File("Ion.01.histo3D.bin");
  WriteWholeFile(path, "complete earlier file\n");
  const std::string big(1 << 16, 'x');
  EXPECT_EQ(
      WithFileSizeLimit(
          4096, [&] { return WriteFileReplacing(path, big) == WriteOutcome::kFailed ? 0 : 1; }),
      0);
  // A later part that does not fit fails the whole file the same way.
  const std::string_view parts[] = {"header fits\n", big};
  EXPECT_EQ(
      WithFileSizeLimit(
          4096, [&] { return WriteFileReplacing(path, parts) == WriteOutcome::kFailed ? 0 : 1; }),
      0);
  EXPECT_EQ(ReadWholeFile(path), "complete earlier file\n");
  EXPECT_EQ(FilesIn(dir.path()), 1);

  struct Case {
    const char* name;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"replacing", [&] { SaveResultFile(path, big, "SaveHisto3D", /*skippable=*/true); }},
      {"appending", [&] { AppendResultFile(dir.File("Total_time"), big, "AppendTotalTime"); }},
  };
  for (const Case& c : cases) {
    EXPECT_ENDS(WriteOnAFullDisk(c.write), ::testing::ExitedWithCode(301 % 256),
                "# Error: .*, Can't write .*(Total_time|histo3D)")
        << c.name;
  }
  EXPECT_EQ(ReadWholeFile(path), "complete earlier file\n");
}

TEST(ResultFile, SkippableFileThatCannotBeCreatedIsLeftOut) {
  TempDir dir;
  SaveResultFile(dir.File("missing/PearsonIV_01.dat"), "x", "SavePearsonIV", true);
  EXPECT_ENDS(SaveResultFile(dir.File("missing/.B01_01"), "x", "SaveHisto"),
              ::testing::ExitedWithCode(301 % 256), "# Error: SaveHisto, Can't create .*B01_01\n");
}

// One process may lock its directory again; another process is refused while the first
// lives, and gets the lock once the first has ended.
TEST(ResultFile, OutputDirectoryLockExcludesOtherProcesses) {
  TempDir dir;
  auto lockInChild = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(LockOutputDirectory(dir.path()) ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(lockInChild(), 0);  // nobody holds it
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const char held = LockOutputDirectory(dir.path()) ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(2);
    for (;;) ::sleep(1);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  const bool refused = lockInChild() == 1;
  EXPECT_TRUE(refused);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(lockInChild(), 0);
  EXPECT_TRUE(LockOutputDirectory(dir.path()));
  EXPECT_TRUE(LockOutputDirectory(dir.path()));
}

}  // namespace
}  // namespace ruvak
