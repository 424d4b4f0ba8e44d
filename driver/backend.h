#pragma once
// How the master reaches its slaves, decided once per process: as child processes of this
// machine (local), as tasks of a PVM virtual machine, or as the other ranks of an MPI job.
// Everything that depends on the backend is reached from here, so the rest of the driver
// sees only the Channel interface; PVM and MPI each stay inside their own files.

#include <iosfwd>
#include <memory>

#include "driver/channel.h"

namespace ruvak {

enum class Backend {
  kLocal,  // child processes of the master, started afresh for every simulation
  kPvm,    // tasks of a PVM virtual machine, spawned afresh for every simulation
  kMpi,    // ranks 1.. of an MPI job, started by the launcher and kept for all simulations
};

// Membership of this process in a PVM virtual machine or an MPI job: joined when the role
// is found, left when the session is destroyed (pvm_exit, MPI_Finalize).
class BackendSession {
 public:
  virtual ~BackendSession() = default;
  // The end of the process's run with exit status `status`, before the session is left;
  // returns the status to end with (a job that cannot end in order ends here).
  virtual int Finish(int status) { return status; }
};

struct ProcessRole {
  Backend backend = Backend::kLocal;
  bool slave = false;
  int localChannel = -1;  // a local slave's socket to its master; -1 otherwise
  int pvmParent = -1;     // a PVM slave's parent task
  std::unique_ptr<BackendSession> session;
  bool IsSlave() const { return slave; }
};

// Decides this process's backend and role, in this order: a local slave finds its socket in
// the environment; a process an MPI launcher started (mpirun, srun) with more than one rank
// joins the job (rank 0 is the master); a process a PVM daemon spawned, or any process when
// a daemon answers, is a PVM task; otherwise the process is a master with local slaves.
ProcessRole FindProcessRole();

// Master: the slaves of the next simulation. Locally and over PVM they are started now (the
// pairs of "load", its lines on `out` and the reasons of failures on `err`); over MPI they
// are the ranks still serving. Peers() < 1 means there is none.
std::unique_ptr<Channel> StartSlaves(Backend backend, const SlaveCommand& command,
                                     std::ostream& out, std::ostream& err);

// Slave: its channel to the master.
std::unique_ptr<Channel> MasterChannel(const ProcessRole& role);

// The line the master writes once to say how its slaves run.
const char* BackendLine(Backend backend);

}  // namespace ruvak
