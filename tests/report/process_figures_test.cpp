// The process figures against profiles whose answers are known: the lateral straggle of
// a Gaussian spread, the junction depth of a Gaussian profile, R_p + sigma sqrt(2 ln(C_p /
// C_b)), and a profile's integral, its dose.

#include "report/process_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ruvak {
namespace {

TEST(ProcessFigures, LateralStraggleOfAGaussianSpread) {
  constexpr double kSigma = 50.0;  // Angstrom
  constexpr int kIons = 2000;
  std::mt19937 random(7);
  std::normal_distribution<double> lateral(0.0, kSigma);
  IonList ions;
  for (int i = 0; i < kIons; ++i) {
    // A tilted beam drifts sideways: the drift is no spread.
    AddIon(ions, 100.0 + i % 50, 30.0 + lateral(random), -12.0 + lateral(random), 1.0, 0.0);
  }
  // A backscattered ion, far off to the side, is not implanted.
  AddIon(ions, -5.0, 1e6, 1e6, 1.0, 0.0);
  const Estimate sigma = LateralStraggleOf(ions);
  // The error of a standard deviation from 2N Gaussian samples is sigma / sqrt(4N).
  const double expectedError = kSigma / std::sqrt(4.0 * kIons);
  EXPECT_NEAR(sigma.value, kSigma, 4.0 * expectedError);
  EXPECT_NEAR(sigma.error, expectedError, 0.3 * expectedError);
  EXPECT_EQ(LateralStraggleOf(IonList()).value, 0.0);
}

// A Gaussian profile of dose D in bins of 0.5 nm: C(x) = D / (sqrt(2 pi) sigma) exp(-(x -
// R_p)^2 / (2 sigma^2)).
ProfileTable GaussianProfile(double rpNm, double sigmaNm, double dose, double depthNm) {
  ProfileTable table;
  table.binWidthNm = 0.5;
  const double peak = dose / (std::sqrt(2.0 * M_PI) * sigmaNm * 1e-7);
  for (double x = 0.25; x < depthNm; x += table.binWidthNm) {
    const double c = peak * std::exp(-(x - rpNm) * (x - rpNm) / (2.0 * sigmaNm * sigmaNm));
    table.rows.push_back({x, c, c, c});
  }
  return table;
}

TEST(ProcessFigures, PeakJunctionAndRetainedDoseOfAGaussianProfile) {
  const double rp = 30.0, sigma = 10.0, dose = 1e15;
  const ProfileTable profile = GaussianProfile(rp, sigma, dose, 200.0);
  const double peak = dose / (std::sqrt(2.0 * M_PI) * sigma * 1e-7);
  const ProfilePeak found = PeakOf(profile);
  EXPECT_NEAR(found.depthNm, rp, 0.25);
  EXPECT_NEAR(found.concentration, peak, 1e-3 * peak);
  // The Gaussian's integral below the surface, the dose less its tail beyond 3 sigma in
  // front of it.
  const double inside = dose * (1.0 - 0.5 * std::erfc(rp / (sigma * std::sqrt(2.0))));
  EXPECT_NEAR(RetainedDose(profile), inside, 1e-5 * dose);
  for (double background : {1e15, 1e17, 1e19}) {
    const double junction = rp + sigma * std::sqrt(2.0 * std::log(peak / background));
    EXPECT_NEAR(JunctionDepthNm(profile, background), junction, 0.01) << background;
  }
  // No background, or one the profile never reaches: no junction.
  EXPECT_TRUE(std::isnan(JunctionDepthNm(profile, 0.0)));
  EXPECT_TRUE(std::isnan(JunctionDepthNm(profile, 2.0 * peak)));
  // A profile cut off above the background ends at the far edge of its last bin.
  const ProfileTable cut = GaussianProfile(rp, sigma, dose, 40.0);
  EXPECT_DOUBLE_EQ(JunctionDepthNm(cut, 1e15), cut.rows.back().depthNm + 0.25);
  EXPECT_EQ(PeakOf(ProfileTable()).concentration, 0.0);
}

}  // namespace
}  // namespace ruvak
