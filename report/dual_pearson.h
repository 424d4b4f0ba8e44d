#pragma once
// A dual-Pearson description of an implanted profile, as process simulators take implant
// tables: a head (the ions slowed down as in a random target) and a tail (the channelled
// ones), each a Pearson IV density with its own moments and lateral straggle, weighted by
// the head fraction. The fit splits the ions at a depth: the ions above it make the head,
// those below it the tail, each described by its own weighted moments; the split depth is
// the one, among the depths that leave between 50 % and 99.5 % of the ions in the head,
// whose sum of the two densities follows the profile best (the least RMS difference of
// log10 concentrations over the bins above 1e-4 of the peak). A profile the tail does not
// improve keeps the head alone (head fraction 1).

#include <string>
#include <vector>

#include "report/csv_profiles.h"
#include "simulation/histograms.h"

namespace ruvak {

struct PearsonPart {
  double mu = 0.0;            // mean depth, nm
  double sigma = 0.0;         // nm
  double gamma = 0.0;         // skewness
  double beta = 0.0;          // kurtosis
  double lateralSigma = 0.0;  // nm
};

struct DualPearson {
  bool fitted = false;  // false without enough implanted ions
  double headFraction = 1.0;
  PearsonPart head;
  PearsonPart tail;       // zeros when the head alone describes the profile
  double residual = 0.0;  // RMS of log10(model / profile) over the bins compared
};

// The fit of the ions of `ions` at rest at or below the surface to `profile` (their
// binned concentration), as described above.
DualPearson FitDualPearson(const IonList& ions, const ProfileTable& profile);

// The normalised density (per nm) of a Pearson distribution with these moments at the
// depths `depthsNm`: Pearson IV where the moments admit it, otherwise the Gaussian of the
// mean and sigma.
std::vector<double> PearsonDensity(const PearsonPart& part, const std::vector<double>& depthsNm);

// One row of the implant table: the beam and target of the simulation and its fit.
struct DualPearsonRow {
  std::string species;        // element symbol of the implanted atom
  std::string material;       // element symbols of the substrate (the last layer)
  std::string substrateType;  // "crystalline", "polycrystalline" or "amorphous"
  double energyKeV = 0.0;
  double tiltDeg = 0.0;
  double rotationDeg = 0.0;
  double dose = 0.0;               // at/cm^2
  double screenThicknessNm = 0.0;  // the layers above the substrate
  DualPearson fit;
};

inline constexpr char kDualPearsonName[] = "dual_pearson.csv";

// "dual_pearson.csv": a header line naming the columns, then one line per row. False when
// it cannot be written.
bool WriteDualPearsonCsv(const std::string& path, const std::vector<DualPearsonRow>& rows);

}  // namespace ruvak
