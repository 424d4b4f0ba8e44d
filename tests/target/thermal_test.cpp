#include "target/thermal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ruvak {
namespace {

// Silicon as in the thermal-vibration literature: theta = 490 K, W = 28.086 amu.
constexpr double kTheta = 490.0;
constexpr double kMass = 28.086;

// D(x) = Phi(x)/x + 1/4 from the Debye integral Phi(x) = (1/x) int_0^x t/(e^t - 1) dt by
// Simpson's rule: an independent check of both closed forms.
double DebyeFactorByQuadrature(double x) {
  const int n = 2000;
  const double h = x / n;
  auto f = [](double t) { return t == 0.0 ? 1.0 : t / std::expm1(t); };
  double sum = f(0) + f(x);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * f(i * h);
  return sum * h / 3 / (x * x) + 0.25;
}

class ThermalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    elements.Add(Atom("Si", kMass, 14, kTheta));
    elements.Add(Atom("B", 11.0, 5, 0.0));  // no Debye temperature: does not vibrate
    elements.Add(Atom("Ge", 72.61, 32, 374));
  }
  double TAmp(int e) { return elements.GetNode(e)->TAmp; }

  List<Atom> elements;
  ThermalTable table;
};

TEST_F(ThermalTest, AmplitudesOfSilicon) {
  struct Case {
    double temperature, amplitude;
  } cases[] = {{0.0, 0.05142}, {300.0, 0.08332}, {-1.0, 0.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.temperature);
    ComputeVibrations(table, elements, k.temperature);
    EXPECT_NEAR(TAmp(1), k.amplitude, 5e-6);
    EXPECT_EQ(table.Amplitude(1), TAmp(1));
    EXPECT_EQ(TAmp(2), 0.0);
    EXPECT_EQ(table.Amplitude(2), 0.0);
    EXPECT_EQ(table.Amplitude(3), TAmp(3));
  }
  // Zero point: 12.063464 sqrt(0.25 / (theta W)).
  ComputeVibrations(table, elements, 0.0);
  EXPECT_DOUBLE_EQ(TAmp(1), 12.063464 * std::sqrt(0.25 / (kTheta * kMass)));
}

TEST_F(ThermalTest, AmplitudeGrowsWithTemperatureTowardsTheClassicalLimit) {
  double previous = 0.0;
  for (double temperature : {0.0, 1.0, 50.0, 100.0, 226.85, 227.0, 300.0, 1000.0, 5000.0}) {
    const double amplitude = VibrationAmplitude(kTheta, kMass, temperature);
    EXPECT_GE(amplitude, previous) << temperature;
    previous = amplitude;
  }
  // Far above theta the mean square is classical: 3 hbar^2 T / (M k theta^2), i.e. D = 1/x.
  const double hot = 1e5;
  EXPECT_NEAR(VibrationAmplitude(kTheta, kMass, hot),
              12.063464 * std::sqrt((hot / kTheta) / (kTheta * kMass)), 1e-6);
}

TEST_F(ThermalTest, ElementWithoutDebyeTemperatureKeepsItsAmplitude) {
  table.T[kThermalDeviates + 2] = 0.5;
  elements.GetNode(2)->TAmp = 0.5;
  ComputeVibrations(table, elements, 300.0);
  EXPECT_EQ(table.Amplitude(2), 0.5);
  EXPECT_EQ(TAmp(2), 0.5);
}

TEST(Thermal, DebyeFactorBranchesAgreeWithTheIntegral) {
  // Both forms at the switch point: D = 0.520367, agreeing to about 1e-11.
  const double series = DebyeFactorSeries(2.16), exponential = DebyeFactorExponential(2.16);
  EXPECT_NEAR(series, 0.520367, 5e-7);
  EXPECT_NEAR(series, exponential, 1e-11 * series);
  for (double x : {0.05, 0.5, 1.0, 1.633, 2.0, 2.16, 2.2, 3.0, 5.0, 10.0, 40.0}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(DebyeFactor(x), DebyeFactorByQuadrature(x), 1e-10);
  }
  EXPECT_EQ(DebyeFactor(2.16), series);
  EXPECT_EQ(DebyeFactor(2.17), DebyeFactorExponential(2.17));
  // Far below the temperature the zero-point value 1/4 remains.
  EXPECT_NEAR(DebyeFactor(500.0), 0.25, 1e-5);
}

TEST_F(ThermalTest, DeviateTableIsAHalfNormalQuantileTable) {
  ComputeVibrations(table, elements, 300.0);
  EXPECT_EQ(table.T[0], 0.0);
  // The median of the half-normal distribution, the 75% quantile of the normal one.
  EXPECT_NEAR(table.T[1024], 0.674, 0.001);
  double sum2 = 0.0;
  for (int i = 1; i < kThermalDeviates; ++i) {
    ASSERT_GT(table.T[i], table.T[i - 1]) << i;
    sum2 += table.T[i] * table.T[i];
  }
  EXPECT_NEAR(table.T[kThermalDeviates - 1], 3.377, 0.001);
  EXPECT_NEAR(std::sqrt(sum2 / kThermalDeviates), 0.9967, 1e-4);
}

TEST(ThermalDeathTest, ElementListMustNotBeEmpty) {
  EXPECT_DEATH(
      {
        ThermalTable table;
        List<Atom> none;
        ComputeVibrations(table, none, 300.0);
      },
      "NumberOfElements\\(\\) > 0");
}

TEST_F(ThermalTest, RmsDisplacementEqualsTheAmplitude) {
  ComputeVibrations(table, elements, 300.0);
  RandomState random;
  InitRandom(random, 1234, 5678);
  const int n = 40000;
  double sum[3] = {}, sum2[3] = {};
  int withinOneAmplitude = 0;
  const double a = table.Amplitude(1);
  for (int i = 0; i < n; ++i) {
    Site site(1, 0, Vector(1, 2, 3), 0, 1.0);
    Vibrate(table, site, 1, random);
    const Vector d = site.R - Vector(1, 2, 3);
    const double c[3] = {d.x, d.y, d.z};
    for (int axis = 0; axis < 3; ++axis) {
      sum[axis] += c[axis];
      sum2[axis] += c[axis] * c[axis];
      withinOneAmplitude += std::fabs(c[axis]) < a;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    // Each axis: mean 0 (signs balanced) and rms = amplitude, within the statistical error
    // (relative error of the rms ~ 1/sqrt(2n) = 0.35%) plus the 0.3% the discrete quantile
    // table falls short of unit variance.
    EXPECT_NEAR(sum[axis] / n, 0.0, 5 * a / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(sum2[axis] / n), a, 0.02 * a);
  }
  // A gaussian puts 68.3% of its draws within one standard deviation.
  EXPECT_NEAR(withinOneAmplitude / (3.0 * n), 0.683, 0.01);
}

TEST_F(ThermalTest, WithoutVibrationsPositionsStayButDrawsAreConsumed) {
  ComputeVibrations(table, elements, -1.0);
  RandomState random, expected;
  InitRandom(random, 11, 22);
  InitRandom(expected, 11, 22);
  for (int i = 0; i < 3; ++i) Uniform(expected);
  std::srand(7);
  int signs[4];
  for (int& s : signs) s = std::rand();
  std::srand(7);
  Site site(1, 0, Vector(1, 2, 3), 0, 1.0);
  Vibrate(table, site, 1, random);
  EXPECT_EQ(site.R, Vector(1, 2, 3));
  EXPECT_EQ(std::memcmp(&random, &expected, sizeof(RandomState)), 0);
  EXPECT_EQ(std::rand(), signs[3]);  // three signs were drawn
}

TEST_F(ThermalTest, DrawOrderIsMagnitudeThenSignPerAxis) {
  ComputeVibrations(table, elements, 300.0);
  const double a = table.Amplitude(3);
  RandomState random, replay;
  InitRandom(random, 5, 6);
  InitRandom(replay, 5, 6);
  std::srand(3);
  int signs[3];
  for (int& s : signs) s = std::rand();
  std::srand(3);
  Site site(3, 0, NullVector, 0, 1.0);
  Vibrate(table, site, 3, random);
  const double displacement[3] = {site.R.x, site.R.y, site.R.z};
  for (int axis = 0; axis < 3; ++axis) {
    const double magnitude = a * table.T[static_cast<int>(2048 * Uniform(replay))];
    EXPECT_EQ(displacement[axis], signs[axis] <= 1073741822 ? -magnitude : magnitude);
  }
}

}  // namespace
}  // namespace ruvak
