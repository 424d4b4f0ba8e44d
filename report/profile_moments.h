#pragma once
// Range statistics of a depth histogram: the moments of the final depths with their
// statistical errors, and the binned moments and Pearson IV coefficients the Pearson IV
// file is made of.

#include "simulation/histograms.h"

namespace ruvak {

struct Estimate {
  double value = 0.0;
  double error = 0.0;  // one standard error
};

// Moments of the depths of the points at or below the surface (the ions the depth profile
// holds), weighted by their statistical weights. Rp and straggle in Angstrom. The errors
// are delete-one jackknife estimates, which hold for weighted points of any distribution.
struct RangeMoments {
  long points = 0;
  double weight = 0.0;
  double effectivePoints = 0.0;  // (sum w)^2 / sum w^2: what the weights are worth
  Estimate Rp;
  Estimate straggle;
  Estimate skewness;
  Estimate kurtosis;
};

RangeMoments RangeMomentsOf(const Hist& hist);

// Mean, standard deviation (Angstrom), skewness and kurtosis of the binned depth profile,
// every bin's weight at its lower edge: the moments of the Pearson IV file.
struct BinnedMoments {
  double mean = 0.0;
  double sigma = 0.0;
  double skewness = 0.0;
  double kurtosis = 0.0;
};

BinnedMoments BinnedMomentsOf(const Hist& hist);

// Coefficients of Pearson's equation p'/p = (X - a) / (b0 + b1 X + b2 X^2) (X the depth
// from the mean, Angstrom) matching the binned moments. `fitted` when they describe a
// Pearson IV (a quadratic without real roots, away from the Gaussian/Type III limit).
struct PearsonIVFit {
  bool fitted = false;
  double b0 = 0.0;  // Angstrom^2
  double b1 = 0.0;  // Angstrom
  double b2 = 0.0;  // dimensionless
};

PearsonIVFit PearsonIVFitOf(const BinnedMoments& moments);

}  // namespace ruvak
