#include "report/profile2d.h"

#include <cmath>
#include <limits>

#include "core/constants.h"
#include "core/result_file.h"
#include "report/text_format.h"

namespace ruvak {

namespace {

// The bin of coordinate x on an axis of `count` bins of `width` from `min`; -1 outside.
int BinOf(double x, double min, double width, int count) {
  const double position = std::floor((x - min) / width);
  if (!(position >= 0.0 && position < count)) return -1;
  return static_cast<int>(position);
}

double MeanOver(const Profile2D& profile, int row, const std::vector<int>& columns) {
  double sum = 0.0;
  for (int j : columns) sum += profile.At(row, j);
  return columns.empty() ? 0.0 : sum / static_cast<double>(columns.size());
}

bool Written(const std::string& path, const std::string& text) {
  return WriteFileReplacing(path, text) == WriteOutcome::kWritten;
}

}  // namespace

Profile2D BinProfile2D(const IonList& ions, const Profile2DGrid& grid, double dose,
                       double entryWidth) {
  Profile2D profile;
  profile.grid = grid;
  profile.concentration.assign(static_cast<size_t>(grid.depths) * grid.laterals, 0.0);
  double total = 0.0;
  for (const IonRecord& ion : ions.Ions) {
    total += ion.Weight;
    const int i = BinOf(ion.X, grid.depthMin, grid.depthBin, grid.depths);
    const int j = BinOf(ion.Y, grid.lateralMin, grid.lateralBin, grid.laterals);
    if (i < 0 || j < 0) continue;
    profile.concentration[static_cast<size_t>(i) * grid.laterals + j] += ion.Weight;
  }
  if (!(total > 0.0)) return profile;
  // The ions stand for the dose over the entry window, per unit length along the edge: a
  // bin's share of them over its cross-section is a density.
  const double scale =
      dose * entryWidth / (total * grid.depthBin * grid.lateralBin) * kAreaPerVolumeToPerCm;
  for (double& value : profile.concentration) value *= scale;
  return profile;
}

std::vector<int> OpenColumns(const Profile2D& profile, double opening) {
  std::vector<int> columns;
  for (int j = 0; j < profile.grid.laterals; ++j) {
    const double y = profile.LateralAt(j);
    if (y >= opening / 3.0 && y <= 2.0 * opening / 3.0) columns.push_back(j);
  }
  return columns;
}

int OpenPeakRow(const Profile2D& profile, const std::vector<int>& columns) {
  int peak = -1;
  double highest = 0.0;
  for (int i = 0; i < profile.grid.depths; ++i) {
    if (profile.DepthAt(i) < 0.0) continue;
    const double mean = MeanOver(profile, i, columns);
    if (mean > highest) {
      highest = mean;
      peak = i;
    }
  }
  return peak;
}

double LateralSpreadUnderEdge(const Profile2D& profile, int row, const std::vector<int>& columns,
                              double fraction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (row < 0 || row >= profile.grid.depths) return nan;
  const double limit = fraction * MeanOver(profile, row, columns);
  if (!(limit > 0.0)) return nan;
  // From the far side of the mask towards the edge: a single empty bin close to the edge is
  // noise of the statistics, the spread ends where the profile has fallen for good.
  for (int j = 0; j < profile.grid.laterals; ++j) {
    const double y = profile.LateralAt(j);
    if (y >= 0.0) return nan;
    if (profile.At(row, j) > limit) return j == 0 ? nan : -profile.LateralAt(j - 1);
  }
  return nan;
}

std::string Profile2DCsvName(int simulation, int atom) {
  return FormatText("profile2d_%02d_%02d.csv", simulation, atom);
}

std::string LateralCsvName(int simulation, int atom) {
  return FormatText("lateral_%02d_%02d.csv", simulation, atom);
}

bool WriteProfile2DCsv(const std::string& path, const Profile2D& profile) {
  std::string text = "depth_nm,lateral_nm,concentration_cm-3\n";
  for (int i = 0; i < profile.grid.depths; ++i) {
    for (int j = 0; j < profile.grid.laterals; ++j) {
      text += FormatText("%.8g,%.8g,%.8g\n", profile.DepthAt(i) * kAngstromToNm,
                         profile.LateralAt(j) * kAngstromToNm, profile.At(i, j));
    }
  }
  return Written(path, text);
}

bool WriteLateralCsv(const std::string& path, const Profile2D& profile, int row) {
  std::string text = "lateral_nm,concentration_cm-3\n";
  if (row >= 0 && row < profile.grid.depths) {
    for (int j = 0; j < profile.grid.laterals; ++j) {
      text += FormatText("%.8g,%.8g\n", profile.LateralAt(j) * kAngstromToNm, profile.At(row, j));
    }
  }
  return Written(path, text);
}

}  // namespace ruvak
