#pragma once
// Depth histograms of the finished ions, one per element, with the rare-event splitting
// depths derived from them, and the per-element records of final ion positions.
//
// Every finished ion leaves one point (depth, statistical weight, splitting variable). The
// points are kept for the whole simulation and the binned profiles are rebuilt from them
// whenever results are due. Rare-event splitting lets an ion that passes a splitting depth
// go on as two copies of half the weight; the splitting depths are the depths beyond which
// 1/2, 1/4, 1/8 ... of the weight lies, so every level is reached by about as many
// trajectories as the one before it.
//
// "Real ions" is the sum of the weights (the physical ions the points stand for); "virtual
// ions" is the number of points (trajectory ends computed).

#include <cstdint>
#include <vector>

#include "core/constants.h"
#include "core/list.h"
#include "core/vector.h"

namespace ruvak {

class Hist {
 public:
  Hist() = default;
  // A histogram owns its points; it is never copied (the exchange with the workers sends
  // the splitting fields one by one).
  Hist(const Hist&) = delete;
  Hist& operator=(const Hist&) = delete;

  // Starts a simulation: stores dose and rare-event orders of magnitude, derives the
  // number of splitting levels (status 402 when negative or more than 20 levels), spreads
  // the splitting depths evenly up to maxDepth and empties the points and profiles.
  void Initialize(int rareEvent, double maxDepth, double dose);
  // One finished ion: depth x (Angstrom), weight y, splitting variable z (Angstrom).
  void AddPoint(double x, double y, double z) { Points.Add(Vector(x, y, z)); }
  // Rebuilds the binned profiles, errors, extremes and totals from the points.
  void Recompute();
  // New splitting depths: the (1 - 2^-(i+1)) quantiles of the splitting-variable profile.
  void SetSplitDepths();

  // Depth bin of a point at depth x: floor(100 x / DepthMax), -1 for a point in front of
  // the surface, at most 100 (the point at DepthMax itself).
  int DepthBin(double x) const;
  // Splitting-variable bin of z: trunc(100 z / SplitMax), kept within 0..100.
  int SplitBin(double z) const;

  double Dose = 0.0;      // at/cm^2 of the current simulation
  double RealIons = 0.0;  // sum of the weights of all points
  double SplitMax = 0.0;  // largest splitting-variable value, Angstrom
  List<Vector> Points;    // x = depth (A), y = weight, z = splitting variable (A)
  int32_t RareEvent = 0;  // orders of magnitude covered by splitting
  int32_t Levels = 0;     // splitting levels in use, 0..20
  double SplitDepths[kMaxSplitLevels] = {};      // Angstrom, the first Levels used
  double Profile[kHistogramBins + 1] = {};       // weight per depth bin
  double SplitProfile[kHistogramBins + 1] = {};  // weight per splitting-variable bin
  double ProfileError[kHistogramBins + 1] = {};  // weight / sqrt(points); 1e10 when empty
  double DepthMax = 1.0;                         // largest point depth, Angstrom
  double DepthMin = 0.0;                         // smallest point depth, Angstrom
  double FrontWeight = 0.0;                      // weight of the points in front of the surface
};

// Final position (in the TargetOrientation frame, Angstrom), weight and path length of one
// finished ion.
struct IonRecord {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  double Weight = 0.0;
  double PathLength = 0.0;
};

// The finished ions of one element, and the cells of their 3-D histogram (kGrid3D^3
// concentrations, i slowest, k fastest; sized when the histogram is made).
struct IonList {
  IonList() = default;
  IonList(const IonList&) = delete;
  IonList& operator=(const IonList&) = delete;

  List<IonRecord> Ions;
  std::vector<double> Grid;
};

// Appends one finished ion to `ions`.
inline void AddIon(IonList& ions, double X, double Y, double Z, double weight, double pathLength) {
  ions.Ions.Add(IonRecord{X, Y, Z, weight, pathLength});
}

// Index of the run's histograms and ion lists (RunState::Histograms, RunState::IonLists):
// an element's 1-based number in Atoms (0 holds no element). Every element number the input
// allows has its records.
inline constexpr int kHistogramSlots = kMaxAtoms + 1;

}  // namespace ruvak
