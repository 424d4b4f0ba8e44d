#pragma once
// The 2-D profile of a target with a mask: the concentration of one implanted element over
// depth and the lateral coordinate across the mask's edge, its lateral cut at one depth,
// and how far the dopant reaches under the edge.

#include <string>
#include <vector>

#include "simulation/histograms.h"

namespace ruvak {

// Bins of the 2-D profile, Angstrom: depths from depthMin (the mask's top, negative: the
// wafer surface is at 0) and lateral coordinates from lateralMin.
struct Profile2DGrid {
  double depthMin = 0.0;
  double depthBin = 0.0;
  int depths = 0;
  double lateralMin = 0.0;
  double lateralBin = 0.0;
  int laterals = 0;
};

struct Profile2D {
  Profile2DGrid grid;
  std::vector<double> concentration;  // cm^-3, depth-major: [i * laterals + j]

  double At(int depth, int lateral) const {
    return concentration[static_cast<size_t>(depth) * grid.laterals + lateral];
  }
  double DepthAt(int i) const { return grid.depthMin + (i + 0.5) * grid.depthBin; }
  double LateralAt(int j) const { return grid.lateralMin + (j + 0.5) * grid.lateralBin; }
};

// The final positions of `ions` (target frame: X depth, Y lateral) binned on `grid`; the
// weights of all of them (backscattered and transmitted ions too) stand for the dose,
// spread evenly over the entry window's lateral width `entryWidth` (Angstrom).
Profile2D BinProfile2D(const IonList& ions, const Profile2DGrid& grid, double dose,
                       double entryWidth);

// Where the profile stands for the open area: the lateral bins in the middle third of the
// opening's part of the entry window, 0 < y < `opening` (the window's width, or the lateral
// range beyond a single edge), as far from the mask's edge as from the end of the window,
// where the ions that would have come from beyond it are missing.
std::vector<int> OpenColumns(const Profile2D& profile, double opening);

// The depth bin of the largest mean concentration over `columns` (among the bins in the
// wafer, depth >= 0); -1 when they hold nothing.
int OpenPeakRow(const Profile2D& profile, const std::vector<int>& columns);

// The lateral spread under the edge at y = 0, Angstrom: along depth bin `row`, the distance
// from the edge of the bin under the mask (y < 0) beyond which the concentration stays at
// most `fraction` of the open-area value (the mean over `columns`). NaN when the row does
// not fall that far within the profile.
double LateralSpreadUnderEdge(const Profile2D& profile, int row, const std::vector<int>& columns,
                              double fraction);

// "profile2d_SS_AA.csv" (depth_nm,lateral_nm,concentration_cm-3) and "lateral_SS_AA.csv"
// (lateral_nm,concentration_cm-3, the cut along depth bin `row`). False when one cannot be
// written.
std::string Profile2DCsvName(int simulation, int atom);
std::string LateralCsvName(int simulation, int atom);
bool WriteProfile2DCsv(const std::string& path, const Profile2D& profile);
bool WriteLateralCsv(const std::string& path, const Profile2D& profile, int row);

}  // namespace ruvak
