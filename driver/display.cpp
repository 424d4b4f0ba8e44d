// Display mode: the profiles an earlier run saved, replayed in gnuplot one simulation at
// a time.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "driver/parallel_run.h"
#include "report/gnuplot_pipe.h"
#include "report/result_files.h"
#include "simulation/damage.h"
#include "simulation/parameters.h"

namespace ruvak {

namespace {

// What the plots need of a simulation, copied as its set-up would.
void CopyPlottedFields(Parameters& p, const Simulation& s) {
  for (int i = 0; i < kMaxProjectiles; ++i) p.Projectiles[i] = s.Projectiles[i];
  p.ImplantedAtom = s.ImplantedAtom;
  p.ENERGY = s.ENERGY;
  p.Miller = s.Miller;
  p.DIR = s.DIR;
  p.Tha = s.Tha;
  p.Phi = s.Phi;
  p.NumberOfImplants = s.NumberOfImplants;
  p.Dose = s.Dose;
  p.Temperature = s.Temperature;
  p.RareEvent = s.RareEvent;
  p.CurrentRS0 = s.RS0[0];
  if (p.Projectiles[0] == 0) p.Projectiles[0] = p.ImplantedAtom;
  p.ProjectileCount = 0;
  while (p.ProjectileCount < kMaxProjectiles && p.Projectiles[p.ProjectileCount] != 0)
    ++p.ProjectileCount;
}

void ShowSimulation(Parameters& p, int n) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", n);
  const std::string profile = std::string(p.HSTFile) + number;
  GnuplotPipe histogram;
  StartPlotWindow(histogram, "ShowHisto1D", "550x600+0+0", "HISTOGRAM: " + profile);
  GnuplotPipe damage;
  if (p.ShowDamage != 0) StartPlotWindow(damage, "ShowDamage", "550x600+550+0", "DAMAGE_HISTOGRAM");
  ShowFinalState1D(histogram.File(), p.OutputDir, profile,
                   std::span<const int>(p.Projectiles, p.ProjectileCount), p.GPInit, p.GPPlot);
  if (p.ShowDamage != 0) {
    PlotDamage(damage.File(), p.OutputDir, p.GPInitDamage, p.GPPlotDamage);
    ExportPlot(damage.File(), p.OutputDir, "Amorph1D.dat");
  }
  std::cout << "Implant " << n << ". Press enter" << std::endl;
  std::cin.get();
}

}  // namespace

void ShowResults(Parameters& p) {
  int n = 0;
  for (const Simulation& simulation : p.Simulations) {
    CopyPlottedFields(p, simulation);
    ShowSimulation(p, ++n);
  }
}

}  // namespace ruvak
