#pragma once
// Screening-function code of every ordered pair of atomic numbers, set by the input's
// "SpecificPotential" lines. Indexed [Z1][Z2] with atomic numbers 0..99; the order of the
// pair matters. Code 0 (the universal function) for every pair not named.

#include <cstdint>

namespace ruvak {

inline constexpr int kPairTableSize = 100;

struct PairTypeTable {
  std::int16_t type[kPairTableSize][kPairTableSize] = {};

  int TypeOf(int z1, int z2) const {
    if (z1 < 0 || z2 < 0 || z1 >= kPairTableSize || z2 >= kPairTableSize) return 0;
    return type[z1][z2];
  }
};

}  // namespace ruvak
