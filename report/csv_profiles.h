#pragma once
// Depth profiles and the damage profile as CSV files with units in their header row, for
// spreadsheets, notebooks and process simulators. Written beside the result files, always
// to a temporary name renamed into place.

#include <string>
#include <vector>

#include "simulation/damage.h"
#include "simulation/histograms.h"

namespace ruvak {

// One bin of a depth profile: the bin centre (nm), the concentration (at/cm^3) and the
// concentration minus and plus one statistical error of the bin (weight / sqrt(points)),
// the lower bound not below 0. An empty bin has all three at 0.
struct ProfileRow {
  double depthNm = 0.0;
  double concentration = 0.0;
  double lower = 0.0;
  double upper = 0.0;
};

struct ProfileTable {
  double binWidthNm = 0.0;
  std::vector<ProfileRow> rows;  // bin k has its centre at (k + 1/2) binWidthNm
};

// Most bins a fixed bin width may give a profile; a narrower width is widened to fit.
inline constexpr long kMaxCsvBins = 1000000;

// The depth profile of `hist` at its full dose. With binWidthNm <= 0 it is the 100 bins the
// program bins it in (up to the deepest ion); otherwise bins of binWidthNm from the surface
// to the deepest ion, binned afresh from the final depths, so that runs can be compared bin
// by bin and the tail keeps its resolution.
ProfileTable ProfileTableOf(const Hist& hist, double binWidthNm);

// The sum of the profiles of dose pieces. Each is re-binned (keeping its integral) onto
// the widest bins among them, reaching the deepest; the errors of the pieces add in
// quadrature.
ProfileTable JoinProfileTables(const std::vector<ProfileTable>& pieces);

// "depth_nm,concentration_cm-3,lower_cm-3,upper_cm-3" and one line per bin. False when the
// file cannot be written.
bool WriteProfileCsv(const std::string& path, const ProfileTable& table);

// The accumulated damage profile: "depth_nm,defects_cm-3,amorphization_percent", one line
// per bin (bin centre). False when the file cannot be written.
bool WriteDamageCsv(const std::string& path, const DamageProfile& damage);

// File names, NN the simulation (or group) and AA the element number.
std::string ProfileCsvName(int simulation, int atom);
std::string JoinedProfileCsvName(int group, int atom);
std::string DamageCsvName(int simulation);

}  // namespace ruvak
