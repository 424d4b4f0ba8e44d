#include "report/single_process.h"

#include <algorithm>
#include <memory>

#include "simulation/mainloop.h"
#include "simulation/setup.h"

namespace ruvak {

uint32_t RunIonsInProcess(Parameters& p, RunReport& report,
                          const volatile std::sig_atomic_t* stop) {
  uint32_t collected = 0;
  uint32_t counter = 0;
  do {
    FollowIon(p);
    counter = CollectIon(p, report);
    ++collected;
    if (stop != nullptr && *stop != 0) break;
  } while (counter <= static_cast<uint32_t>(std::max(p.NumberOfImplants, 0)));
  return collected;
}

int RunSimulationsInProcess(Parameters& p, RunReport& report, int argc, char** argv,
                            const volatile std::sig_atomic_t* stop) {
  SetUpRun(p, argc, argv, IonWork::kFollows);
  int finished = 0;
  for (const Simulation& simulation : p.Simulations) {
    if (stop != nullptr && *stop != 0) break;
    SetUpSimulation(p, simulation, finished);
    RunIonsInProcess(p, report, stop);
    EndSurvivingDefects();
    ++finished;
    ReportSimulation(p, report, finished);
  }
  return finished;
}

int RunSimulationsInProcess(Parameters& p, int argc, char** argv,
                            const volatile std::sig_atomic_t* stop) {
  const auto report = std::make_unique<RunReport>();
  return RunSimulationsInProcess(p, *report, argc, argv, stop);
}

}  // namespace ruvak
