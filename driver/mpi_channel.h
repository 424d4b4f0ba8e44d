#pragma once
// The message channel over MPI: a job started by an MPI launcher (mpirun, or srun under
// Slurm), whose rank 0 is the master and ranks 1.. its slaves. The slaves live as long as
// the job and serve every simulation of the input: the master sends each simulation's start
// and, at its end, a stop, which the slave acknowledges before it waits for the next start.
// The messages are those of the other channels, packed once (driver/messages.h) into a
// MemoryMessage whose bytes travel as one MPI message with the message's tag.
//
// A slave that fails (Fail, FailRaw) tells the master its status and message before it
// ends, and the master goes on with the others. A rank that dies without a word (a crash,
// SIGKILL) is beyond what an MPI job survives: the launcher ends the whole job.

#include <iosfwd>
#include <memory>

#include "driver/backend.h"
#include "driver/channel.h"

namespace ruvak {

// True when an MPI launcher started this process as one rank of several (or of a number it
// does not say): OMPI_COMM_WORLD_SIZE (Open MPI), PMI_SIZE (Slurm's PMI), PMIX_RANK (PMIx).
bool LaunchedByMpi();

// Joins the job (MPI_Init) and sets `rank`. With a single rank the job is left at once and
// the result is null: the process then runs as if no launcher had started it. A slave's
// standard output goes to /dev/null (it would mix with the master's ion lines), it ignores
// SIGINT and SIGTERM (the launcher forwards them to every rank; the master ends the run in
// order), and its failures are reported to the master. The master takes SIGTERM as an
// interrupt. The session's end tells the slaves to quit (master) and leaves the job.
std::unique_ptr<BackendSession> JoinMpi(int& rank);

// Master: the slaves still serving, one peer per rank (peer i is rank i + 1). Writes
// "# MPI slaves serving : <n>".
std::unique_ptr<Channel> MpiSlaves(std::ostream& out);

// Slave: its channel to the master. Receive answers kPeerGone when the master stops the
// simulation (after acknowledging the stop) and, for good, when it ends the run.
std::unique_ptr<Channel> MpiMasterChannel();

}  // namespace ruvak
