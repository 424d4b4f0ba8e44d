// The program's entry: the built binary run as a user runs it, and the pieces of the
// entry that can be checked on their own.

#include "driver/run_modes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/backend.h"
#include "driver/whole_run.h"
#include "support/test_support.h"
#ifdef RUVAK_WITH_PVM
#include "driver/pvm_session.h"
#endif

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::RunProgram;
using testing::RunResult;
using testing::RuvakBinary;
using testing::TempDir;
using testing::WriteWholeFile;

const char kBanner[] = "\n[RUVAK] RUVAK (PVM Parallel version) (Version 2003.10.13) DAMAGE1D\n\n";

// Runs the binary in `dir` with an empty PVM directory, so no daemon is found and the
// process is the master.
RunResult RunRuvak(const TempDir& dir, const std::vector<std::string>& arguments) {
  TempDir pvm;
  return RunProgram(RuvakBinary(), arguments, dir.path(), {"PVM_TMP=" + pvm.path()});
}

// A "load" that names no usable host: the master reads, echoes, sets the run up, starts
// no slave and ends with status -1.
TEST(Program, MasterWritesTheBannerReadsAndEchoes) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), whole_run::BoronInSilicon(10) + "ENERGY 5000\n");
  WriteWholeFile(dir.File("load"), "nosuchhost.invalid 1\n");
  const RunResult result = RunRuvak(dir, {"run.in"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out.rfind(kBanner, 0), 0u) << result.out;
  EXPECT_NE(result.out.find("# Total slaves started : 0\n"), std::string::npos) << result.out;
  const std::string echo = ReadWholeFile(dir.File("Drun.in/Parameters.out"));
  EXPECT_NE(echo.find("                   ENERGY =      5000.\n"), std::string::npos);
}

// With a second argument that is not 0 the saved profiles are replayed, and no slave is
// started; without saved profiles that fails as a file that cannot be read. With 0 the
// run is a normal master run.
TEST(Program, DisplayFlag) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), whole_run::BoronInSilicon(10));
  WriteWholeFile(dir.File("load"), "nosuchhost.invalid 1\n");
  const RunResult display = RunRuvak(dir, {"run.in", "1"});
  EXPECT_EQ(display.status, 300 % 256);
  EXPECT_EQ(display.out.find("# Starting"), std::string::npos) << display.out;
  const RunResult normal = RunRuvak(dir, {"run.in", "0"});
  EXPECT_EQ(normal.status, 255);
  EXPECT_NE(normal.out.find("# Starting 1 processes in nosuchhost.invalid --> ERROR\n"),
            std::string::npos)
      << normal.out;
}

TEST(Program, Failures) {
  struct Case {
    const char* name;
    const char* input;  // written to "run.in" when not null
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {"missing input file",
       nullptr,
       {"absent.in"},
       300 % 256,
       "# Error: Input::ReadParameters, Can't open absent.in\n"},
      {"no argument", nullptr, {}, 300 % 256, "# Error, I do not known the name of input file.\n"},
      {"bad switch",
       "Verbose maybe",
       {"run.in"},
       602 % 256,
       "# Boolean error (Verbose) in: run.in\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.input != nullptr) WriteWholeFile(dir.File("run.in"), c.input);
    const RunResult result = RunRuvak(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, kBanner) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
}

// A simulation whose collected ions cannot fit in the machine's memory (2^31 ions of about
// 100 bytes) is refused at the start with the figures, before any table is prepared;
// before, it was accepted and would have run out of memory hours later.
TEST(Program, IonsBeyondTheMachinesMemoryAreRefusedAtTheStart) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), whole_run::BoronInSilicon(2147483647));
  const RunResult result = RunRuvak(dir, {"run.in"});
  EXPECT_EQ(result.status, 302 % 256) << result.err;
  EXPECT_NE(result.err.find("# Error: RunMasterSimulations, simulation 1 would keep 2147483647 "
                            "ions of up to "),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(" GB of memory of this machine: give fewer NumberOfImplants\n"),
            std::string::npos)
      << result.err;
}

// A file in the way of the output directory: the echo cannot be written, which is
// reported, and the run goes on.
TEST(Program, UnusableOutputDirectory) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), whole_run::BoronInSilicon(10));
  WriteWholeFile(dir.File("load"), "nosuchhost.invalid 1\n");
  WriteWholeFile(dir.File("Drun.in"), "in the way");
  const RunResult result = RunRuvak(dir, {"run.in"});
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("# Warning: ReadInput, Can't create the output directory Drun.in"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Error: Input::WriteParameters, Can't open Drun.in/Parameters.out\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadWholeFile(dir.File("Drun.in")), "in the way");
}

TEST(RunModes, DisplayRequested) {
  struct Case {
    std::vector<std::string> arguments;
    bool display;
  } cases[] = {{{"ruvak", "in"}, false},      {{"ruvak", "in", "1"}, true},
               {{"ruvak", "in", "0"}, false}, {{"ruvak", "in", "2x"}, true},
               {{"ruvak", "in", "x"}, false}, {{"ruvak", "in", "-1", "extra"}, true}};
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(DisplayRequested(static_cast<int>(c.arguments.size()), argv.data()), c.display)
        << c.arguments.size();
  }
}

TEST(RunModes, TotalTimeLinesAreAppended) {
  TempDir dir;
  AppendTotalTime(dir.File("Total_time").c_str(), 3.0, "a.in");
  AppendTotalTime(dir.File("Total_time").c_str(), 125.5, "b.in");
  EXPECT_EQ(ReadWholeFile(dir.File("Total_time")),
            " Elapsed time :        3 sec.\t\ta.in\n Elapsed time :    125.5 sec.\t\tb.in\n");
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

#ifdef RUVAK_WITH_PVM
TEST(ProcessRole, NoDaemonMeansMaster) {
  TempDir pvm;
  ScopedEnv tmp("PVM_TMP", pvm.path().c_str());
  EXPECT_EQ(std::string(PvmDaemonAddressFile()),
            pvm.path() + "/pvmd." + std::to_string(::getuid()));
  const ProcessRole role = FindProcessRole();
  EXPECT_FALSE(role.IsSlave());
  EXPECT_EQ(role.backend, Backend::kLocal);
  EXPECT_EQ(role.session, nullptr);
}

// libpvm refuses root without PVM_ALLOW_ROOT by printing a banner and exiting; a root
// process without that permission is the master and never enters libpvm.
TEST(ProcessRole, RootWithoutPvmPermissionNeverEntersLibpvm) {
  if (::geteuid() != 0) GTEST_SKIP() << "only meaningful as root";
  TempDir pvm;
  ScopedEnv tmp("PVM_TMP", pvm.path().c_str());
  ScopedEnv allow("PVM_ALLOW_ROOT", nullptr);
  WriteWholeFile(PvmDaemonAddressFile(), "/nonexistent/socket");
  ::testing::internal::CaptureStderr();
  const ProcessRole role = FindProcessRole();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(role.IsSlave());
  EXPECT_EQ(role.backend, Backend::kLocal);
  EXPECT_EQ(role.session, nullptr);
  EXPECT_NE(err.find("PVM_ALLOW_ROOT is not set"), std::string::npos) << err;
}
#endif

// The first interrupt asks the run to stop and says so; the second one ends the process.
TEST(Interrupt, FirstRequestsStopSecondEndsTheProcess) {
  EXPECT_ENDS(
      {
        StopRequested = 0;
        std::signal(SIGINT, OnInterrupt);
        std::raise(SIGINT);
        if (StopRequested != 1) std::_Exit(3);
        std::raise(SIGINT);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(Interrupt, MessageOnStandardOutput) {
  StopRequested = 0;
  ::testing::internal::CaptureStdout();
  OnInterrupt(SIGINT);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Exiting PVM processes: be patient\n");
  EXPECT_EQ(StopRequested, 1);
  StopRequested = 0;
  std::signal(SIGINT, SIG_DFL);
}

TEST(RunModes, Banner) {
  std::ostringstream out;
  WriteBanner(out);
  EXPECT_EQ(out.str(), kBanner);
}

}  // namespace
}  // namespace ruvak
