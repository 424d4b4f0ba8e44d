// The inline cube root against the C library's cbrt (bit for bit) and against exact cubes.
#include "core/cube_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

// The batch, four values at a time where the processor allows, against one at a time: any
// bit pattern, values in the range of the electron densities, the values the library
// takes (zero, subnormal, infinite, NaN) inside a group of four, and a count that leaves a
// remainder.
TEST(CubeRootTest, TheBatchGivesTheBitsOfOneAtATime) {
  if (!HaveVectorCubeRoots()) GTEST_SKIP() << "the processor has no AVX2: only one way";
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> density(1e-10, 10.0);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) {
    if (i % 2 == 0) {
      const uint64_t bits = generator();
      double x;
      std::memcpy(&x, &bits, sizeof x);
      values.push_back(x);
    } else {
      values.push_back(0.238732414637843 / density(generator));
    }
  }
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -27.0,
                             1.0};
  values.insert(values.begin() + 5, std::begin(specials), std::end(specials));
  values.push_back(8.0);
  values.push_back(64.0);  // a count that is not a multiple of four
  std::vector<double> one = values, batch = values;
  CubeRootsWith(one.data(), static_cast<int>(one.size()), false);
  CubeRootsWith(batch.data(), static_cast<int>(batch.size()), true);
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(Bits(batch[i]), Bits(one[i])) << std::hexfloat << values[i];
    if (!std::isnan(values[i])) {
      ASSERT_EQ(Bits(one[i]), Bits(CubeRoot(values[i])));
    }
  }
  // Short batches, as a path's points come: every count up to nine from every start near
  // the special values, so that they fall in the last values too, and the values after a
  // batch stay as they were.
  for (int count = 1; count <= 9; ++count) {
    for (int start = 0; start < 14; ++start) {
      std::vector<double> slice(values.begin() + start, values.begin() + start + count + 1);
      std::vector<double> expected = slice;
      CubeRootsWith(slice.data(), count, true);
      CubeRootsWith(expected.data(), count, false);
      for (int i = 0; i <= count; ++i) {
        ASSERT_EQ(Bits(slice[i]), Bits(expected[i])) << count << " from " << start << ", " << i;
      }
    }
  }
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
