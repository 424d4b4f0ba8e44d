// The one place that knows every backend. The optional ones are compiled in only when
// their library was found: RUVAK_WITH_PVM, RUVAK_WITH_MPI.
#include "driver/backend.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "core/error.h"
#include "driver/load_file.h"
#include "driver/local_channel.h"

#ifdef RUVAK_WITH_PVM
#include "driver/pvm_channel.h"
#include "driver/pvm_session.h"
#endif
#ifdef RUVAK_WITH_MPI
#include "driver/mpi_channel.h"
#endif

namespace ruvak {

ProcessRole FindProcessRole() {
  ProcessRole role;
  if (const char* socket = std::getenv(kLocalSlaveVariable); socket != nullptr) {
    role.slave = true;
    role.localChannel = std::atoi(socket);
    // Not for the programs this slave starts (gnuplot never, but nothing else either).
    ::unsetenv(kLocalSlaveVariable);
    return role;
  }
#ifdef RUVAK_WITH_MPI
  if (LaunchedByMpi()) {
    int rank = 0;
    role.session = JoinMpi(rank);
    if (role.session != nullptr) {
      role.backend = Backend::kMpi;
      role.slave = rank > 0;
      return role;
    }
  }
#endif
#ifdef RUVAK_WITH_PVM
  role.session = JoinPvm(role.pvmParent);
  if (role.session != nullptr) {
    role.backend = Backend::kPvm;
    role.slave = role.pvmParent >= 0;
    // PVM starts tasks in its daemon's directory, where a relative input path would not be
    // found.
    if (role.slave) EnterMasterDirectory();
  }
#endif
  return role;
}

// Locally and over PVM: the pairs of "load" (over PVM its absence ends the run; locally one
// slave per processor replaces it).
std::unique_ptr<Channel> StartSlaves(Backend backend, const SlaveCommand& command,
                                     std::ostream& out, std::ostream& err) {
#ifdef RUVAK_WITH_MPI
  if (backend == Backend::kMpi) return MpiSlaves(out);
#endif
  std::vector<LoadEntry> load;
  const bool haveLoad = ReadLoadFile(kLoadFile, load);
#ifdef RUVAK_WITH_PVM
  if (backend == Backend::kPvm) {
    if (!haveLoad) FailRaw(kStatusCannotRead, "# ERROR, I can not open the file \"load\"\n");
    return SpawnPvmSlaves(load, command, out, err);
  }
#endif
  RUVAK_ASSERT(backend == Backend::kLocal);
  return StartLocalSlaves(haveLoad ? &load : nullptr, command, out, err);
}

std::unique_ptr<Channel> MasterChannel(const ProcessRole& role) {
#ifdef RUVAK_WITH_MPI
  if (role.backend == Backend::kMpi) return MpiMasterChannel();
#endif
#ifdef RUVAK_WITH_PVM
  if (role.backend == Backend::kPvm) return PvmParentChannel(role.pvmParent);
#endif
  RUVAK_ASSERT(role.backend == Backend::kLocal && role.localChannel >= 0);
  return LocalParentChannel(role.localChannel);
}

const char* BackendLine(Backend backend) {
  switch (backend) {
    case Backend::kPvm:
      return "# A PVM virtual machine answers: the slaves run as PVM tasks\n";
    case Backend::kMpi:
      return "# Started by an MPI launcher: the slaves are the other ranks of the job\n";
    case Backend::kLocal:
      break;
  }
  return "# No PVM virtual machine answers: the slaves run as processes of this machine\n";
}

}  // namespace ruvak
