#pragma once
// A 100-bin depth histogram whose range can grow, in single precision. The damage model
// keeps its defect-density profile and its two exchange histograms in this form.

#include "core/constants.h"

namespace ruvak {

inline constexpr int kVarHistBins = kDamageProfileBins;

struct VarHist {
  float values[kVarHistBins] = {};
  float min = 0.0f;    // lower edge of bin 0, Angstrom
  float max = 10.0f;   // upper edge of bin 99, Angstrom
  float width = 0.1f;  // (max - min) / 100

  // Sets every bin to `value`, keeping the range.
  void Fill(float value);
};

// Bin of a depth too far beyond the range for an int, or of a depth that is not a number.
inline constexpr int kBinBeyondRange = 1 << 24;

// Bin of depth `depth`: the truncation of depth / width (the minimum is 0 in every use),
// limited to +-kBinBeyondRange.
int BinOf(const VarHist& histogram, double depth);

// Grows the range to [min, newMax]. Each new bin gets the average, over its interval, of the
// old histogram read as a step function that is `outside` beyond the old range (0 for a
// density, 1 for a factor). Nothing changes when the new width is not larger.
void Extend(VarHist& histogram, float min, float newMax, float outside = 0.0f);

}  // namespace ruvak
