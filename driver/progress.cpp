#include "driver/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <utility>

#include "core/atom.h"
#include "core/constants.h"
#include "core/terminal.h"
#include "report/run_summary.h"
#include "simulation/ion_lines.h"
#include "simulation/parameters.h"

namespace ruvak {

namespace {

// Often enough to look alive, seldom enough to cost nothing beside the ions.
constexpr double kRedrawSeconds = 0.25;

using Clock = std::chrono::steady_clock;

struct ProgressState {
  bool active = false;
  bool statusLine = false;  // the line is drawn (and the per-ion lines are not written)
  int simulation = 0;
  int simulations = 0;
  uint32_t total = 0;
  uint32_t done = 0;
  Clock::time_point start;
  Clock::time_point lastDraw;
  IonTally tallies[kMaxAtoms + 1];
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

double SecondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void Draw(ProgressState& state) {
  const std::string line = ProgressLine(state.simulation, state.simulations, state.done,
                                        state.total, SecondsSince(state.start));
  // Carriage return, the line, and an erase to its end for a shorter line than the last.
  std::cout << '\r' << line << "\033[K" << std::flush;
  state.lastDraw = Clock::now();
}

std::string ElementName(const List<Atom>& elements, int element) {
  int position = 0;
  for (const Atom& atom : elements)
    if (++position == element) return atom.Name();
  return "atom " + std::to_string(element);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double Percent(double part, double whole) {
  return whole > 0.0 ? 100.0 * part / whole : 0.0;
}

}  // namespace

void IonTally::Add(int status, double depth, double ionWeight) {
  weight += ionWeight;
  if (status == kBackScattered) backscattered += ionWeight;
  if (status == kOutsideIon) transmitted += ionWeight;
  if (status != kImplantedIon) return;
  implanted += ionWeight;
  depthSum += ionWeight * depth;
  depthSquareSum += ionWeight * depth * depth;
}

double IonTally::ProjectedRange() const {
  return implanted > 0.0 ? depthSum / implanted : 0.0;
}

double IonTally::Straggle() const {
  if (!(implanted > 0.0)) return 0.0;
  const double mean = ProjectedRange();
  return std::sqrt(std::max(depthSquareSum / implanted - mean * mean, 0.0));
}

std::string FormatDuration(double seconds) {
  const long whole = seconds > 0.0 && std::isfinite(seconds) ? std::lround(seconds) : 0;
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

std::string ProgressLine(int simulation, int simulations, uint32_t done, uint32_t total,
                         double seconds) {
  std::string line = "simulation " + std::to_string(simulation) + "/" +
                     std::to_string(simulations) + " · ions " + std::to_string(done) + "/" +
                     std::to_string(total);
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  line += " · " + (rate > 0.0 ? Fixed(rate, rate < 10.0 ? 1 : 0) : std::string("-")) + " ions/s";
  line += " · elapsed " + FormatDuration(seconds);
  line += " · ETA ";
  line += rate > 0.0 && done <= total ? FormatDuration((total - done) / rate) : "-";
  return line;
}

void StartProgress(const Parameters& p, int k, int n) {
  ProgressState& state = State();
  state = ProgressState();
  state.active = true;
  state.statusLine = StandardOutputIsTerminal() && p.Verbose == 0;
  state.simulation = k;
  state.simulations = n;
  state.total = p.NumberOfImplants > 0 ? static_cast<uint32_t>(p.NumberOfImplants) : 0;
  state.start = Clock::now();
  ShowIonLines(!state.statusLine);
  // The first ion draws the line: until then the workers start and say so.
  state.lastDraw = state.start - std::chrono::seconds(1);
}

namespace {

ProgressListener& Listener() {
  static ProgressListener listener;
  return listener;
}

}  // namespace

void SetProgressListener(ProgressListener listener) {
  Listener() = std::move(listener);
}

void NoteCollectedIon(const Parameters& p, uint32_t collected) {
  ProgressState& state = State();
  if (!state.active) return;
  state.done = collected;
  if (Listener()) Listener()(state.simulation, state.simulations, collected, state.total);
  for (const Particle& particle : p.FinalList) {
    if (particle.element < 1 || particle.element > kMaxAtoms) continue;
    const double depth = p.TargetOrientation.ProjectX(particle.Abs);
    state.tallies[particle.element].Add(particle.Status, depth, particle.Weight);
  }
  if (state.statusLine && SecondsSince(state.lastDraw) >= kRedrawSeconds) Draw(state);
}

void EndProgressLine() {
  ProgressState& state = State();
  if (!state.active || !state.statusLine) return;
  Draw(state);
  std::cout << std::endl;
}

namespace {

// The record of `element` in simulation `number` of the run summary, or nullptr when the
// simulation collected no ion (and so was not recorded).
const ElementResult* RecordedElement(const RunSummary& summary, int number, int element) {
  for (const SimulationResult& s : summary.simulations) {
    if (s.number != number) continue;
    for (const ElementResult& e : s.elements)
      if (e.atom == element) return &e;
  }
  return nullptr;
}

// The figures a process engineer reads off a profile, as summary.json gives them.
void WriteProcessFigures(std::ostream& out, const ElementResult* e, double background) {
  if (e == nullptr || !(e->peak.concentration > 0.0)) return;
  char peak[32];
  std::snprintf(peak, sizeof peak, "%.3g", e->peak.concentration);
  out << "#      lateral straggle " << Fixed(e->lateralStraggle.value * kAngstromToNm, 2)
      << " nm, peak " << peak << " cm-3 at " << Fixed(e->peak.depthNm, 2) << " nm";
  if (background > 0.0 && std::isfinite(e->junctionDepthNm)) {
    char level[32];
    std::snprintf(level, sizeof level, "%.3g", background);
    out << ", junction depth " << Fixed(e->junctionDepthNm, 2) << " nm at " << level << " cm-3";
  }
  out << "\n";
}

}  // namespace

void WriteSimulationSummary(std::ostream& stream, const Parameters& p, const RunSummary& summary,
                            const IonTally* tallies) {
  // Its own stream: the caller's number format (the per-ion columns) stays as it is.
  std::ostringstream out;
  const int number = State().simulation > 0 ? State().simulation : 1;
  out << "# Simulation " << number << ": ";
  for (int i = 0; i < p.ProjectileCount; ++i) {
    out << (i > 0 ? "+" : "") << ElementName(p.Atoms, p.Projectiles[i]);
  }
  out << " at " << p.ENERGY << " eV, ";
  if (p.Miller != 0) {
    out << "direction " << p.DIR.x << " " << p.DIR.y << " " << p.DIR.z;
  } else {
    out << "tilt " << p.Tha << " deg, rotation " << p.Phi << " deg";
  }
  out << ", " << State().done << " ions\n";
  for (int i = 0; i < p.ProjectileCount; ++i) {
    const int element = p.Projectiles[i];
    if (element < 1 || element > kMaxAtoms) continue;
    // A molecular ion names an element once per atom; its tally covers them all.
    if (std::find(p.Projectiles, p.Projectiles + i, element) != p.Projectiles + i) continue;
    const IonTally& tally = tallies[element];
    out << "#   " << ElementName(p.Atoms, element) << ": Rp "
        << Fixed(tally.ProjectedRange() * kAngstromToNm, 2) << " nm, straggle "
        << Fixed(tally.Straggle() * kAngstromToNm, 2) << " nm, backscattered "
        << Fixed(Percent(tally.backscattered, tally.weight), 2) << " %, transmitted "
        << Fixed(Percent(tally.transmitted, tally.weight), 2) << " %\n";
    WriteProcessFigures(out, RecordedElement(summary, number, element), p.Background);
  }
  out << "#   results in " << p.OutputDir << "/\n";
  stream << out.str() << std::flush;
}

void WriteSimulationSummary(const Parameters& p, const RunSummary& summary) {
  ProgressState& state = State();
  if (!state.active) return;
  WriteSimulationSummary(state.statusLine ? std::cout : std::cerr, p, summary, state.tallies);
  state.active = false;
  ShowIonLines(true);
}

}  // namespace ruvak
