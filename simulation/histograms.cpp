#include "simulation/histograms.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"

namespace ruvak {

void Hist::Initialize(int rareEvent, double maxDepth, double dose) {
  Dose = dose;
  RareEvent = rareEvent;
  if (RareEvent < 0) Fail(kStatusHistogramLevels, "Hist::Initialize", "RareEvent < 0");
  // One level per halving of the weight: RareEvent orders of magnitude need
  // RareEvent * log2(10) halvings.
  Levels = static_cast<int32_t>(RareEvent * kLog2Of10);
  if (Levels > kMaxSplitLevels) {
    Fail(kStatusHistogramLevels, "Hist::Initialize", "Max number of orders of magnitude reached");
  }
  DepthMax = 1.0;
  DepthMin = 0.0;
  // Until the first profile is known the thresholds are spread evenly up to the depth
  // limit, which by default is so deep that nothing splits.
  std::fill(std::begin(SplitDepths), std::end(SplitDepths), 0.0);
  for (int i = 0; i < Levels; ++i) SplitDepths[i] = maxDepth * (i + 1) / Levels;
  std::fill(std::begin(Profile), std::end(Profile), 0.0);
  std::fill(std::begin(SplitProfile), std::end(SplitProfile), 0.0);
  std::fill(std::begin(ProfileError), std::end(ProfileError), 0.0);
  RealIons = 0.0;
  SplitMax = 0.0;
  FrontWeight = 0.0;
  Points.DeleteAll();
}

int Hist::DepthBin(double x) const {
  if (DepthMax <= 0.0) {
    // Every point lies at or in front of the surface: there is no depth scale, the
    // surface points share the first bin.
    return x < 0.0 ? -1 : 0;
  }
  double k = std::floor(kHistogramBins * x / DepthMax);
  if (k < 0.0) return -1;
  // Written so that a depth that is not a number lands in the end bin, never an index.
  return !(k < kHistogramBins) ? kHistogramBins : static_cast<int>(k);
}

int Hist::SplitBin(double z) const {
  if (SplitMax <= 0.0) return 0;
  double k = std::trunc(kHistogramBins * z / SplitMax);
  if (k <= 0.0) return 0;
  return !(k < kHistogramBins) ? kHistogramBins : static_cast<int>(k);
}

void Hist::Recompute() {
  std::fill(std::begin(Profile), std::end(Profile), 0.0);
  std::fill(std::begin(SplitProfile), std::end(SplitProfile), 0.0);
  std::fill(std::begin(ProfileError), std::end(ProfileError), 0.0);
  FrontWeight = 0.0;
  DepthMax = 0.0;
  DepthMin = kNoDepthYet;
  SplitMax = 0.0;
  for (const Vector& point : Points) {
    DepthMax = std::max(DepthMax, point.x);
    DepthMin = std::min(DepthMin, point.x);
    SplitMax = std::max(SplitMax, point.z);
  }

  int counts[kHistogramBins + 1] = {};
  RealIons = 0.0;
  for (const Vector& point : Points) {
    RealIons += point.y;
    int k = DepthBin(point.x);
    if (k < 0) {
      FrontWeight += point.y;
      continue;
    }
    Profile[k] += point.y;
    SplitProfile[SplitBin(point.z)] += point.y;
    ++counts[k];
  }
  // The relative error of a bin falls as one over the square root of its points.
  for (int k = 0; k <= kHistogramBins; ++k) {
    ProfileError[k] = counts[k] != 0 ? Profile[k] / std::sqrt(counts[k]) : kEmptyBinError;
  }
}

void Hist::SetSplitDepths() {
  for (int i = 0; i < Levels; ++i) {
    double target = (1.0 - std::pow(0.5, i + 1)) * RealIons;
    int j = kHistogramBins;
    double sum = 0.0;
    for (int bin = 0; bin < kHistogramBins; ++bin) {
      sum += SplitProfile[bin];
      if (sum > target) {
        j = bin;
        break;
      }
    }
    // One bin before the crossing, so that the level lies on the safe side.
    SplitDepths[i] = (j - 1) * SplitMax / kHistogramBins;
  }
}

}  // namespace ruvak
