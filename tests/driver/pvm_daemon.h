#pragma once
// A PVM daemon for the tests that need a virtual machine. The CI starts one and names its
// directory in PVM_TMP; without it (a developer running the tests by hand) the fixture
// starts a private daemon in a fresh temporary directory and stops it at the end, so a
// test never depends on, nor disturbs, a daemon the user runs. The test process itself is
// set up to talk to that daemon (PVM_TMP, and PVM_ALLOW_ROOT, which PVM demands of root).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace ruvak::testing {

class PvmDaemon {
 public:
  PvmDaemon() {
    ::setenv("PVM_ALLOW_ROOT", "1", 1);
    const char* tmp = std::getenv("PVM_TMP");
    if (tmp != nullptr && std::filesystem::exists(AddressFile(tmp))) {
      tmp_ = tmp;
      return;
    }
    if (!std::filesystem::exists(kDaemonProgram)) {
      why_ = std::string(kDaemonProgram) + " is not installed";
      return;
    }
    own_ = std::make_unique<TempDir>();
    tmp_ = own_->path();
    ::setenv("PVM_TMP", tmp_.c_str(), 1);
    Start();
  }
  ~PvmDaemon() {
    if (pid_ <= 0) return;
    // A daemon that stops ends every task it knows of, and this process may still be one
    // while the daemon learns that it has left PVM.
    ::signal(SIGTERM, SIG_IGN);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  PvmDaemon(const PvmDaemon&) = delete;
  PvmDaemon& operator=(const PvmDaemon&) = delete;

  bool Running() const { return why_.empty(); }
  // Why no daemon is available.
  const std::string& Why() const { return why_; }
  // The entries a program started by a test needs to reach the daemon.
  std::vector<std::string> Environment() const { return {"PVM_TMP=" + tmp_, "PVM_ALLOW_ROOT=1"}; }

 private:
  static constexpr char kDaemonProgram[] = "/usr/bin/pvmd";
  static std::string AddressFile(const std::string& tmp) {
    return tmp + "/pvmd." + std::to_string(::getuid());
  }

  void Start() {
    const std::string log = tmp_ + "/pvmd.stdout";
    pid_ = ::fork();
    if (pid_ == 0) {
      // Its own session: the daemon's output and signals are not the test's.
      ::setsid();
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::setenv("PVM_WD", tmp_.c_str(), 1);
      ::execl(kDaemonProgram, kDaemonProgram, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready once its address file is written (a tenth of a second on a quiet machine).
    for (int i = 0; i < 400 && !std::filesystem::exists(AddressFile(tmp_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!std::filesystem::exists(AddressFile(tmp_)))
      why_ = "pvmd did not start: " + ReadWholeFile(log);
  }

  std::unique_ptr<TempDir> own_;
  std::string tmp_;
  pid_t pid_ = -1;
  std::string why_;
};

}  // namespace ruvak::testing
