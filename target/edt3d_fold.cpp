#include "target/edt3d_fold.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error.h"

namespace ruvak {

namespace {

struct FreeFloats {
  void operator()(float* values) const { std::free(values); }
};

// In a 2 MB page where the system grants one: the whole copy then takes one address
// translation.
constexpr size_t kHugePageBytes = size_t{2} << 20;

std::shared_ptr<float> NewFloats(long count) {
  errno = 0;
  const size_t bytes = static_cast<size_t>(count) * sizeof(float);
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  float* values = static_cast<float*>(std::aligned_alloc(kHugePageBytes, rounded));
  if (values == nullptr) {
    FailRaw(kStatusNoMemory,
            std::string("# No memory: ") + std::strerror(errno ? errno : ENOMEM) + "\n");
  }
  ::madvise(values, rounded, MADV_HUGEPAGE);  // a hint; without it the copy works the same
  return std::shared_ptr<float>(values, FreeFloats());
}

struct Dimensions {
  int nx, ny, nz;
  long Index(int i, int j, int k) const { return (static_cast<long>(i) * ny + j) * nz + k; }
};

bool RepeatsWith(const double* grid, const Dimensions& d, int tx, int ty, int tz) {
  const long allowed = static_cast<long>(d.nx) * d.ny * d.nz / 10000;
  long differing = 0;
  for (int i = 0; i < d.nx; ++i) {
    for (int j = 0; j < d.ny; ++j) {
      const double* line = grid + d.Index(i, j, 0);
      const double* image = grid + d.Index((i + tx) % d.nx, (j + ty) % d.ny, 0);
      // The image of point k is point k + tz of the image line, over the period.
      for (int k = 0; k < d.nz; ++k) {
        const double a = line[k];
        const double b = image[k < d.nz - tz ? k + tz : k + tz - d.nz];
        if (!(std::fabs(a - b) <= kFoldTolerance * std::max(std::fabs(a), std::fabs(b))) &&
            ++differing > allowed) {
          return false;
        }
      }
    }
  }
  return true;
}

bool FaceCentred(const double* grid, const Dimensions& d) {
  if (d.nx % 2 != 0 || d.ny % 2 != 0 || d.nz % 2 != 0) return false;
  const int hx = d.nx / 2, hy = d.ny / 2, hz = d.nz / 2;
  return RepeatsWith(grid, d, hx, hy, 0) && RepeatsWith(grid, d, hx, 0, hz) &&
         RepeatsWith(grid, d, 0, hy, hz);
}

// Kept points (i, j, k) for i < keptX, j < keptY, k < keptZ, each the grid's point with k
// taken over the period (the quarter keeps one point beyond its faces, for the cells that
// end there).
FoldedGrid Copy(const double* grid, const Dimensions& d, int keptX, int keptY, int keptZ) {
  FoldedGrid folded;
  folded.count = static_cast<long>(keptX) * keptY * keptZ;
  folded.storage = NewFloats(folded.count);
  float* out = folded.storage.get();
  for (int i = 0; i < keptX; ++i) {
    for (int j = 0; j < keptY; ++j) {
      const double* line = grid + d.Index(i, j, 0);
      for (int k = 0; k < keptZ; ++k) *out++ = static_cast<float>(line[k < d.nz ? k : k - d.nz]);
    }
  }
  folded.values = folded.storage.get();
  folded.strideX = keptY * keptZ;
  folded.strideY = keptZ;
  folded.pointsZ = d.nz;
  return folded;
}

}  // namespace

FoldedGrid FoldGrid(const double* grid, int nx, int ny, int nz) {
  const Dimensions d{nx, ny, nz};
  if (!FaceCentred(grid, d)) return Copy(grid, d, nx, ny, nz);
  const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
  // The cells of lower index up to h - 1 end at h; z runs over a whole period and one point.
  FoldedGrid folded = Copy(grid, d, hx + 1, hy + 1, nz + 1);
  folded.foldX = hx;
  folded.foldY = hy;
  // Quarter (i >= hx) + 2 (j >= hy) lies half a cell along x and z (1), y and z (2) or x
  // and y (3) from the kept one.
  folded.shifts[1] = {hx, 0, hz};
  folded.shifts[2] = {0, hy, hz};
  folded.shifts[3] = {hx, hy, 0};
  folded.quartered = true;
  return folded;
}

}  // namespace ruvak
