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

// Whether this process shows the plot switches in gnuplot windows (the master of a run
// that is watched; never a slave).
enum class PlotWindows { kNone, kOpen };

// Once per process after ReadInput: electronic models, the gnuplot windows, derived
// transport constants, seeding from "Seed1"/"Seed2", the target orientation, the target
// assembly and the transport record; the tables of `work`. argv[1] is the input file, whose
// name goes into the window titles.
void SetUpRun(Parameters& p, int argc, char** argv, IonWork work, PlotWindows windows);

// Once per simulation, in every process: copies `simulation` (number k in the list, from 0)
// into p, derives the beam direction, thermal amplitudes, projectile list, histograms,
// counters, entry window and statistical weight, sets the damage model up, and writes the
// column header of the per-ion lines; from then on standard output writes numbers in fixed
// notation with precision 4.
void SetUpSimulation(Parameters& p, const Simulation& simulation, int k);

// After the last ion of simulation number n (from 1), in the master: the statistics, the
// damage report, the simulation's result files, the release of the non-local stopping
// tables, the optional pause, the "Sigma_0" lines and "CrossSectionDolsen_vs_Energy" (in the
// current directory).
void ReportSimulation(Parameters& p, int n);

// The window titles of the plot switches, "DOPING_HISTOGRAM:" and so on followed by the
// input-file name.
std::string PlotTitle(const char* word, const char* inputFile);

}  // namespace ruvak
