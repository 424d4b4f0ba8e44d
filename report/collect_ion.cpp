// CollectIon: the finished particles of one trajectory into the histograms, the per-ion
// lines, the running statistics and the periodic result files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <span>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "report/result_files.h"
#include "report/run_report.h"
#include "simulation/histograms.h"
#include "simulation/ion_lines.h"

namespace ruvak {

namespace {

// The statuses of an ion (or a recoil given up at the depth limit) that has finished:
// backscattered, implanted, transmitted, not followed.
bool IsFinishedIon(int status) {
  return status == kBackScattered || status == kImplantedIon || status == kOutsideIon ||
         status == kIonNotFollowed;
}

// The per-ion output (the lines on standard output, "DDBC_1D.dat") stays buffered rather
// than costing the master a system call per ion: it is flushed after a simulation's first
// ion and then at least every kProgressFlushInterval, so that a log, a pipe or the file keeps
// showing the progress of a run.
constexpr std::chrono::seconds kProgressFlushInterval{1};

// True, with `flushed` set to now, when output last flushed at `flushed` is due again.
bool FlushDue(std::chrono::steady_clock::time_point& flushed, bool firstIon) {
  const auto now = std::chrono::steady_clock::now();
  if (!firstIon && now - flushed < kProgressFlushInterval) return false;
  flushed = now;
  return true;
}

// The line of one finished ion under the column header of SetUpSimulation, in the number
// format set on standard output, with the latest time of the trajectory so far. Flushed when
// FlushDue says so; the report that ends a simulation flushes the rest (a terminal shows the
// status line instead of these lines).
void WriteIonLine(const Parameters& p, const Particle& ion, double depth, double latest) {
  static std::chrono::steady_clock::time_point flushed;
  std::ostream& out = LogOut();
  out << std::setw(7) << p.Counters.IonCounter << std::setw(15) << depth * kAngstromToNm
      << std::setw(15) << std::setprecision(kWeightPrecision) << ion.Weight << std::setw(15)
      << std::setprecision(kOutputPrecision) << ion.PathLength * kAngstromToNm << " ";
  char time[40];
  std::snprintf(time, sizeof time, " %15g ", latest);
  out << time;
  if (ion.Status != kImplantedIon) out << StatusName(ion);
  out << "\n";
  if (FlushDue(flushed, p.Counters.IonCounter <= 1)) out.flush();
}

void TallyOutcome(IonOutcomes& outcomes, const Particle& ion) {
  switch (ion.Status) {
    case kBackScattered:
      outcomes.Backscattered += ion.Weight;
      break;
    case kImplantedIon:
      outcomes.Implanted += ion.Weight;
      break;
    case kOutsideIon:
      outcomes.Transmitted += ion.Weight;
      break;
    default:
      outcomes.NotFollowed += ion.Weight;
      break;
  }
}

// One finished ion into its element's histogram and ion list.
void CollectFinishedIon(Parameters& p, const Particle& ion, double latest) {
  p.Counters.TotalCollisions += ion.Collisions;
  p.Counters.IonPathSum += ion.PathLength;
  const double depth = p.TargetOrientation.ProjectX(ion.Abs);
  const int atom = ion.element;
  p.ImplantedAtom = atom;
  const double variable = p.REType == 0 ? depth : ion.PathLength;
  p.Histograms[atom].AddPoint(depth, ion.Weight, variable);
  const Vector position = p.TargetOrientation.Apply(ion.Abs);
  AddIon(p.IonLists[atom], position.x, position.y, position.z, ion.Weight, ion.PathLength);
  TallyOutcome(p.Counters.Outcomes[atom], ion);
  if (IonLinesShown()) WriteIonLine(p, ion, depth, latest);
}

// The damage cross-section of the trajectory joins the running mean over trajectories:
// Kinchin-Pease events per path length through matter of 5e22 at/cm^3.
void UpdateCrossSection(Parameters& p) {
  RunCounters& counters = p.Counters;
  const double n = counters.IonCounter;
  const double path = counters.TrajectoryPathSum;
  // A trajectory without any path (nothing moved) adds no cross-section rather than a
  // division by zero that would spoil the mean for good.
  const double sigma =
      path > 0.0 ? p.Damage.kpTotal / (path * kCrossSectionDensity * kAngstromToCm) : 0.0;
  counters.Sigma0Mean = ((n - 1.0) * counters.Sigma0Mean + sigma) / n;
  p.Damage.crossSection = counters.Sigma0Mean;
  p.Damage.kpTotal = 0.0;
  counters.TrajectoryPathSum = 0.0;
}

void CollectFinalList(Parameters& p) {
  double latest = 0.0;
  for (const Particle& particle : p.FinalList) {
    latest = std::max(latest, particle.Time);
    p.Counters.TrajectoryPathSum += particle.PathLength;
    if (IsFinishedIon(particle.Status)) CollectFinishedIon(p, particle, latest);
  }
  UpdateCrossSection(p);
}

// Every "REInterval" ions past "REThreshold": new profiles and splitting depths, and the
// intermediate result files and plots.
void PeriodicUpdate(Parameters& p, RunReport& report) {
  const uint32_t counter = p.Counters.IonCounter;
  if (p.REInterval <= 0 || counter % static_cast<uint32_t>(p.REInterval) != 0) return;
  if (static_cast<int64_t>(counter) <= p.REThreshold) return;
  const std::string base = p.HSTFile;
  for (int i = 0; i < p.ProjectileCount; ++i) {
    const int atom = p.Projectiles[i];
    p.ImplantedAtom = atom;
    Hist& hist = p.Histograms[atom];
    hist.Recompute();
    if (p.RareEvent != 0) hist.SetSplitDepths();
    if (p.REShow != 0) SaveSplitDepths(p.OutputDir, hist, atom, counter, report.SplitPlot.File());
    SaveHisto(p.OutputDir, hist, atom, base, counter, p.NumberOfImplants, p.FullDoseOutput != 0);
    SaveHistoR(p.OutputDir, hist, atom, base);
    if (p.PearsonIV != 0) SavePearsonIV(p.OutputDir, hist, atom);
    if (p.ShowDamage != 0) {
      PlotDamage(report.DamagePlot.File(), p.OutputDir, p.GPInitDamage, p.GPPlotDamage);
    }
  }
  if (p.ShowHisto1D != 0) {
    ShowFinalState1D(report.HistogramPlot.File(), p.OutputDir, base,
                     std::span<const int>(p.Projectiles, p.ProjectileCount), p.GPInit, p.GPPlot);
  }
}

// "DDBC_1D.dat" grows by one short line per ion. Opening, appending and closing it for
// every ion cost the master three system calls per ion, so it stays open (buffered) while the
// ions of a simulation are collected: flushed as the ion lines are (a run's first line says
// that the collection has begun), and flushed and closed by EndSurvivingDefects before the
// report, whatever ended the collection. A process that fails ends through exit, which
// flushes it too.
struct DefectLines {
  std::string path;
  std::FILE* file = nullptr;
  std::chrono::steady_clock::time_point flushed;
};

DefectLines& OpenDefectLines() {
  static DefectLines lines;
  return lines;
}

[[noreturn]] void DefectLinesNotWritten(const std::string& path) {
  Fail(kStatusCannotWrite, "CollectIon", "Can't write in " + path);
}

// The defects that survived this trajectory, one line each, in "DDBC_1D.dat".
void AppendSurvivingDefects(Parameters& p) {
  DefectLines& lines = OpenDefectLines();
  const std::string path = p.OutputDir + "/DDBC_1D.dat";
  // The first ion of a simulation opens the file afresh: the directory may have been
  // replaced since the file of an earlier collection was opened.
  const bool first = p.Counters.IonCounter <= 1;
  if (lines.file != nullptr && (first || lines.path != path)) EndSurvivingDefects();
  if (lines.file == nullptr) {
    lines.file = std::fopen(path.c_str(), "a");
    if (lines.file == nullptr) DefectLinesNotWritten(path);
    lines.path = path;
    lines.flushed = std::chrono::steady_clock::now();
  }
  if (std::fprintf(lines.file, "%lf\n", p.Damage.survivingTotal) < 0) DefectLinesNotWritten(path);
  if (FlushDue(lines.flushed, first) && std::fflush(lines.file) != 0) DefectLinesNotWritten(path);
  p.Damage.survivingTotal = 0.0;
}

}  // namespace

void EndSurvivingDefects() {
  DefectLines& lines = OpenDefectLines();
  if (lines.file == nullptr) return;
  std::FILE* file = lines.file;
  lines.file = nullptr;
  if (std::fclose(file) != 0) DefectLinesNotWritten(lines.path);
}

uint32_t CollectIon(Parameters& p, RunReport& report) {
  if (p.FinalList.NumberOfElements() != 0) CollectFinalList(p);
  PeriodicUpdate(p, report);
  AppendSurvivingDefects(p);
  return ++p.Counters.IonCounter;
}

}  // namespace ruvak
