/*
 * Runs simulations in sequence within the calling process, alternating between following an ion
 * and collecting it, and reports each simulation before the next set-up overwrites its state.
 */
#include "simulation/single_process.h"

#include <algorithm>

#include "simulation/mainloop.h"
#include "simulation/setup.h"

namespace ruvak {

uint32_t RunIonsInProcess(Parameters& p, const volatile std::sig_atomic_t* stop) {
  uint32_t collected = 0;
  uint32_t counter = 0;
  // NumberOfImplants is clamped at 0 before the unsigned cast, which would turn -1 into 4294967295
  // and keep the loop going.
  do {
    FollowIon(p);
    counter = CollectIon(p);
    ++collected;
    if (stop != nullptr && *stop != 0) break;
  } while (counter <= static_cast<uint32_t>(std::max(p.NumberOfImplants, 0)));
  return collected;
}

int RunSimulationsInProcess(Parameters& p, int argc, char** argv, PlotWindows windows,
                            const volatile std::sig_atomic_t* stop) {
  SetUpRun(p, argc, argv, IonWork::kFollows, windows);
  int finished = 0;
  for (const Simulation& simulation : p.Simulations) {
    if (stop != nullptr && *stop != 0) break;
    SetUpSimulation(p, simulation, finished);
    RunIonsInProcess(p, stop);
    EndSurvivingDefects();
    ++finished;
    // A simulation cut short by the stop flag is still counted and reported.
    ReportSimulation(p, finished);
  }
  return finished;
}

}  // namespace ruvak
