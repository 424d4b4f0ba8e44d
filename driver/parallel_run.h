#pragma once
// The run over slaves: the master's simulations, each served by its slaves, and the slave's
// loop of ions. The slave is the same program with the same input; only the channel its
// messages travel by depends on how it was started (driver/backend.h).

#include <cstdint>
#include <ctime>

#include "driver/backend.h"

namespace ruvak {

struct Parameters;
struct ProcessRole;
struct RunReport;
class Channel;
class WorkerEnds;
struct SlaveCommand;

// How the collection of one simulation ended.
enum class CollectionEnd {
  kComplete,     // "NumberOfImplants" ions collected
  kInterrupted,  // an interrupt was requested; the slaves have been stopped
  kSlavesEnded,  // every slave ended before the simulation had its ions
};

// Sends each slave of `channel` its two seeds (drawn from the master's generator) and the
// simulation index k, then collects ions from whichever slave sends first and answers it,
// until the ion counter exceeds "NumberOfImplants", an interrupt was requested
// (StopRequested), or no slave is left. Each ion is merged into the master's damage profile
// ("Amorph1D.dat" rewritten every kAmorphWriteInterval merges) and its transport counters
// into the master's statistics before CollectIon. With "IonBatch" K > 1 the slaves send
// groups of K ions, collected in order and answered once per group; the ions of a group
// beyond "NumberOfImplants" are dropped. "DDBC_1D.dat" is complete when this returns.
// Slaves that end are reported on standard error as they are seen, and noted in `ends`
// when given.
// The ions are collected into `report` (its plot windows and summary record).
CollectionEnd CollectFromSlaves(Parameters& p, RunReport& report, Channel& channel, int k,
                                WorkerEnds* ends = nullptr);

// The master after ReadInput: SetUpRun, every simulation over the slaves of `backend`
// (started with `command`) with its report, then the joining of dose pieces and the
// "Total_time" line. Returns the exit
// status: 0; or kStatusNoSlave when a simulation started no slave (saying why) or lost all
// its slaves, unless every one of them failed with the same status, which is then the
// master's.
// `report` holds the plot windows and the summary of the run.
int RunMasterSimulations(Parameters& p, RunReport& report, int argc, char** argv, Backend backend,
                         std::time_t start, const SlaveCommand& command);

// The slave: reading, set-up, then for every start message the simulation's set-up and its
// ions, until the master stops it or is gone. Returns the exit status.
int RunSlaveProcess(Parameters& p, int argc, char** argv, const ProcessRole& role);

// Display mode: replays the saved profiles of every simulation in gnuplot, one after the
// other, each after a key press.
void ShowResults(Parameters& p);

}  // namespace ruvak
