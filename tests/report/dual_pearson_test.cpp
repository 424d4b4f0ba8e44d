// The dual-Pearson description: the Pearson IV density has the moments it is built from
// (checked by quadrature), and a profile made of two Gaussian populations is split into
// them.

#include "report/dual_pearson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/test_support.h"

namespace ruvak {
namespace {

// Mean, sigma, skewness and kurtosis of a density given on a uniform grid.
PearsonPart MomentsByQuadrature(const std::vector<double>& x, const std::vector<double>& p) {
  const double step = x[1] - x[0];
  double norm = 0.0, mean = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    norm += p[i] * step;
    mean += x[i] * p[i] * step;
  }
  mean /= norm;
  double m2 = 0.0, m3 = 0.0, m4 = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double d = x[i] - mean, w = p[i] * step / norm;
    m2 += w * d * d;
    m3 += w * d * d * d;
    m4 += w * d * d * d * d;
  }
  return {mean, std::sqrt(m2), m3 / std::pow(m2, 1.5), m4 / (m2 * m2), norm};
}

TEST(DualPearson, ThePearsonDensityHasItsMoments) {
  struct Case {
    PearsonPart part;  // nm; skewness and kurtosis of a Pearson IV, then a Gaussian
  } cases[] = {
      {{40.0, 12.0, -0.5, 3.8, 0.0}},
      {{100.0, 30.0, 0.6, 4.2, 0.0}},
      {{50.0, 10.0, 0.0, 3.0, 0.0}},
  };
  for (const Case& c : cases) {
    std::vector<double> x;
    for (double depth = c.part.mu - 25.0 * c.part.sigma; depth < c.part.mu + 25.0 * c.part.sigma;
         depth += c.part.sigma / 50.0)
      x.push_back(depth);
    const PearsonPart found = MomentsByQuadrature(x, PearsonDensity(c.part, x));
    EXPECT_NEAR(found.lateralSigma, 1.0, 2e-3) << c.part.mu;  // the integral
    EXPECT_NEAR(found.mu, c.part.mu, 1e-3 * c.part.sigma) << c.part.mu;
    EXPECT_NEAR(found.sigma, c.part.sigma, 5e-3 * c.part.sigma) << c.part.mu;
    EXPECT_NEAR(found.gamma, c.part.gamma, 0.02) << c.part.mu;
    EXPECT_NEAR(found.beta, c.part.beta, 0.1) << c.part.mu;
  }
}

TEST(DualPearson, TwoPopulationsAreSplitIntoHeadAndTail) {
  constexpr int kIons = 4000;
  constexpr double kDose = 1e14;
  std::mt19937 random(11);
  std::normal_distribution<double> head(300.0, 50.0), tail(900.0, 60.0), lateral(0.0, 100.0);
  std::uniform_real_distribution<double> which(0.0, 1.0);
  IonList ions;
  ProfileTable profile;
  profile.binWidthNm = 2.0;
  profile.rows.resize(60);
  for (size_t k = 0; k < profile.rows.size(); ++k) profile.rows[k].depthNm = (k + 0.5) * 2.0;
  for (int i = 0; i < kIons; ++i) {
    const double depth = which(random) < 0.8 ? head(random) : tail(random);
    AddIon(ions, depth, lateral(random), lateral(random), 1.0, 0.0);
    const size_t bin = static_cast<size_t>(depth * 0.1 / profile.binWidthNm);
    if (depth >= 0.0 && bin < profile.rows.size())
      profile.rows[bin].concentration += kDose / kIons / (profile.binWidthNm * 1e-7);
  }
  const DualPearson fit = FitDualPearson(ions, profile);
  ASSERT_TRUE(fit.fitted);
  EXPECT_NEAR(fit.headFraction, 0.8, 0.05);
  EXPECT_NEAR(fit.head.mu, 30.0, 2.0);
  EXPECT_NEAR(fit.tail.mu, 90.0, 3.0);
  EXPECT_NEAR(fit.head.lateralSigma, 10.0, 1.0);
  EXPECT_LT(fit.residual, 0.3);
  // Too few ions for a fit.
  IonList few;
  AddIon(few, 100.0, 0.0, 0.0, 1.0, 0.0);
  EXPECT_FALSE(FitDualPearson(few, profile).fitted);
}

TEST(DualPearson, TheTableHasTheColumnsOfAnImplantModelTable) {
  testing::TempDir dir;
  DualPearsonRow row{"B", "Si", "crystalline", 10.0, 7.0, 22.0, 1e13, 0.0, {}};
  row.fit.fitted = true;
  row.fit.headFraction = 0.9;
  row.fit.head = {30.0, 10.0, 0.4, 3.5, 8.0};
  row.fit.tail = {60.0, 20.0, -0.3, 4.0, 12.0};
  row.fit.residual = 0.05;
  ASSERT_TRUE(WriteDualPearsonCsv(dir.File("dual_pearson.csv"), {row}));
  EXPECT_EQ(testing::ReadWholeFile(dir.File("dual_pearson.csv")),
            "species,material,substrateType,modelType,energyKeV,tiltDeg,rotationDeg,dosePerCm2,"
            "screenThickness,headFraction,headMu,headSigma,headBeta,headGamma,headLateralSigma,"
            "headLateralModel,headLateralDeltaSigma,tailMu,tailSigma,tailBeta,tailGamma,"
            "tailLateralSigma,tailLateralModel,tailLateralDeltaSigma,fitResidualLog10\n"
            "B,Si,crystalline,DualPearsonIV,10,7,22,1e+13,0,0.9,30,10,3.5,0.4,8,constant,0,60,20,"
            "4,-0.3,12,constant,0,0.05\n");
}

}  // namespace
}  // namespace ruvak
