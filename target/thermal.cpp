#include "target/thermal.h"

#include <cmath>
#include <cstdlib>

#include "core/error.h"

namespace ruvak {

namespace {

// Upper-tail standard-normal quantile for tail probability p (Abramowitz and Stegun
// 26.2.23, absolute error below 4.5e-4).
double UpperTailQuantile(double p) {
  double t = std::sqrt(-2.0 * std::log(p));
  return t - (kQuantileC[0] + kQuantileC[1] * t + kQuantileC[2] * t * t) /
                 (1.0 + kQuantileD[0] * t + kQuantileD[1] * t * t + kQuantileD[2] * t * t * t);
}

// Quantiles for tail probabilities 1/2 - i/4097: equally probable slices of the half-normal
// distribution, so an entry picked uniformly is a half-normal draw.
void FillDeviates(ThermalTable& table) {
  table.T[0] = 0.0;
  double p = 0.5;
  for (int i = 1; i < kThermalDeviates; ++i) {
    p -= kDeviateProbabilityStep;
    table.T[i] = UpperTailQuantile(p);
  }
}

}  // namespace

double DebyeFactorSeries(double x) {
  double sum = 1.0 / x;
  double power = x;  // x^(2k-1)
  for (double coefficient : kDebyeSeries) {
    sum += coefficient * power;
    power *= x * x;
  }
  return sum;
}

double DebyeFactorExponential(double x) {
  double sum = kPiSquared / (6.0 * x * x) + kZeroPointDebyeFactor;
  for (int n = 1; n <= kDebyeExponentialTerms; ++n) {
    double nx = n * x;
    sum -= std::exp(-nx) * (1.0 / nx + 1.0 / (nx * nx));
    if ((n + 1) * x > kDebyeExponentLimit) break;
  }
  return sum;
}

double DebyeFactor(double x) {
  return x <= kDebyeSeriesLimit ? DebyeFactorSeries(x) : DebyeFactorExponential(x);
}

double VibrationAmplitude(double theta, double W, double temperature) {
  double D = 0.0;
  if (temperature == 0.0) {
    D = kZeroPointDebyeFactor;
  } else if (temperature > 0.0) {
    D = DebyeFactor(theta / temperature);
  }
  return kDebyeAmplitudeFactor * std::sqrt(D / (theta * W));
}

void ComputeVibrations(ThermalTable& table, List<Atom>& elements, double temperature) {
  RUVAK_ASSERT(elements.NumberOfElements() > 0);
  RUVAK_ASSERT(elements.NumberOfElements() <= kMaxAtoms);
  FillDeviates(table);
  int e = 0;
  for (Atom& atom : elements) {
    ++e;
    // Without a Debye temperature the element does not vibrate: its amplitude stays.
    if (atom.TDebye <= 0.0) continue;
    atom.TAmp = VibrationAmplitude(atom.TDebye, atom.W, temperature);
    table.T[kThermalDeviates + e] = atom.TAmp;
  }
}

void Vibrate(const ThermalTable& table, Site& site, int element, RandomState& random) {
  RUVAK_ASSERT(element >= 0 && element <= kMaxAtoms);
  double amplitude = table.T[kThermalDeviates + element];
  double* axes[3] = {&site.R.x, &site.R.y, &site.R.z};
  for (double* coordinate : axes) {
    double magnitude = amplitude * table.T[static_cast<int>(kThermalDeviates * Uniform(random))];
    // The sign comes from the C library's generator, never seeded by the program.
    *coordinate += std::rand() <= kRandSignThreshold ? -magnitude : magnitude;
  }
}

}  // namespace ruvak
