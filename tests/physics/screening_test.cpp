#include "physics/screening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <set>

namespace ruvak {
namespace {

TEST(ScreeningFunction, ValueAndSlopeAtZeroDistance) {
  // phi(0) is the sum of the coefficients, dphi/dx(0) minus the sum of the products c*d.
  struct Case {
    int code;
    double phi0;
    double dphi0;
  };
  const double minus_infinity = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0, 1.0, -1.180732672},
      {2, 1.0, minus_infinity},  // Thomas-Fermi: slope unbounded at the nucleus
      {3, 1.0, -(0.35 * 0.3 + 0.55 * 1.2 + 0.1 * 6.0)},
      {4, 1.00008, -(0.7466 * 1.038 + 0.2433 * 0.3876 + 0.01018 * 0.206)},
      {5, 1.0, -1.0},
      {7, 1.0, -1.180732672},  // unknown codes are universal
      {-1, 1.0, -1.180732672},
      {1, 1.0, -1.180732672},  // file types have no analytic form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ScreeningValue value = ScreeningFunction(c.code, 0.0);
    EXPECT_NEAR(value.phi, c.phi0, 1e-14);
    if (std::isinf(c.dphi0)) {
      EXPECT_EQ(value.dphi, c.dphi0);
    } else {
      EXPECT_NEAR(value.dphi, c.dphi0, 1e-12);
    }
  }
}

TEST(ScreeningFunction, DerivativeMatchesCentralDifference) {
  const double points[] = {1e-3, 0.02, 0.1, 0.5, 1.0, 2.5, 7.0, 20.0, 60.0};
  for (int code : {0, 2, 3, 4, 5}) {
    for (double x : points) {
      SCOPED_TRACE(testing::Message() << "code " << code << " x " << x);
      const double h = 1e-5 * x;
      const double slope =
          (ScreeningFunction(code, x + h).phi - ScreeningFunction(code, x - h).phi) / (2 * h);
      const double analytic = ScreeningFunction(code, x).dphi;
      EXPECT_NEAR(analytic, slope, 1e-6 * std::abs(slope) + 1e-14);
      EXPECT_LT(analytic, 0.0);  // every screening decreases monotonically
    }
  }
}

TEST(ScreeningFunction, ThomasFermiFollowsTheTabulatedSolution) {
  // Numerical solution of the Thomas-Fermi equation phi'' = phi^(3/2) / sqrt(x); the closed
  // form of Sommerfeld approximates it to a few per cent over this range.
  struct Case {
    double x;
    double phi;
  };
  const Case cases[] = {{0.5, 0.6070}, {1.0, 0.4240}, {2.0, 0.2430}, {5.0, 0.0788}, {10.0, 0.0243}};
  for (const Case& c : cases) {
    EXPECT_NEAR(ScreeningFunction(kThomasFermi, c.x).phi / c.phi, 1.0, 0.04) << c.x;
  }
}

TEST(ScreeningFunction, DecaysWithoutClamping) {
  for (int code : {0, 2, 3, 4, 5}) {
    const double far = ScreeningFunction(code, 35.0).phi;
    EXPECT_GT(far, 0.0) << code;
    EXPECT_LT(far, ScreeningFunction(code, 30.0).phi) << code;
  }
}

TEST(ScreeningLength, PairLengths) {
  EXPECT_NEAR(ScreeningLength(1, 1), 0.2341883, 1e-15);
  EXPECT_DOUBLE_EQ(ScreeningLength(14, 5), ScreeningLength(5, 14));
  EXPECT_NEAR(ScreeningLength(14, 14), 0.4683766 / (2 * std::pow(14.0, 0.23)), 1e-15);
}

TEST(ScreeningLetter, NamesTheTableFile) {
  const char expected[] = {'Z', 'S', 'T', 'M', 'L', 'B', 'F'};
  for (int code = 0; code <= 6; ++code) EXPECT_EQ(ScreeningLetter(code), expected[code]);
  // Each function its own tables.
  EXPECT_EQ(std::set<char>(std::begin(expected), std::end(expected)).size(), std::size(expected));
  EXPECT_EQ(ScreeningLetter(7), 'Z');
  EXPECT_EQ(ScreeningLetter(-1), 'Z');
}

}  // namespace
}  // namespace ruvak
