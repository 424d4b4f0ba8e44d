#pragma once
// A whole simulation in one process: the ions are followed and collected one after the
// other, FollowIon and CollectIon alternating as a worker and the master do over their
// messages. The program itself always runs its ions over workers; the tests and the
// benchmarks use this path for whole simulations that are reproducible from their seeds.

#include <csignal>
#include <cstdint>

#include "report/run_report.h"
#include "simulation/parameters.h"

namespace ruvak {

// Follows and collects the ions of the simulation set up in p (SetUpSimulation) until
// "NumberOfImplants" have been collected, or until *stop is non-zero after an ion (an
// interrupt). At least one ion is followed, as in the collection over workers. Returns the
// number of ions collected.
uint32_t RunIonsInProcess(Parameters& p, RunReport& report,
                          const volatile std::sig_atomic_t* stop = nullptr);

// The whole run in this process after ReadInput: SetUpRun (as a process that follows its
// ions, without plot windows), then for each simulation of the list SetUpSimulation,
// RunIonsInProcess and ReportSimulation, recorded in `report`. No simulation is started once
// *stop is non-zero. Returns the number of simulations run.
int RunSimulationsInProcess(Parameters& p, RunReport& report, int argc, char** argv,
                            const volatile std::sig_atomic_t* stop = nullptr);
// The same with a report of its own, for a caller that reads only the result files.
int RunSimulationsInProcess(Parameters& p, int argc, char** argv,
                            const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace ruvak
