#pragma once
// This process as a PVM task: whether a PVM daemon spawned it, and its enrolment, which
// ends (pvm_exit) with the session.

#include <memory>

#include "driver/backend.h"

namespace ruvak {

// The PVM daemon's address file of this user: $PVM_TMP (or /tmp) + "/pvmd." + uid.
const char* PvmDaemonAddressFile();

// Enrols this process in the virtual machine when a daemon answers. Null when no daemon
// runs (nothing could have spawned this process then), when libpvm would refuse to run as
// root, or when the daemon does not answer; `parent` is then PvmNoParent (-23). Otherwise
// `parent` is the parent task id, negative for a task the user started.
std::unique_ptr<BackendSession> JoinPvm(int& parent);

}  // namespace ruvak
