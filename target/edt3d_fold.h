#pragma once
// The density grid as the path-loss lookups read it. The points of a path fall all over the
// cell, so those lookups wait on memory; this copy is held in single precision (the
// superposed free-atom densities are known to far fewer digits than a float keeps), and where
// the density repeats with the half-cell translations of a face-centred lattice (diamond and
// zincblende crystals: silicon, germanium, GaAs) only the quarter of the cell that those
// translations leave distinct is kept: 1.5 MB instead of the 11 MB of the full grid in double
// precision, small enough to stay in a core's second-level cache.

#include <climits>
#include <memory>

namespace ruvak {

struct FoldedGrid {
  // The interpolation cell whose lowest corner is point (i, j, k) of the full grid
  // (0 <= i, j, k <= N - 2): where its corners are kept. A cell in a translated quarter is
  // read at its image in the kept one.
  const float* Corner(int i, int j, int k) const {
    const int quarter = static_cast<int>(i >= foldX) | (static_cast<int>(j >= foldY) << 1);
    const Shift& s = shifts[quarter];
    int z = k + s.z;
    if (z >= pointsZ) z -= pointsZ;
    return values + static_cast<long>(i - s.x) * strideX + static_cast<long>(j - s.y) * strideY + z;
  }
  bool Built() const { return values != nullptr; }
  // Bytes of the kept points.
  long Bytes() const { return count * static_cast<long>(sizeof(float)); }

  struct Shift {
    int x, y, z;
  };
  const float* values = nullptr;  // into `storage`
  std::shared_ptr<float> storage;
  long count = 0;
  int strideX = 0;
  int strideY = 0;
  int foldX = INT_MAX;  // a cell from this lower x index on lies in a translated quarter
  int foldY = INT_MAX;
  int pointsZ = 0;         // points of one period along z
  Shift shifts[4] = {};    // the grid steps to the kept image, by quarter
  bool quartered = false;  // the face-centred translations were found and used
};

// The lookup copy of a full nx x ny x nz grid (point (i, j, k) at i ny nz + j nz + k). The
// grid counts as face-centred when each of the three translations by half the cell along two
// axes maps it onto itself within kFoldTolerance at all but one point in 10^4 (a superposed
// grid differs at the nuclei, where a site that falls exactly on a grid point is seen at
// distance 0 and the others at a rounding error from it).
inline constexpr double kFoldTolerance = 1e-2;
FoldedGrid FoldGrid(const double* grid, int nx, int ny, int nz);

}  // namespace ruvak
