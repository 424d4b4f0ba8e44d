#include "driver/run_preparation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "driver/load_file.h"
#include "driver/run_modes.h"
#include "simulation/parameters.h"
#include "simulation/table_preparation.h"

namespace ruvak {

namespace {

// How often the master looks at an interrupt while the tables are being built.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

// Builds the tables in a child process and waits for it, so that an interrupt stops the run
// at once instead of after minutes of table generation. The tables are files: the master
// itself needs none of them in memory. A child that fails has said why on standard error;
// the master ends with its status.
void PrepareInChild(Parameters& p) {
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    PrepareTables(p);
    return;
  }
  if (child == 0) {
    // A first interrupt is the master's to handle; the child is ended by it.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    int status = kStatusOk;
    try {
      PrepareTables(p);
    } catch (const Error& error) {
      status = ReportError(error);
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0) return;
    if (StopRequested != 0) {
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0) {
      }
      return;
    }
    std::this_thread::sleep_for(kInterruptPoll);
  }
  // The child has said why; the master ends with its status and no text of its own.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) throw Error(WEXITSTATUS(status), "");
  // A signal leaves the child no word of its own (SIGKILL, the kernel's out-of-memory
  // killer): the master says which child it was and how it ended, and keeps the status a
  // shell gives a process killed so.
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    throw Error(128 + signal,
                "# Error: PrepareTablesForWorkers, the process that prepares the "
                "physics tables (pid " +
                    std::to_string(child) + ") was killed by signal " + std::to_string(signal) +
                    " (" + ::strsignal(signal) + ")\n");
  }
}

}  // namespace

bool WorkersMayStart(Backend backend) {
  if (backend == Backend::kMpi) return true;
  const bool overPvm = backend == Backend::kPvm;
  std::vector<LoadEntry> load;
  if (!ReadLoadFile(kLoadFile, load)) return !overPvm;
  for (const LoadEntry& entry : load) {
    if (entry.count > 0 && (overPvm || IsThisMachine(entry.host))) return true;
  }
  return false;
}

void PrepareTablesForWorkers(Parameters& p, Backend backend) {
  if (!WorkersMayStart(backend)) return;
  // An MPI library does not allow its processes to fork.
  if (backend == Backend::kMpi) {
    PrepareTables(p);
  } else {
    PrepareInChild(p);
  }
}

}  // namespace ruvak
