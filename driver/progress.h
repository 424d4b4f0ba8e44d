#pragma once
// What a person watching a run sees: on a terminal, one status line redrawn in place
// (simulation k of n, ions done and total, ions per second, elapsed time, time to go)
// instead of the per-ion lines, and after each simulation a short summary (ion, energy,
// tilt and rotation, projected range and straggle, backscattered and transmitted
// fractions, output directory). Off a terminal, or with "Verbose" on, the per-ion lines
// stay as they are and the summary goes to standard error, so standard output keeps its
// format for the scripts that read it.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace ruvak {

struct Parameters;
struct RunSummary;

// Weighted tallies of the finished ions of one element in one simulation.
struct IonTally {
  double weight = 0.0;          // all finished ions
  double backscattered = 0.0;   // left through the front surface
  double transmitted = 0.0;     // left through the back surface
  double implanted = 0.0;       // came to rest
  double depthSum = 0.0;        // of the implanted ions, weighted, Angstrom
  double depthSquareSum = 0.0;  // Angstrom^2

  void Add(int status, double depth, double ionWeight);
  double ProjectedRange() const;  // Angstrom; 0 without implanted ions
  double Straggle() const;        // Angstrom
};

// "1:05", "1:02:03": a duration in whole seconds as minutes or hours.
std::string FormatDuration(double seconds);

// The status line without its carriage return.
std::string ProgressLine(int simulation, int simulations, uint32_t done, uint32_t total,
                         double seconds);

// Starts the display of simulation k (1-based) of n; decides whether the status line
// replaces the per-ion lines.
void StartProgress(const Parameters& p, int k, int n);
// After each collected ion: tallies the ion's final particles (still in the final list) and
// redraws the status line at most a few times per second.
void NoteCollectedIon(const Parameters& p, uint32_t collected);
// From now on `listener` hears of every collected ion: the simulation (1-based), their
// number, the ions collected and the ions asked for. An empty one stops it.
using ProgressListener =
    std::function<void(int simulation, int simulations, uint32_t done, uint32_t total)>;
void SetProgressListener(ProgressListener listener);
// Ends the status line (before the report is written).
void EndProgressLine();
// The summary of the simulation just reported, with the figures `summary` recorded of it.
void WriteSimulationSummary(const Parameters& p, const RunSummary& summary);
void WriteSimulationSummary(std::ostream& out, const Parameters& p, const RunSummary& summary,
                            const IonTally* tallies);

}  // namespace ruvak
