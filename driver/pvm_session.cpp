// Whether this process belongs to a PVM virtual machine. Only the PVM daemon starts PVM
// slaves, so without a running daemon libpvm is not asked at all: asked without a daemon it
// prints complaints on standard error and fails anyway.
#include "driver/pvm_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

// After <cstdio>: pvm3.h declares its FILE* functions only when stdio is known.
#include <pvm3.h>

namespace ruvak {

namespace {

bool RootWithoutPvmPermission() {
  return ::geteuid() == 0 && std::getenv("PVM_ALLOW_ROOT") == nullptr;
}

class PvmSession : public BackendSession {
 public:
  ~PvmSession() override { pvm_exit(); }
};

}  // namespace

const char* PvmDaemonAddressFile() {
  static std::string path;
  const char* directory = std::getenv("PVM_TMP");
  path = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/pvmd." +
         std::to_string(::getuid());
  return path.c_str();
}

std::unique_ptr<BackendSession> JoinPvm(int& parent) {
  parent = PvmNoParent;
  std::error_code error;
  if (!std::filesystem::exists(PvmDaemonAddressFile(), error)) return nullptr;
  // As root libpvm prints a banner on standard output and exits unless PVM_ALLOW_ROOT is
  // set. A daemon that spawned this process had that variable, and its tasks inherit its
  // environment, so without it this process cannot be a slave.
  if (RootWithoutPvmPermission()) {
    std::cerr << "# Warning: a PVM daemon runs but PVM_ALLOW_ROOT is not set; PVM will not "
                 "work for this process as root"
              << std::endl;
    return nullptr;
  }
  pvm_setopt(PvmAutoErr, 0);
  // PvmNoParent means started by the user; other negative results (no daemon reachable,
  // a stale address file) mean there is no parent either, and no enrolment.
  const int answer = pvm_parent();
  if (answer < 0 && answer != PvmNoParent) return nullptr;
  parent = answer;
  return std::make_unique<PvmSession>();
}

}  // namespace ruvak
