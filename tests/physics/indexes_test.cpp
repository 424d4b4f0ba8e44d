#include "physics/indexes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ruvak {
namespace {

TEST(Grids, NodesAsTabulated) {
  EXPECT_EQ(kEnergyGrid[0], 10.0);
  EXPECT_EQ(kEnergyGrid[1], 12.11527659);  // the first decade's own digits
  EXPECT_EQ(kEnergyGrid[13], 121.1527569);
  EXPECT_EQ(kEnergyGrid[3], 20.08546611);  // not 10^1.25
  EXPECT_EQ(kEnergyGrid[N_ENERGY - 1], 8254041.852);
  // Apart from the exceptions above, 12 nodes per decade: node k + 12 is ten times node k.
  for (int k = 12; k < N_ENERGY; ++k) {
    if (k == 13) continue;  // 121.1527569 against 12.11527659
    EXPECT_NEAR(kEnergyGrid[k] / kEnergyGrid[k - 12], 10.0, 1e-8) << k;
  }
  EXPECT_EQ(kImpactGrid[0], 0.0005);
  EXPECT_EQ(kImpactGrid[12], 0.8);
  EXPECT_EQ(kImpactGrid[N_S - 2], 4.0);
  EXPECT_EQ(kImpactGrid[N_S - 1], 5.0);
  for (int k = 13; k < N_S - 1; ++k) EXPECT_NEAR(kImpactGrid[k], 1.0 + 0.2 * (k - 13), 1e-12);
  for (int k = 1; k < N_ENERGY; ++k) EXPECT_LT(kEnergyGrid[k - 1], kEnergyGrid[k]);
  for (int k = 1; k < N_S; ++k) EXPECT_LT(kImpactGrid[k - 1], kImpactGrid[k]);
}

TEST(Grids, SearchBracketsTheValue) {
  for (int k = 0; k < N_ENERGY; ++k) {
    EXPECT_EQ(EnergyIndex(kEnergyGrid[k]), k);
    if (k + 1 < N_ENERGY) {
      EXPECT_EQ(EnergyIndex(std::nextafter(kEnergyGrid[k + 1], 0.0)), k);
      EXPECT_EQ(EnergyIndex(0.5 * (kEnergyGrid[k] + kEnergyGrid[k + 1])), k);
    }
  }
  for (int k = 0; k < N_S; ++k) EXPECT_EQ(ImpactIndex(kImpactGrid[k]), k);
  struct Case {
    double value;
    int energy_index;
    int impact_index;
  };
  const Case cases[] = {{-1.0, 0, 0}, {0.0, 0, 0}, {5.0, 0, 29}, {9e6, 71, 29}, {1e300, 71, 29}};
  for (const Case& c : cases) {
    EXPECT_EQ(EnergyIndex(c.value), c.energy_index) << c.value;
    EXPECT_EQ(ImpactIndex(c.value), c.impact_index) << c.value;
  }
}

// The one-step search answers as the halving does: at every node and the doubles on either
// side of it, at the edges of its buckets, across the whole range of energies and impact
// parameters, and at the values no bucket holds.
TEST(Grids, BucketedSearchAnswersAsTheHalving) {
  std::vector<double> values = {
      0.0,    -0.0,     -1.0,      1e-320, 1e300,
      -1e300, INFINITY, -INFINITY, NAN,    std::numeric_limits<double>::denorm_min()};
  for (const double* grid : {kEnergyGrid, kImpactGrid}) {
    const int size = grid == kEnergyGrid ? N_ENERGY : N_S;
    for (int k = 0; k < size; ++k) {
      for (double v = grid[k], below = grid[k], n = 0; n < 3; ++n) {
        values.push_back(v);
        values.push_back(below);
        v = std::nextafter(v, INFINITY);
        below = std::nextafter(below, 0.0);
      }
    }
  }
  // Every bucket's first and last value from 2^-12 to 2^24: a bucket's key is the top of
  // the bits, the exponent and kBucketBits bits of the mantissa.
  constexpr int kShift = 52 - BucketedGrid<N_S>::kBucketBits;
  for (uint64_t key = std::bit_cast<uint64_t>(0x1p-12) >> kShift;
       key <= std::bit_cast<uint64_t>(0x1p24) >> kShift; ++key) {
    values.push_back(std::bit_cast<double>(key << kShift));
    values.push_back(std::bit_cast<double>((key << kShift) - 1));
  }
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> exponent(-12.0, 24.0);
  for (int n = 0; n < 200000; ++n) values.push_back(std::exp2(exponent(random)));
  for (double v : values) {
    ASSERT_EQ(EnergyIndex(v), GridSearch(kEnergyGrid, N_ENERGY, v)) << v;
    ASSERT_EQ(ImpactIndex(v), GridSearch(kImpactGrid, N_S, v)) << v;
  }
}

TEST(Grids, CellsAndTheirLimits) {
  EXPECT_EQ(EnergyCell(0).low, 10.0);
  EXPECT_EQ(EnergyCell(0).high, 12.11527659);
  EXPECT_EQ(ImpactCell(28).high, 5.0);
  EXPECT_EQ(PhiCell(0).low, 0.0);
  EXPECT_EQ(ThetaCell(0).low, 0.0);
  EXPECT_EQ(AlphaCell(0).low, 0.0);
  EXPECT_DEATH(EnergyCell(N_ENERGY), "Index>=0&&Index<=N_ENERGY-1");
  EXPECT_DEATH(ImpactCell(-1), "Index>=0&&Index<=N_S-1");
#ifndef NDEBUG
  // The angular cells are arithmetic, read no array: checked in Debug builds only.
  EXPECT_DEATH(PhiCell(1), "Index>=0&&Index<=N_PHI-1");
  EXPECT_DEATH(ThetaCell(1), "Index>=0&&Index<=N_THETA-1");
  EXPECT_DEATH(AlphaCell(1), "Index>=0&&Index<=N_ALPHA-1");
#endif
}

}  // namespace
}  // namespace ruvak
