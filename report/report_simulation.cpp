// The report and result files of a simulation after its last ion.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "report/plots_png.h"
#include "report/result_files.h"
#include "report/run_report.h"
#include "report/run_summary.h"
#include "simulation/histograms.h"
#include "simulation/report_format.h"

namespace ruvak {

namespace {

// Per-collision means of the transport. Without a collision there is nothing to average
// and the means are 0.
void ComputeMeans(Parameters& p) {
  const double collisions = p.Counters.TotalCollisions;
  p.Counters.MeanDistance =
      collisions > 0 ? static_cast<double>(p.Counters.IonPathSum / collisions) : 0.0;
  p.Counters.MeanNeighbours =
      collisions > 0 ? static_cast<double>(p.Transport.NeighbourSum / collisions) : 0.0;
  p.Counters.IonPathSum = p.Counters.MeanDistance;
  p.Transport.NeighbourSum = p.Counters.MeanNeighbours;
}

// Atoms met per volume swept: the partners per collision over the cylinder of the
// interaction radius between two collisions, at/cm^3.
double EffectiveDensity(const Parameters& p) {
  const double volume = p.InteractionRadius * p.InteractionRadius * kPi * p.Counters.MeanDistance;
  return volume > 0.0 ? p.Counters.MeanNeighbours / volume * kPerCubicAngstromToPerCm3 : 0.0;
}

// A ratio whose denominator may be 0 (no collision at all).
double Ratio(double numerator, double denominator) {
  return denominator != 0.0 ? numerator / denominator : 0.0;
}

void WriteStatistics(const Parameters& p) {
  UseGeneralFormat(LogOut());
  const double collisions = p.Counters.TotalCollisions;
  const double simultaneous = static_cast<double>(p.Transport.SimultaneousCollisions);
  LogOut() << "\n"
           << "Mean Distance     = " << p.Counters.MeanDistance << " (A)\n"
           << "Effective density = " << EffectiveDensity(p) << " at/cm^3 (aprox.)\n"
           << "NSimMean          = " << p.Counters.MeanNeighbours << " at/col\n"
           << "NColMean          = " << Ratio(collisions, p.NumberOfImplants) << " col/cascade\n"
           << "RotationMean      = " << Ratio(p.Counters.Rotations, collisions)
           << " rot/total_iterations\n"
           << "\n"
           << "Simultaneous col. = " << p.Transport.SimultaneousCollisions << " vs "
           << p.Counters.TotalCollisions << " total collisions ("
           << Ratio(100.0 * simultaneous, collisions) << " %)\n";
}

// The result files of one implanted element at the end of a simulation.
void SaveElementResults(Parameters& p, const RunReport& report, int atom,
                        const std::string& profileName) {
  p.ImplantedAtom = atom;
  Hist& hist = p.Histograms[atom];
  hist.Recompute();
  if (p.PearsonIV != 0) SavePearsonIV(p.OutputDir, hist, atom);
  if (p.REShow != 0) {
    SaveSplitDepths(p.OutputDir, hist, atom, p.Counters.IonCounter, report.SplitPlot.File());
  }
  SaveHisto(p.OutputDir, hist, atom, profileName, p.NumberOfImplants, p.NumberOfImplants,
            p.FullDoseOutput != 0);
  if (p.Verbose != 0) ReportHist(hist, atom, LogOut());
  SaveHisto3D(p.OutputDir, p.IonLists[atom], atom, p.Dose, p.WinA * p.WinB, p.ASCII != 0);
  if (p.ASCII != 0) SaveIonCoordinates(p.OutputDir, p.IonLists[atom], atom, p.Dose);
}

// The CSV profiles, the record of the run summary and, when asked for, the plot files.
void WriteMachineReadableResults(Parameters& p, RunSummary& summary, int n) {
  RecordSimulation(p, summary, n);
  const PlotFormat format = PlotFormatOf(p.Plot);
  const SimulationResult& recorded = summary.simulations.back();
  PlotProfiles(p.OutputDir, recorded, format);
  for (const ElementResult& element : recorded.elements) {
    if (element.maskEdge) PlotProfile2D(p.OutputDir, recorded, element, format);
  }
  PlotDamageProfile(p.OutputDir, recorded, p.AmorphizationDensity, format);
}

void WriteCrossSection(const Parameters& p) {
  LogOut() << " Next parameter is valid only if RareEvent is deactivated"
           << "\n";
  char line[64];
  std::snprintf(line, sizeof line, "\nSigma_0 = %g cm^2\n\n", p.Counters.Sigma0Mean);
  LogOut() << line;
  LogOut().flush();
  const char* path = "CrossSectionDolsen_vs_Energy";
  std::FILE* file = std::fopen(path, "a+");
  if (file == nullptr)
    Fail(kStatusCannotWrite, "ReportSimulation", std::string("Can't write ") + path);
  std::fprintf(file, "%g %g\n", p.ENERGY, p.Counters.Sigma0Mean);
  if (std::fclose(file) != 0) {
    Fail(kStatusCannotWrite, "ReportSimulation", std::string("Can't write ") + path);
  }
}

// The damage model's surviving fraction of the Kinchin-Pease defects at the simulation's
// temperature, from undamaged to amorphous crystal: with the default constants it is so
// small that the damage never builds up and the dose changes nothing.
void ReportSurvivingFraction(const Parameters& p) {
  const std::ios::fmtflags flags = LogOut().flags();
  const std::streamsize precision = LogOut().precision(3);
  LogOut().setf(std::ios::fmtflags{}, std::ios::floatfield);
  LogOut() << "Surviving defect fraction = " << SurvivingFraction(p.Damage, 0.0, p.Temperature)
           << " (undamaged) to " << SurvivingFraction(p.Damage, 1.0, p.Temperature)
           << " (amorphous) at " << p.Temperature << " K\n";
  LogOut().flags(flags);
  LogOut().precision(precision);
}

}  // namespace

void ReportSimulation(Parameters& p, RunReport& report, int n) {
  ComputeMeans(p);
  if (p.Verbose != 0) WriteStatistics(p);
  ReportSurvivingFraction(p);
  WriteAmorph(p.Damage);
  char number[16];
  std::snprintf(number, sizeof number, "%02d", n);
  const std::string profileName = std::string(p.HSTFile) + number;
  for (int i = 0; i < p.ProjectileCount; ++i)
    SaveElementResults(p, report, p.Projectiles[i], profileName);
  WriteMachineReadableResults(p, report.Summary, n);
  p.NonLocalStopping.Release();
  if (p.PAUSE != 0) std::cin >> p.PAUSE;
  WriteCrossSection(p);
}

}  // namespace ruvak
