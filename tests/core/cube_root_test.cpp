// The inline cube root against the C library's cbrt (bit for bit) and against exact cubes.
#include "core/cube_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace ruvak {
namespace {

uint64_t Bits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

TEST(CubeRootTest, SameBitsAsTheLibraryOverEveryKindOfDouble) {
  std::mt19937_64 generator(2024);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  for (int i = 0; i < 1000000; ++i) {
    double x;
    if (i % 2 == 0) {
      const uint64_t bits = generator();  // any bit pattern: every exponent, both signs
      std::memcpy(&x, &bits, sizeof x);
    } else {
      x = std::ldexp(mantissa(generator), static_cast<int>(generator() % 40) - 20);
    }
    const double expected = std::cbrt(x);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(CubeRoot(x)));
      continue;
    }
    ASSERT_EQ(Bits(CubeRoot(x)), Bits(expected)) << std::hexfloat << x;
  }
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             1.0,
                             -8.0,
                             27.0};
  for (double x : specials) EXPECT_EQ(Bits(CubeRoot(x)), Bits(std::cbrt(x))) << x;
}

TEST(CubeRootTest, RootsOfCubes) {
  const double roots[] = {1.0, 2.0, 3.0, 0.1, 1.919158292678, 12345.678, 1e-100};
  for (double y : roots) {
    EXPECT_NEAR(CubeRoot(y * y * y), y, 4 * std::numeric_limits<double>::epsilon() * y) << y;
    EXPECT_NEAR(CubeRoot(-y * y * y), -y, 4 * std::numeric_limits<double>::epsilon() * y) << y;
  }
}

}  // namespace
}  // namespace ruvak
