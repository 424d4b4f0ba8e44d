#include "simulation/varhst.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"

namespace ruvak {

void VarHist::Fill(float value) {
  std::fill(values, values + kVarHistBins, value);
}

int BinOf(const VarHist& histogram, double depth) {
  // Single precision, like the histogram itself: 15 / 0.1 is bin 150, not 149.
  const float bin = std::trunc(static_cast<float>(depth) / histogram.width);
  // A depth far beyond the range (or not a number) gets a bin past the end that still
  // fits an int; the caller grows the histogram or stops there.
  if (!(bin < kBinBeyondRange)) return kBinBeyondRange;
  return bin > -kBinBeyondRange ? static_cast<int>(bin) : -kBinBeyondRange;
}

namespace {

// Integral of the old step function over [from, to].
double StepIntegral(const VarHist& old, double from, double to, float outside) {
  double sum = 0.0;
  const double old_min = old.min;
  const double old_max = old.max;
  if (from < old_min) sum += (std::min(to, old_min) - from) * outside;
  if (to > old_max) sum += (to - std::max(from, old_max)) * outside;
  const double lo = std::max(from, old_min);
  const double hi = std::min(to, old_max);
  if (hi <= lo) return sum;
  const int first = std::max(0, static_cast<int>((lo - old_min) / old.width));
  const int last = std::min(kVarHistBins - 1, static_cast<int>((hi - old_min) / old.width));
  for (int bin = first; bin <= last; ++bin) {
    const double bin_lo = old_min + bin * static_cast<double>(old.width);
    const double bin_hi = bin_lo + old.width;
    const double overlap = std::min(hi, bin_hi) - std::max(lo, bin_lo);
    if (overlap > 0.0) sum += overlap * old.values[bin];
  }
  return sum;
}

}  // namespace

void Extend(VarHist& histogram, float min, float newMax, float outside) {
  const float width = (newMax - min) / kVarHistBins;
  RUVAK_ASSERT(width > 0);
  if (width <= histogram.width) return;
  const VarHist old = histogram;
  for (int j = 0; j < kVarHistBins; ++j) {
    const double from = min + static_cast<double>(width) * j;
    const double to = from + width;
    histogram.values[j] = static_cast<float>(StepIntegral(old, from, to, outside) / width);
  }
  histogram.min = min;
  histogram.max = newMax;
  histogram.width = width;
}

}  // namespace ruvak
