#pragma once
// Turning the parameters read from the input into a running simulation, and reporting on
// it: the set-up of the run (once per process), the set-up of each simulation, and the
// report and result files after a simulation's last ion.

#include "simulation/parameters.h"

namespace ruvak {

// What a process does with the ions of a run. A slave, or a master that runs its ions
// itself, follows them and needs the nuclear scattering tables and the layers' electron
// density tables; a master over workers only collects them.
enum class IonWork { kCollects, kFollows };

// What a watched run opens once its models are chosen: the master's plot windows, which its
// report keeps (report/run_report.h). The set-up knows only this interface.
class RunWindows {
 public:
  virtual ~RunWindows() = default;
  // `inputFile` names the windows.
  virtual void Open(const Parameters& p, const char* inputFile) = 0;
};

// Once per process after ReadInput: electronic models, the plot windows (when `windows` is
// given), derived transport constants, seeding from "Seed1"/"Seed2", the target orientation,
// the target assembly and the transport record; the tables of `work`. argv[1] is the input
// file, whose name goes into the window titles.
void SetUpRun(Parameters& p, int argc, char** argv, IonWork work, RunWindows* windows = nullptr);

// The former way to ask for no windows, kept for callers written against it.
enum class PlotWindows { kNone };
inline void SetUpRun(Parameters& p, int argc, char** argv, IonWork work, PlotWindows) {
  SetUpRun(p, argc, argv, work);
}

// Once per simulation, in every process: copies `simulation` (number k in the list, from 0)
// into p, derives the beam direction, thermal amplitudes, projectile list, histograms,
// counters, entry window and statistical weight, sets the damage model up, and writes the
// column header of the per-ion lines; from then on standard output writes numbers in fixed
// notation with precision 4.
void SetUpSimulation(Parameters& p, const Simulation& simulation, int k);

}  // namespace ruvak
