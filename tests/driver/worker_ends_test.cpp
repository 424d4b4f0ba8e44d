// How the master learns and says how its workers ended: the lines it writes, the status it
// takes, why a "load" started no worker, and workers that do not end when asked to.

#include "driver/worker_ends.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "driver/memory_message.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using ::testing::EndsWith;
using testing::FlushCounter;
using ::testing::HasSubstr;

WorkerEnd Exited(int peer, int status, const std::string& said = "") {
  WorkerEnd end;
  end.peer = peer;
  end.id = 1000 + peer;
  end.how = WorkerEnd::How::kExited;
  end.code = status;
  end.reported = !said.empty();
  end.message = said;
  return end;
}

WorkerEnd Signalled(int peer, int signal) {
  WorkerEnd end = Exited(peer, 0);
  end.how = WorkerEnd::How::kSignalled;
  end.code = signal;
  return end;
}

// The master notes the ends after every message, mostly none: then the error stream is left
// alone, and with it the standard output tied to it (a flush would cost a system call per
// ion line). An end is said and flushed, the tied stream first.
TEST(WorkerEnds, NothingToSayFlushesNothing) {
  FlushCounter outBuffer, errBuffer;
  std::ostream out(&outBuffer), err(&errBuffer);
  err.tie(&out);
  WorkerEnds ends;
  out << "ion line\n";
  ends.Note({}, err);
  EXPECT_EQ(outBuffer.flushes, 0);
  EXPECT_EQ(errBuffer.flushes, 0);
  EXPECT_EQ(errBuffer.str(), "");
  ends.Note({Exited(0, 300)}, err);
  EXPECT_GE(outBuffer.flushes, 1);
  EXPECT_GE(errBuffer.flushes, 1);
  EXPECT_THAT(errBuffer.str(), HasSubstr("exited with status 300"));
}

// The master's status when its workers are gone: theirs only when all failed alike.
TEST(WorkerEnds, StatusAndLines) {
  const std::string table = "# Error: Inel::FFF, Can't write in Tables/InelLocal_14_05.dat\n";
  struct Case {
    const char* name;
    std::vector<WorkerEnd> ends;
    int workers;
    int status;
    std::string err;
  } cases[] = {
      {"both workers fail on the same table",
       {Exited(0, 301, table), Exited(1, 301, table)},
       2,
       301,
       "# Error: worker 1 (pid 1000) exited with status 301\n# Error: worker 1 said: " + table +
           "# Error: worker 2 (pid 1001) exited with status 301\n"},
      {"different statuses", {Exited(0, 300), Exited(1, 407)}, 2, -1, ""},
      {"one of two has not ended", {Exited(0, 300)}, 2, -1, ""},
      {"killed by signals",
       {Signalled(0, SIGSEGV), Signalled(1, SIGSEGV)},
       2,
       -1,
       "# Error: worker 1 (pid 1000) was killed by signal 11"},
      {"a worker that ended with 0 failed nothing", {Exited(0, 0)}, 1, -1, ""},
      {"a message without its line end gets one",
       {Exited(0, 300, "# Error: text")},
       1,
       300,
       "said: # Error: text\n"},
      {"line ends before a message are left out",
       {Exited(0, 300, "\n# Error: EDT1D::ReadTable, text\n# Generate it\n")},
       1,
       300,
       "said: # Error: EDT1D::ReadTable, text\n# Generate it\n"},
  };
  for (const Case& c : cases) {
    WorkerEnds ends;
    std::ostringstream err;
    ends.Note(c.ends, err);
    EXPECT_EQ(ends.CommonStatus(c.workers, -1), c.status) << c.name;
    EXPECT_THAT(err.str(), HasSubstr(c.err)) << c.name;
    if (!c.ends.empty()) {
      EXPECT_THAT(err.str(), EndsWith("\n")) << c.name;
    }
  }
}

TEST(WorkerEnds, FailureMessageRoundTrip) {
  MemoryMessage message;
  PackWorkerFailure(message, 407, "# Error: TBL::Energy, beyond the tables\n");
  MemoryMessage received;
  received.Assign(message.Data());
  int status = 0;
  std::string text;
  UnpackWorkerFailure(received, status, text);
  EXPECT_EQ(status, 407);
  EXPECT_EQ(text, "# Error: TBL::Energy, beyond the tables\n");
}

// Every "load" that starts nothing says why, in one line with its line end.
TEST(WorkerEnds, WhyALoadStartedNoWorker) {
  struct Case {
    const char* name;
    std::string content;  // "<dir>" makes "load" a directory, "<none>" leaves it out
    const char* reason;
  } cases[] = {
      {"a directory", "<dir>", "load\" is a directory"},
      {"binary data",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "is not a text file"},
      {"empty", "", "load\" is empty"},
      {"blank", "  \n\n", "load\" is empty"},
      {"zero processes", "localhost 0\n", "asks for 0 processes on every host"},
      {"a count that is not a number", "localhost abc\n", "(localhost abc) has no whole number"},
      {"a host without a count", "localhost\n", "(localhost ) has no whole number"},
      {"hosts that refused", "nosuchhost.invalid 2\n", "none of the processes"},
      {"no load at all", "<none>", "no process could be started on this machine"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string path = dir.File("load");
    if (c.content == "<dir>") {
      std::filesystem::create_directory(path);
    } else if (c.content != "<none>") {
      testing::WriteWholeFile(path, c.content);
    }
    const std::string why = WhyNoWorkerStarted(path);
    EXPECT_THAT(why, HasSubstr("# Error: no worker started: ")) << c.name;
    EXPECT_THAT(why, HasSubstr(c.reason)) << c.name << ": " << why;
    EXPECT_THAT(why, EndsWith("\n")) << c.name;
    EXPECT_EQ(why.find('\n'), why.size() - 1) << c.name;
  }
}

// Workers asked to end: one that ends on SIGTERM, one that is stopped, one that ignores
// SIGTERM. All are gone (and reaped) soon after the grace period.
TEST(WorkerEnds, EndChildrenKillsWhatDoesNotEnd) {
  enum class Kind { kPlain, kStopped, kDeaf };
  std::vector<pid_t> children;
  for (Kind kind : {Kind::kPlain, Kind::kStopped, Kind::kDeaf}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (kind == Kind::kDeaf) ::signal(SIGTERM, SIG_IGN);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
      if (kind == Kind::kStopped) ::raise(SIGSTOP);
      for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    children.push_back(child);
  }
  // The stopped one has stopped before it is asked to end.
  int status = 0;
  ASSERT_EQ(::waitpid(children[1], &status, WUNTRACED), children[1]);
  ASSERT_TRUE(WIFSTOPPED(status));
  EndChildren(children, 0.3);
  for (pid_t child : children) {
    errno = 0;
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1) << "not reaped: " << child;
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
}  // namespace ruvak
