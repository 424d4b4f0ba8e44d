#pragma once
// What the master keeps of a run besides its state: the gnuplot windows of the plot
// switches and the record of its summary file. The collection of the ions, the report after
// each simulation and the summary at the end write through it.

#include "report/gnuplot_pipe.h"
#include "report/run_summary.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"

namespace ruvak {

struct RunReport : RunWindows {
  // The windows of "ShowHisto1D" (profiles), "REShow" (splitting depths) and "ShowDamage"
  // (damage), named after the input file; a window whose switch is off is not started.
  void Open(const Parameters& p, const char* inputFile) override;

  GnuplotPipe HistogramPlot;
  GnuplotPipe SplitPlot;
  GnuplotPipe DamagePlot;
  RunSummary Summary;
};

// The window titles of the plot switches, "DOPING_HISTOGRAM:" and so on followed by the
// input-file name.
std::string PlotTitle(const char* word, const char* inputFile);

// After the last ion of simulation number n (from 1), in the master: the statistics, the
// damage report, the simulation's result files and its record in the summary, the release
// of the non-local stopping tables, the optional pause, the "Sigma_0" lines and
// "CrossSectionDolsen_vs_Energy" (in the current directory).
void ReportSimulation(Parameters& p, RunReport& report, int n);

// The finished particles of the last trajectory into the histograms, the per-ion lines and
// the running statistics, and every "REInterval" ions the intermediate result files and
// plots. Returns the number of ions collected so far.
uint32_t CollectIon(Parameters& p, RunReport& report);

// CollectIon keeps "DDBC_1D.dat" open between ions; this writes out what it holds and
// closes it. Call it when the ions of a simulation are collected (or their collection has
// ended early), before the report and the result files. A write error ends the process
// with status 301 naming the file.
void EndSurvivingDefects();

}  // namespace ruvak
