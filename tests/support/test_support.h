#pragma once
// Shared helpers of the test programs: temporary directories, whole files, and running
// the ruvak binary as a user would.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ruvak::testing {

// A fresh directory under /tmp, removed with its contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& text);

struct RunResult {
  int status = 0;  // the exit status as the shell sees it (0..255), 128+n after signal n
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in directory `directory`, standard input from
// /dev/null, extra `environment` entries ("NAME=value") added to the current ones.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory,
                     const std::vector<std::string>& environment = {});

// Absolute path of the source tree and of the built ruvak binary.
std::string SourceDir();
std::string RuvakBinary();

// A string buffer that counts how often it is flushed: for output that must not cost a
// system call per line.
class FlushCounter : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

// Runs `statement` as the program's entry runs a run: an error it throws ends the process
// with the error's text on standard error and its status. For death tests of failures.
void EndLikeTheProgram(const std::function<void()>& statement);

}  // namespace ruvak::testing

// A death test of a failure: `statement` ends the process as the program would end.
#define EXPECT_ENDS(statement, predicate, regex) \
  EXPECT_EXIT(::ruvak::testing::EndLikeTheProgram([&] { statement; }), predicate, regex)
