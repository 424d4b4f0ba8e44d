// Whether this process was spawned by a PVM master. Only the PVM daemon starts slaves,
// so without a running daemon the process is the master, and libpvm is not asked at all:
// asked without a daemon it prints complaints on standard error and fails anyway.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

// After <cstdio>: pvm3.h declares its FILE* functions only when stdio is known.
#include <pvm3.h>

#include "driver/local_channel.h"
#include "driver/run_modes.h"

namespace ruvak {

namespace {

bool RootWithoutPvmPermission() {
  return ::geteuid() == 0 && std::getenv("PVM_ALLOW_ROOT") == nullptr;
}

}  // namespace

const char* PvmDaemonAddressFile() {
  static std::string path;
  const char* directory = std::getenv("PVM_TMP");
  path = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/pvmd." +
         std::to_string(::getuid());
  return path.c_str();
}

ProcessRole FindProcessRole() {
  ProcessRole role;
  if (const char* socket = std::getenv(kLocalSlaveVariable); socket != nullptr) {
    role.localChannel = std::atoi(socket);
    // Not for the programs this slave starts (gnuplot never, but nothing else either).
    ::unsetenv(kLocalSlaveVariable);
    return role;
  }
  std::error_code error;
  if (!std::filesystem::exists(PvmDaemonAddressFile(), error)) return role;
  // As root libpvm prints a banner on standard output and exits unless PVM_ALLOW_ROOT is
  // set. A daemon that spawned this process had that variable, and its tasks inherit its
  // environment, so without it this process cannot be a slave.
  if (RootWithoutPvmPermission()) {
    std::cerr << "# Warning: a PVM daemon runs but PVM_ALLOW_ROOT is not set; PVM will not "
                 "work for this process as root"
              << std::endl;
    return role;
  }
  pvm_setopt(PvmAutoErr, 0);
  // PvmNoParent means started by the user; other negative results (no daemon reachable,
  // a stale address file) mean there is no parent either, and no enrolment.
  role.parent = pvm_parent();
  role.enrolled = role.parent >= 0 || role.parent == PvmNoParent;
  return role;
}

}  // namespace ruvak
