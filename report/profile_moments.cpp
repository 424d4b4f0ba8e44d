#include "report/profile_moments.h"

#include <array>
#include <cmath>
#include <vector>

namespace ruvak {

namespace {

// Weighted power sums S_k = sum w d^k, k = 0..4, of the depths d measured from a fixed
// origin near the mean (which keeps the fourth powers free of cancellation).
using PowerSums = std::array<double, 5>;

struct Moments {
  double mean, sigma, skewness, kurtosis;
};

Moments MomentsOfSums(const PowerSums& s, double origin) {
  Moments m{origin, 0.0, 0.0, 0.0};
  if (!(s[0] > 0.0)) return m;
  const double a1 = s[1] / s[0], a2 = s[2] / s[0], a3 = s[3] / s[0], a4 = s[4] / s[0];
  const double mu2 = a2 - a1 * a1;
  const double mu3 = a3 - 3.0 * a1 * a2 + 2.0 * a1 * a1 * a1;
  const double mu4 = a4 - 4.0 * a1 * a3 + 6.0 * a1 * a1 * a2 - 3.0 * a1 * a1 * a1 * a1;
  m.mean = origin + a1;
  m.sigma = mu2 > 0.0 ? std::sqrt(mu2) : 0.0;
  if (m.sigma > 0.0) {
    m.skewness = mu3 / (mu2 * m.sigma);
    m.kurtosis = mu4 / (mu2 * mu2);
  }
  return m;
}

PowerSums SumsOf(double weight, double d) {
  return {weight, weight * d, weight * d * d, weight * d * d * d, weight * d * d * d * d};
}

}  // namespace

RangeMoments RangeMomentsOf(const Hist& hist) {
  RangeMoments r;
  std::vector<Vector> points;  // x = depth, y = weight
  double weighted = 0.0, squares = 0.0;
  for (const Vector& point : hist.Points) {
    if (point.x < 0.0) continue;  // in front of the surface: not in the profile
    points.push_back(point);
    r.weight += point.y;
    weighted += point.y * point.x;
    squares += point.y * point.y;
  }
  r.points = static_cast<long>(points.size());
  if (!(r.weight > 0.0)) return r;
  r.effectivePoints = r.weight * r.weight / squares;
  const double origin = weighted / r.weight;

  PowerSums total{};
  for (const Vector& point : points) {
    const PowerSums one = SumsOf(point.y, point.x - origin);
    for (int k = 0; k < 5; ++k) total[k] += one[k];
  }
  const Moments all = MomentsOfSums(total, origin);
  r.Rp.value = all.mean;
  r.straggle.value = all.sigma;
  r.skewness.value = all.skewness;
  r.kurtosis.value = all.kurtosis;
  const size_t n = points.size();
  if (n < 2) return r;

  // Delete-one jackknife: the spread of the moments of the n samples that leave one point
  // out, scaled by (n - 1)/n, estimates the variance of each moment.
  std::vector<Moments> leaveOneOut;
  leaveOneOut.reserve(n);
  Moments mean{0.0, 0.0, 0.0, 0.0};
  for (const Vector& point : points) {
    PowerSums rest = total;
    const PowerSums one = SumsOf(point.y, point.x - origin);
    for (int k = 0; k < 5; ++k) rest[k] -= one[k];
    const Moments m = MomentsOfSums(rest, origin);
    leaveOneOut.push_back(m);
    mean.mean += m.mean / n;
    mean.sigma += m.sigma / n;
    mean.skewness += m.skewness / n;
    mean.kurtosis += m.kurtosis / n;
  }
  Moments variance{0.0, 0.0, 0.0, 0.0};
  for (const Moments& m : leaveOneOut) {
    variance.mean += (m.mean - mean.mean) * (m.mean - mean.mean);
    variance.sigma += (m.sigma - mean.sigma) * (m.sigma - mean.sigma);
    variance.skewness += (m.skewness - mean.skewness) * (m.skewness - mean.skewness);
    variance.kurtosis += (m.kurtosis - mean.kurtosis) * (m.kurtosis - mean.kurtosis);
  }
  const double scale = static_cast<double>(n - 1) / n;
  r.Rp.error = std::sqrt(scale * variance.mean);
  r.straggle.error = std::sqrt(scale * variance.sigma);
  r.skewness.error = std::sqrt(scale * variance.skewness);
  r.kurtosis.error = std::sqrt(scale * variance.kurtosis);
  return r;
}

BinnedMoments BinnedMomentsOf(const Hist& hist) {
  BinnedMoments m;
  if (hist.RealIons <= 0.0) return m;
  auto position = [&](int k) { return k * hist.DepthMax / kHistogramBins; };
  for (int k = 0; k < kHistogramBins; ++k) m.mean += position(k) * hist.Profile[k] / hist.RealIons;
  double m2 = 0.0, m3 = 0.0, m4 = 0.0;
  for (int k = 0; k < kHistogramBins; ++k) {
    const double d = position(k) - m.mean;
    const double p = hist.Profile[k] / hist.RealIons;
    m2 += d * d * p;
    m3 += d * d * d * p;
    m4 += d * d * d * d * p;
  }
  m.sigma = std::sqrt(m2);
  if (m.sigma != 0.0) {
    m.skewness = m3 / (m.sigma * m.sigma * m.sigma);
    m.kurtosis = m4 / (m.sigma * m.sigma * m.sigma * m.sigma);
  }
  return m;
}

PearsonIVFit PearsonIVFitOf(const BinnedMoments& m) {
  PearsonIVFit fit;
  const double g = m.skewness, b = m.kurtosis, s = m.sigma;
  const double D = 10.0 * b - 12.0 * g * g - 18.0;
  if (D == 0.0 || s == 0.0) return fit;
  fit.b0 = -s * s * (4.0 * b - 3.0 * g * g) / D;
  fit.b1 = -g * s * (b + 3.0) / D;
  fit.b2 = -(2.0 * b - 3.0 * g * g - 6.0) / D;
  // Near b2 = 0 (the Gaussian and Type III limit) the density's exponent 1/(2 b2) is
  // unbounded; such moments are not taken as a Pearson IV.
  const double typeIIIGap = 2.0 * b - 3.0 * g * g - 6.0;
  const double typeIIIScale = 2.0 * b + 3.0 * g * g + 6.0;
  fit.fitted = fit.b1 * fit.b1 - 4.0 * fit.b0 * fit.b2 < 0.0 &&
               std::fabs(typeIIIGap) > kPearsonDegenerate * typeIIIScale;
  return fit;
}

}  // namespace ruvak
