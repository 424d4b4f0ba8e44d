#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace ruvak {
namespace {

constexpr double kPi = 3.141592653589793;

RandomState Seeded(int ij = 1234, int kl = 5678) {
  RandomState state;
  InitRandom(state, ij, kl);
  return state;
}

bool SameState(const RandomState& a, const RandomState& b) {
  return std::memcmp(&a, &b, sizeof(RandomState)) == 0;
}

// Mean and variance of a sample, with the standard error of the mean.
struct Moments {
  double n = 0, sum = 0, sum2 = 0;
  void Add(double v) {
    n += 1;
    sum += v;
    sum2 += v * v;
  }
  double Mean() const { return sum / n; }
  double Variance() const { return sum2 / n - Mean() * Mean(); }
  double ErrorOfMean() const { return std::sqrt(Variance() / n); }
};

// The generator in the floating-point form of its authors (values s/2^24, sequence
// constants 362436/2^24, 7654321/2^24, 16777213/2^24). It yields exactly the integer
// form's numbers, so it checks seeding and drawing independently.
class FloatRanmar {
 public:
  FloatRanmar(int ij, int kl) {
    int i = (ij / 177) % 177 + 2, j = ij % 177 + 2, k = (kl / 169) % 178 + 1, l = kl % 169;
    for (double& value : u_) {
      double s = 0.0, t = 0.5;
      for (int bit = 0; bit < 24; ++bit) {
        int m = (((i * j) % 179) * k) % 179;
        i = j;
        j = k;
        k = m;
        l = (53 * l + 1) % 169;
        if ((l * m) % 64 >= 32) s += t;
        t *= 0.5;
      }
      value = s;
    }
  }
  double Next() {
    double v = u_[i97_] - u_[j97_];
    if (v < 0.0) v += 1.0;
    u_[i97_] = v;
    i97_ = i97_ == 0 ? 96 : i97_ - 1;
    j97_ = j97_ == 0 ? 96 : j97_ - 1;
    c_ -= cd_;
    if (c_ < 0.0) c_ += cm_;
    v -= c_;
    if (v < 0.0) v += 1.0;
    return v;
  }

 private:
  double u_[97];
  int i97_ = 96, j97_ = 32;
  double c_ = 362436.0 / 16777216.0, cd_ = 7654321.0 / 16777216.0, cm_ = 16777213.0 / 16777216.0;
};

TEST(Random, KnownAnswerTestPassesAndReportsSixLines) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(TestRandom(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "TEST 0 OK\nTEST 1 OK\nTEST 2 OK\nTEST 3 OK\nTEST 4 OK\nTEST 5 OK\n");
}

TEST(Random, IntegerFormMatchesTheFloatingPointForm) {
  for (auto [ij, kl] : {std::pair{1802, 9373}, {0, 0}, {31328, 30081}, {1234, 5678}}) {
    SCOPED_TRACE(ij);
    RandomState state = Seeded(ij, kl);
    EXPECT_EQ(state.i97, 96);
    EXPECT_EQ(state.j97, 32);
    EXPECT_EQ(state.c, 362436);
    FloatRanmar reference(ij, kl);
    for (int n = 0; n < 30000; ++n) ASSERT_EQ(Uniform(state), reference.Next()) << n;
  }
}

TEST(Random, DrawsAreMultiplesOfTwoToMinus24InUnitInterval) {
  RandomState state = Seeded();
  Moments moments;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double u = Uniform(state);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const double k = u * 16777216.0;
    ASSERT_EQ(k, std::floor(k));
    moments.Add(u);
  }
  EXPECT_NEAR(moments.Mean(), 0.5, 5 * std::sqrt(1.0 / 12 / n));
  EXPECT_NEAR(moments.Variance(), 1.0 / 12, 0.002);
}

TEST(Random, SeedsOutOfRangeComplainButStillSeed) {
  const std::string message =
      "\nThe first SEED must have a value beetwen 0 and 31328\nThe second SEED beetwen 0 and "
      "30081\n";
  for (auto [ij, kl] : {std::pair{31329, 0}, {-1, 0}, {0, -1}, {0, 30082}}) {
    ::testing::internal::CaptureStderr();
    RandomState state = Seeded(ij, kl);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), message) << ij << " " << kl;
    Moments moments;
    for (int i = 0; i < 10000; ++i) {
      const double u = Uniform(state);
      ASSERT_TRUE(u >= 0.0 && u < 1.0);
      moments.Add(u);
    }
    EXPECT_NEAR(moments.Mean(), 0.5, 0.02);
  }
  ::testing::internal::CaptureStderr();
  Seeded(31328, 30081);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Random, SameSeedsSameStreamAndWorkerSeedsInRange) {
  RandomState a = Seeded(17, 42), b = Seeded(17, 42), c = Seeded(18, 42);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const double u = Uniform(a);
    EXPECT_EQ(u, Uniform(b));
    differs |= u != Uniform(c);
  }
  EXPECT_TRUE(differs);
  for (int i = 0; i < 10000; ++i) {
    const int seed = DrawSeed(a);
    ASSERT_GE(seed, 0);
    ASSERT_LT(seed, 30000);
  }
}

double Determinant(const Rotation& r) {
  return Dot(r.X, Cross(r.Y, r.Z));
}

TEST(Random, RandomRotationsAreProperAndUniform) {
  RandomState state = Seeded();
  const int n = 20000;
  Moments third[3], third2[3];
  for (int i = 0; i < n; ++i) {
    const Rotation r = RandomRotation(state);
    const Vector rows[3] = {r.X, r.Y, r.Z};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        ASSERT_NEAR(Dot(rows[a], rows[b]), a == b ? 1.0 : 0.0, 1e-12) << i;
      }
    }
    ASSERT_NEAR(Determinant(r), 1.0, 1e-12) << i;
    // The image of a fixed axis is uniform on the sphere: each component has mean 0 and
    // mean square 1/3.
    const Vector image = r.Apply(Vector(0, 0, 1));
    const double components[3] = {image.x, image.y, image.z};
    for (int a = 0; a < 3; ++a) {
      third[a].Add(components[a]);
      third2[a].Add(components[a] * components[a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(third[a].Mean(), 0.0, 5 * third[a].ErrorOfMean());
    EXPECT_NEAR(third2[a].Mean(), 1.0 / 3, 5 * third2[a].ErrorOfMean());
  }
}

// Cone statistics of the beam divergence: the mean cosine of the deflection against its
// analytic value, every direction inside the cone, unit length, and no preferred azimuth.
struct DivergeCase {
  int type;
  double angle;       // degrees
  Vector direction;   // unit
  double meanCosine;  // analytic mean of cos(theta)
  double minCosine;   // cosine of the largest deflection
};

TEST(Random, DivergeConeStatistics) {
  const double c10 = std::cos(10 * kPi / 180);
  const double c7 = std::cos(10 * 0.707106781 * kPi / 180);
  const Vector oblique = Normalize(Vector(1, 2, -2));
  const DivergeCase cases[] = {
      // Uniform over the cone: cos(theta) uniform in [cos(delta), 1).
      {0, 10, UnitX, (1 + c10) / 2, c10},
      {0, 10, oblique, (1 + c10) / 2, c10},
      {0, 10, Vector(-1, 0, 0), (1 + c10) / 2, c10},
      // Raised cosine: E[cos g] = 1/2 for density (1 + cos g) / (2 pi), so the mean is the
      // same as for a uniform cone of the reduced angle, over [2 cos - 1, 1].
      {1, 10, UnitX, (1 + c7) / 2, 2 * c7 - 1},
      {1, 10, oblique, (1 + c7) / 2, 2 * c7 - 1},
      // On the cone of the reduced angle.
      {2, 10, oblique, c7, c7},
      {2, 10, Vector(0, 0, 1), c7, c7},
  };
  for (const DivergeCase& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type) + " direction " + std::to_string(k.direction.x));
    RandomState state = Seeded();
    Moments cosine;
    Vector perpendicularSum;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
      Vector d = k.direction;
      ASSERT_EQ(Diverge(state, d, k.type, k.angle), k.type);
      ASSERT_NEAR(d.Norm(), 1.0, 1e-12);
      const double cosTheta = Dot(d, k.direction);
      ASSERT_GE(cosTheta, k.minCosine - 1e-12);
      cosine.Add(cosTheta);
      perpendicularSum += d - cosTheta * k.direction;
    }
    EXPECT_NEAR(cosine.Mean(), k.meanCosine, 5 * cosine.ErrorOfMean() + 1e-12);
    // The perpendicular parts average out (isotropic azimuth): each component's mean is
    // far below the cone's radius sin(delta) ~ 0.17.
    EXPECT_LT((perpendicularSum / n).Norm(), 0.005);
  }
}

TEST(Random, DivergeWithoutAngleDrawsThreePlusRejectedPairs) {
  RandomState state = Seeded(99, 7);
  for (int trial = 0; trial < 200; ++trial) {
    // Predict the state: pairs until one falls in the quarter disc, then the sign draw.
    RandomState expected = state;
    double a, b;
    do {
      a = Uniform(expected);
      b = Uniform(expected);
    } while (a * a + b * b > 1.0);
    Uniform(expected);
    Vector d = Normalize(Vector(0.3, -0.4, 0.5));
    const Vector before = d;
    Diverge(state, d, 2, 0.0);
    ASSERT_TRUE(SameState(state, expected));
    EXPECT_NEAR(Distance(d, before), 0.0, 1e-15);
  }
}

TEST(Random, DivergeAlongMinusXUsesTheThirdAxisAsReference) {
  // Along -x the x reference axis would be parallel to the direction; the deflection must
  // still be well defined and of the right size.
  RandomState state = Seeded();
  for (int i = 0; i < 1000; ++i) {
    Vector d(-1, 0, 0);
    Diverge(state, d, 2, 4.0);
    ASSERT_FALSE(std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z));
    ASSERT_NEAR(-d.x, std::cos(4 * 0.707106781 * kPi / 180), 1e-12);
  }
}

TEST(Random, EnergySpreadMoments) {
  const double E = 10000, sigma = 300;
  const int n = 100000;
  struct Case {
    int type;
    double sigma, percentage, mean, variance;
  } cases[] = {
      {1, sigma, 0, E, sigma * sigma / 12},
      {2, sigma, 0, E, sigma * sigma},
      {2, 1e6, 3.0, E, 300.0 * 300.0},  // the percentage replaces the width
      {1, 0, 3.0, E, 300.0 * 300.0 / 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    RandomState state = Seeded();
    Moments energy;
    for (int i = 0; i < n; ++i) {
      const double e = SpreadEnergy(state, E, k.sigma, k.percentage, k.type);
      if (k.type == 1) {
        ASSERT_GE(e, E - 150.0);
        ASSERT_LT(e, E + 150.0);
      }
      energy.Add(e);
    }
    EXPECT_NEAR(energy.Mean(), k.mean, 5 * energy.ErrorOfMean());
    // The variance of a sample variance is (mu4 - sigma^4)/n: 2 sigma^4/n for a gaussian,
    // 0.8 (sigma^2/12)^2/n for a uniform law.
    EXPECT_NEAR(energy.Variance(), k.variance, 5 * k.variance * std::sqrt(2.0 / n));
  }
}

TEST(Random, NoSpreadReturnsNominalEnergyWithoutDrawing) {
  RandomState state = Seeded();
  const RandomState before = state;
  for (int type : {0, 3, -1}) EXPECT_EQ(SpreadEnergy(state, 5000, 100, 2, type), 5000);
  EXPECT_TRUE(SameState(state, before));
}

}  // namespace
}  // namespace ruvak
