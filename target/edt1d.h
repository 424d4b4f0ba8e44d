#pragma once
// Radial electron density of one isolated neutral atom, read from a table "N%02i.den"
// (pairs of radius in Angstrom and density in electrons/A^3). The density is interpolated
// linearly in its logarithm, which follows the nearly exponential fall-off of the atomic
// shells far better than a linear interpolation of the density itself.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/error.h"

namespace ruvak {

class EDT1D {
 public:
  // A cleared slot: one pair (0, ln 1) and N = 1; it holds no usable density.
  EDT1D() { Clear(); }

  void Clear();

  // Reads `folder` + `name` (TableFolders::densities; the program's own copy when the folder
  // lacks it) into this slot and reports "(path) ND = N" on standard error. A missing file
  // or one with fewer than three valid pairs ends the process with status 300.
  void ReadTable(const std::string& folder, const std::string& name);

  // Density at distance `s` (Angstrom) from the nucleus, electrons/A^3; 0 for s <= 0.
  // Below the second radius and above the last one the end intervals are extended.
  double Density(double s) const {
    if (s <= 0.0) return 0.0;
    RUVAK_ASSERT(n_ >= 2);
    const double* r = r_.data();
    const double* ln = lnRho_.data();
    // The interval is found from a precomputed start and a short walk (the table build
    // calls this a hundred million times); it is the one the bisection of Bracket finds.
    int i = n_;
    const double cell = s * hintScale_;
    if (cell < kRadialHintCells) {
      i = hints_.data()[static_cast<size_t>(cell)];
      while (i > 2 && r[i - 1] > s) --i;  // only when rounding put s just below its cell
      while (i < n_ && r[i] <= s) ++i;
    }
    return std::exp(ln[i - 1] + (s - r[i - 1]) * (ln[i] - ln[i - 1]) / (r[i] - r[i - 1]));
  }

  // Index of the last valid pair (the number of stored pairs minus one).
  int N() const { return n_; }
  double Radius(int i) const { return r_[i]; }
  double LogDensity(int i) const { return lnRho_[i]; }
  bool Loaded() const { return n_ >= 2; }

 private:
  // Index i (2..N) of the interval [r[i-1], r[i]) that holds s, by bisection over the
  // pairs 1..N; pair 0 never brackets. The end intervals take what lies beyond them.
  int Bracket(double s) const;
  void BuildHints();

  std::vector<double> r_;
  std::vector<double> lnRho_;
  int n_ = 1;
  // hints_[c] = Bracket(c / hintScale_): cells of equal width up to the last radius.
  std::vector<int> hints_;
  double hintScale_ = 0.0;
};

// File name of the radial table of atomic number z, e.g. "N14.den" for silicon.
std::string RadialTableName(int z);

// One radial-density slot per element position in the atom list (1-based; slot 0 unused).
inline constexpr int kRadialSlots = kMaxAtoms + 1;
using RadialSlots = std::array<EDT1D, kRadialSlots>;

}  // namespace ruvak
