// Range moments of weighted final depths: the moments against the analytic values of the
// distributions they are drawn from, and the jackknife errors against the scatter of the
// moments over independent samples.
#include "report/profile_moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace ruvak {
namespace {

struct Distribution {
  const char* name;
  std::function<double(std::mt19937_64&)> draw;  // a depth, Angstrom
  double mean, sigma, skewness, kurtosis;
};

const Distribution kDistributions[] = {
    {"gaussian", [](std::mt19937_64& g) { return std::normal_distribution<>(300.0, 50.0)(g); },
     300.0, 50.0, 0.0, 3.0},
    {"exponential", [](std::mt19937_64& g) { return std::exponential_distribution<>(0.01)(g); },
     100.0, 100.0, 2.0, 9.0},
    {"uniform", [](std::mt19937_64& g) { return std::uniform_real_distribution<>(0.0, 600.0)(g); },
     300.0, 600.0 / std::sqrt(12.0), 0.0, 1.8},
};

// Weights as rare-event splitting leaves them: 1, 1/2 and 1/4, each point carrying its own.
void Fill(Hist& hist, const Distribution& d, int points, std::mt19937_64& generator) {
  hist.Points.DeleteAll();
  std::uniform_int_distribution<int> halvings(0, 2);
  for (int i = 0; i < points; ++i) {
    const double depth = d.draw(generator);
    hist.AddPoint(depth, std::ldexp(1.0, -halvings(generator)), depth);
  }
}

TEST(RangeMomentsTest, MomentsMatchTheDistributionWithinTheirErrors) {
  std::mt19937_64 generator(20261215);
  for (const Distribution& d : kDistributions) {
    Hist hist;
    Fill(hist, d, 20000, generator);
    const RangeMoments r = RangeMomentsOf(hist);
    SCOPED_TRACE(d.name);
    EXPECT_EQ(r.points, 20000);
    // Negative depths of the gaussian tail would be left out; at 6 sigma there are none.
    EXPECT_NEAR(r.Rp.value, d.mean, 4.0 * r.Rp.error);
    EXPECT_NEAR(r.straggle.value, d.sigma, 4.0 * r.straggle.error);
    EXPECT_NEAR(r.skewness.value, d.skewness, 4.0 * r.skewness.error);
    EXPECT_NEAR(r.kurtosis.value, d.kurtosis, 4.0 * r.kurtosis.error);
    // The mean's error is sigma / sqrt(effective points), whatever the distribution.
    EXPECT_NEAR(r.Rp.error, d.sigma / std::sqrt(r.effectivePoints), 0.05 * r.Rp.error);
  }
}

TEST(RangeMomentsTest, ErrorsMatchTheScatterOverIndependentSamples) {
  std::mt19937_64 generator(7);
  const int samples = 200, points = 500;
  for (const Distribution& d : kDistributions) {
    SCOPED_TRACE(d.name);
    std::vector<double> straggle, skewness, reportedStraggle, reportedSkewness;
    for (int s = 0; s < samples; ++s) {
      Hist hist;
      Fill(hist, d, points, generator);
      const RangeMoments r = RangeMomentsOf(hist);
      straggle.push_back(r.straggle.value);
      skewness.push_back(r.skewness.value);
      reportedStraggle.push_back(r.straggle.error);
      reportedSkewness.push_back(r.skewness.error);
    }
    auto spread = [](const std::vector<double>& x) {
      double mean = 0.0, square = 0.0;
      for (double v : x) mean += v / x.size();
      for (double v : x) square += (v - mean) * (v - mean) / (x.size() - 1);
      return std::sqrt(square);
    };
    auto average = [](const std::vector<double>& x) {
      double mean = 0.0;
      for (double v : x) mean += v / x.size();
      return mean;
    };
    // 200 samples know a standard deviation to about 5 %; the jackknife is biased a little
    // for the heavy-tailed exponential's higher moments.
    EXPECT_NEAR(average(reportedStraggle) / spread(straggle), 1.0, 0.2);
    EXPECT_NEAR(average(reportedSkewness) / spread(skewness), 1.0, 0.3);
  }
}

TEST(RangeMomentsTest, PointsInFrontOfTheSurfaceAndEmptyHistograms) {
  Hist hist;
  EXPECT_EQ(RangeMomentsOf(hist).points, 0);
  hist.AddPoint(-5.0, 1.0, 0.0);  // backscattered
  hist.AddPoint(10.0, 1.0, 10.0);
  hist.AddPoint(30.0, 1.0, 30.0);
  const RangeMoments r = RangeMomentsOf(hist);
  EXPECT_EQ(r.points, 2);
  EXPECT_DOUBLE_EQ(r.Rp.value, 20.0);
  EXPECT_DOUBLE_EQ(r.straggle.value, 10.0);
  // Leaving out either point leaves one depth: the mean moves by 10 either way.
  EXPECT_DOUBLE_EQ(r.Rp.error, 10.0);
}

TEST(PearsonIVFitTest, GaussianMomentsAreNoPearsonIVAndSkewedPeakedOnesAre) {
  struct Case {
    BinnedMoments moments;
    bool fitted;
  };
  const Case cases[] = {
      {{300.0, 50.0, 0.0, 3.0}, false},  // the Gaussian limit, b2 = 0
      {{300.0, 50.0, 0.5, 3.0}, false},  // below the Type III line: Type I
      {{300.0, 50.0, -0.5, 4.5}, true},  // a typical boron profile
      {{300.0, 0.0, 0.0, 0.0}, false},   // all weight in one bin
  };
  for (const Case& c : cases) {
    const PearsonIVFit fit = PearsonIVFitOf(c.moments);
    EXPECT_EQ(fit.fitted, c.fitted) << c.moments.skewness << " " << c.moments.kurtosis;
    if (fit.fitted) {
      EXPECT_LT(fit.b1 * fit.b1, 4.0 * fit.b0 * fit.b2);
    }
  }
}

}  // namespace
}  // namespace ruvak
