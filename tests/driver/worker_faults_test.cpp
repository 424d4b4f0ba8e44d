// Faults of workers and of the run, over both channels (PVM tasks of a real daemon, and
// local child processes): a stopped worker, workers killed by a signal, workers that fail
// on a missing table, damaged table caches of the right size, SIGTERM to the master, an
// interrupt while the workers generate their tables, and "load" files that start nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/table_files.h"
#include "driver/pvm_daemon.h"
#include "driver/whole_run.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadWholeFile;
using testing::RunResult;
using testing::TempDir;
using testing::WriteWholeFile;
using namespace whole_run;

enum class Slaves { kLocal, kPvm };

testing::PvmDaemon& Daemon() {
  static testing::PvmDaemon daemon;
  return daemon;
}

class WorkerFault : public ::testing::TestWithParam<Slaves> {
 protected:
  void SetUp() override {
    if (GetParam() == Slaves::kPvm && !Daemon().Running())
      GTEST_SKIP() << "no PVM daemon: " << Daemon().Why();
  }
  bool OverPvm() const { return GetParam() == Slaves::kPvm; }

  // The environment of a run with its tables in `tables` (the shared ones when empty).
  std::vector<std::string> Environment(const std::string& tables = "") {
    std::vector<std::string> extra = OverPvm()
                                         ? Daemon().Environment()
                                         : std::vector<std::string>{"PVM_TMP=" + no_daemon_.path()};
    if (tables.empty()) return RunEnvironment(extra);
    extra.push_back("TABLES3DDIR=" + tables);
    extra.push_back("EDTDIR=" + tables);
    return extra;
  }

  // A private copy of the shared tables without the files `leaveOut` names.
  std::string CopyOfTables(const TempDir& into,
                           const std::function<bool(const std::string&)>& leaveOut) {
    const std::string shared = SharedTableDirectory();
    const std::string copy = into.File("tables/");
    fs::create_directories(copy);
    for (const fs::directory_entry& entry : fs::directory_iterator(shared)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".tmp") != std::string::npos || leaveOut(name)) continue;
      fs::copy_file(entry.path(), copy + name);
    }
    return copy;
  }

  // Starts a run of `implants` ions over two workers and waits for its first collected ions.
  std::unique_ptr<BackgroundRun> StartRun(const TempDir& dir, int implants, int ionsFirst) {
    WriteWholeFile(dir.File("run.in"), BoronInSilicon(implants));
    WriteWholeFile(dir.File("load"), "localhost 2\n");
    auto run = std::make_unique<BackgroundRun>(dir.path(), std::vector<std::string>{"run.in"},
                                               Environment());
    const std::string ions = dir.File("Drun.in/DDBC_1D.dat");
    // The first run of a build generates the shared tables, slow on a loaded machine.
    EXPECT_TRUE(WaitUntil([&] { return LineCount(ions) >= ionsFirst; }, 600.0));
    return run;
  }

  TempDir no_daemon_;
};

INSTANTIATE_TEST_SUITE_P(Channels, WorkerFault, ::testing::Values(Slaves::kLocal, Slaves::kPvm),
                         [](const auto& info) {
                           return info.param == Slaves::kPvm ? std::string("Pvm")
                                                             : std::string("Local");
                         });

// One of two workers stopped (SIGSTOP): the other collects the ions, the stopped one is
// killed after the grace period, and the results are written.
TEST_P(WorkerFault, StoppedWorkerDoesNotHangTheMaster) {
  // Enough ions that the run is still going when a worker is stopped after the first one.
  constexpr int kIons = 150;
  TempDir dir;
  std::unique_ptr<BackgroundRun> run = StartRun(dir, kIons, 1);
  const std::vector<pid_t> workers = SlavesOnceThere(dir.path(), run->pid(), 2);
  ASSERT_EQ(workers.size(), 2u);
  ::kill(workers[0], SIGSTOP);
  const RunResult result = run->Wait(240.0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(IonDepths(result.out).size(), static_cast<size_t>(kIons));
  EXPECT_TRUE(fs::exists(dir.File("Drun.in/B01_01")));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
  EXPECT_TRUE(WaitUntil([&] { return SlavesIn(dir.path(), run->pid()).empty(); }, 30.0));
}

// Both local workers stopped (SIGSTOP) between ions: after a minute without a word the
// master says so, with each worker's process id and state, and keeps waiting; an interrupt
// then ends the run with what it collected. Before, it waited without a word. (A PVM
// task's process is not the master's to name.)
TEST_P(WorkerFault, AllWorkersStoppedAreNamedAfterALongSilence) {
  if (OverPvm()) GTEST_SKIP() << "the warning names local workers";
  TempDir dir;
  std::unique_ptr<BackgroundRun> run = StartRun(dir, 1000000, 2);
  const std::vector<pid_t> workers = SlavesOnceThere(dir.path(), run->pid(), 2);
  ASSERT_EQ(workers.size(), 2u);
  for (pid_t worker : workers) ::kill(worker, SIGSTOP);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadWholeFile(run->ErrPath()).find("# Warning: no worker") != std::string::npos;
      },
      120.0));
  ::kill(run->pid(), SIGINT);
  const RunResult result = run->Wait(60.0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("# Warning: no worker has sent anything for "));
  for (pid_t worker : workers)
    EXPECT_THAT(result.err, HasSubstr("pid " + std::to_string(worker) + ": stopped"));
  EXPECT_THAT(result.err, HasSubstr("still waiting, an interrupt (Ctrl-C) ends the run"));
  EXPECT_GE(IonDepths(result.out).size(), 2u);
  EXPECT_TRUE(fs::exists(dir.File("Drun.in/B01_01")));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
  EXPECT_TRUE(WaitUntil([&] { return SlavesIn(dir.path(), run->pid()).empty(); }, 30.0));
}

// Workers killed by a signal: the master says which and how (a local worker's signal is
// known; a PVM task's end says nothing of its cause), and ends with -1 after writing what
// it collected.
TEST_P(WorkerFault, WorkersKilledBySignal) {
  TempDir dir;
  std::unique_ptr<BackgroundRun> run = StartRun(dir, 1000000, 2);
  const std::vector<pid_t> workers = SlavesOnceThere(dir.path(), run->pid(), 2);
  ASSERT_EQ(workers.size(), 2u);
  // (SIGSEGV would be caught by the sanitizers' handler, which exits with 1.)
  for (pid_t worker : workers) ::kill(worker, SIGTERM);
  const RunResult result = run->Wait(120.0);
  EXPECT_EQ(result.status, 255) << result.err;
  const std::string how = OverPvm() ? ") ended without saying why" : ") was killed by signal 15";
  for (int worker : {1, 2})
    EXPECT_THAT(result.err, HasSubstr("# Error: worker " + std::to_string(worker) + " ("))
        << result.err;
  EXPECT_THAT(result.err, HasSubstr(how));
  EXPECT_THAT(result.err, HasSubstr("# Error: every slave of simulation 1 has ended"));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
}

// A radial density that is nowhere (no N93.den exists, beside the program or in the table
// directory): the master, which prepares every table before any worker starts, ends with
// the status of the unreadable file (300) and names it; no worker is started.
TEST_P(WorkerFault, AMissingTableEndsTheRunBeforeAnyWorker) {
  TempDir dir;
  const std::string tables = CopyOfTables(dir, [](const std::string&) { return false; });
  WriteWholeFile(dir.File("run.in"),
                 BoronInSilicon(4) + "Atom X 93 237.0 200.0\nXTal 3 6 0.5 0.5 0.5 15.0\n");
  WriteWholeFile(dir.File("load"), "localhost 2\n");
  const RunResult result = RunToEnd(dir.path(), {"run.in"}, Environment(tables), 240.0);
  EXPECT_EQ(result.status, 300 % 256) << result.err;
  EXPECT_THAT(result.err, HasSubstr("N93.den"));
  EXPECT_THAT(result.out, Not(HasSubstr("# Total slaves started")));
}

// Table caches damaged in place, 4 KB of 0xFF or of zeros with the size kept: each is seen
// as damaged and made again, and the run is the one with intact tables.
TEST_P(WorkerFault, DamagedCachesOfTheSameSizeAreMadeAgain) {
  // Each test is a process of its own, in any order: the shared caches are made here when
  // no earlier run of this build has made them yet.
  {
    TempDir warm;
    WriteWholeFile(warm.File("run.in"), BoronInSilicon(1));
    WriteWholeFile(warm.File("load"), "localhost 1\n");
    ASSERT_EQ(RunToEnd(warm.path(), {"run.in"}, Environment(), 600.0).status, 0);
  }
  TempDir dir;
  const std::string tables = CopyOfTables(dir, [](const std::string&) { return false; });
  std::vector<std::string> damaged;
  for (const fs::directory_entry& entry : fs::directory_iterator(tables)) {
    // The binary caches; the text form of the nuclear tables is their source here.
    const std::string name = entry.path().filename().string();
    const bool binary = name.ends_with(".lit") || name.starts_with("Inel");
    if (!binary || name.ends_with(".sum")) continue;
    std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(entry.file_size() / 4));
    const std::string block(std::min<size_t>(4096, entry.file_size() / 2),
                            damaged.size() % 2 == 0 ? '\xff' : '\0');
    file.write(block.data(), block.size());
    damaged.push_back(entry.path().string());
  }
  ASSERT_EQ(damaged.size(), 4u) << "the shared tables hold the caches of silicon and boron";
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(2));
  WriteWholeFile(dir.File("load"), "localhost 1\n");
  const RunResult result = RunToEnd(dir.path(), {"run.in"}, Environment(tables), 600.0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(IonDepths(result.out).size(), 2u);
  for (const std::string& path : damaged) {
    // A PVM worker's standard error goes to the daemon's log; the cache itself tells.
    if (!OverPvm()) {
      EXPECT_THAT(result.err,
                  HasSubstr("# Damaged table file " + path + " (checksum does not match)"));
    }
    EXPECT_EQ(CheckCacheFile(path), CacheRead::kRead) << path;
  }
}

// SIGTERM, as a batch scheduler sends it, ends the run as the first interrupt does.
TEST_P(WorkerFault, TerminateEndsTheRunInOrder) {
  TempDir dir;
  std::unique_ptr<BackgroundRun> run = StartRun(dir, 1000000, 3);
  ::kill(run->pid(), SIGTERM);
  const RunResult result = run->Wait(120.0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Exiting PVM processes: be patient\n"));
  EXPECT_GE(IonDepths(result.out).size(), 3u);
  EXPECT_TRUE(fs::exists(dir.File("Drun.in/B01_01")));
  // The summary says that the run was cut short, beside the ions it holds.
  const std::string summary = ReadWholeFile(dir.File("Drun.in/summary.json"));
  EXPECT_THAT(summary, HasSubstr("\"interrupted\": true"));
  EXPECT_THAT(summary, HasSubstr("\"implants\": 1000000"));
  EXPECT_THAT(summary, Not(HasSubstr("\"interrupted\": false")));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
  EXPECT_TRUE(SlavesIn(dir.path(), run->pid()).empty());
}

// An interrupt while the tables are generated (which takes a minute here) does not wait for
// them: the run ends at once, in order.
TEST_P(WorkerFault, InterruptWhileWorkersGenerateTables) {
  TempDir dir;
  const std::string tables = CopyOfTables(
      dir, [](const std::string& name) { return name.find(".den") == std::string::npos; });
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(10));
  WriteWholeFile(dir.File("load"), "localhost 2\n");
  BackgroundRun run(dir.path(), {"run.in"}, Environment(tables));
  // The master prepares the tables in a child of its own before any worker starts: once that
  // child is there, the master has its handlers and is waiting for the tables. (A fixed
  // sleep here raced the start of a master slowed by a loaded machine.)
  ASSERT_TRUE(WaitUntil([&] { return !SlavesIn(dir.path(), run.pid()).empty(); }, 60.0));
  ::kill(run.pid(), SIGINT);
  // Far below the time the tables take; a wait for them would be killed as a hang.
  const RunResult result = run.Wait(20.0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Exiting PVM processes: be patient\n"));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
  EXPECT_TRUE(WaitUntil([&] { return SlavesIn(dir.path(), run.pid()).empty(); }, 10.0));
}

// The process that prepares the tables killed (SIGKILL, as the out-of-memory killer does):
// the master says which process it was and how it ended, and ends with 137. Before, it ended
// with 137 and no word.
TEST_P(WorkerFault, KilledTablePreparationIsReported) {
  if (OverPvm()) GTEST_SKIP() << "the preparation is the same over every channel";
  TempDir dir;
  const std::string tables = CopyOfTables(
      dir, [](const std::string& name) { return name.find(".den") == std::string::npos; });
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(10));
  WriteWholeFile(dir.File("load"), "localhost 2\n");
  BackgroundRun run(dir.path(), {"run.in"}, Environment(tables));
  std::vector<pid_t> preparing;
  ASSERT_TRUE(WaitUntil(
      [&] {
        preparing = SlavesIn(dir.path(), run.pid());
        return !preparing.empty();
      },
      60.0));
  ::kill(preparing[0], SIGKILL);
  const RunResult result = run.Wait(60.0);
  EXPECT_EQ(result.status, 137) << result.err;
  EXPECT_THAT(result.err, HasSubstr("# Error: PrepareTablesForWorkers, the process that prepares "
                                    "the physics tables (pid " +
                                    std::to_string(preparing[0]) + ") was killed by signal 9"));
}

// "load" files that start no worker: status -1, and the reason on standard error.
TEST_P(WorkerFault, LoadThatStartsNoWorkerSaysWhy) {
  struct Case {
    const char* load;  // "<dir>": a directory
    const char* reason;
  } cases[] = {{"<dir>", "\"load\" is a directory\n"},
               {"", "\"load\" is empty\n"},
               {"localhost 0\n", "asks for 0 processes on every host\n"},
               {"localhost abc\n", "(localhost abc) has no whole number of processes\n"}};
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"), BoronInSilicon(2));
    if (std::string(c.load) == "<dir>") {
      fs::create_directory(dir.File("load"));
    } else {
      WriteWholeFile(dir.File("load"), c.load);
    }
    const RunResult result = RunToEnd(dir.path(), {"run.in"}, Environment(), 120.0);
    EXPECT_EQ(result.status, 255) << c.load << result.err;
    EXPECT_THAT(result.out, HasSubstr("# Total slaves started : 0\n")) << c.load;
    EXPECT_THAT(result.err, HasSubstr("# Error: no worker started: ")) << c.load;
    EXPECT_THAT(result.err, HasSubstr(c.reason)) << c.load;
  }
}

}  // namespace
}  // namespace ruvak
