#include "target/edt3d_fold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/constants.h"
#include "target/edt3d.h"

namespace ruvak {
namespace {

constexpr double kCell = 5.431;
// The lookup copy is single precision.
constexpr double kFloatRelative = 1e-6;

// A density with the translations of the face-centred cubic lattice and no other symmetry
// the folding could mistake for them: Fourier terms on the reciprocal (body-centred) lattice
// with unequal weights, and a sine so that it has no inversion centre. A translation by
// (a/2, a/2, a/2) or (a/2, 0, 0) changes the sign of the (1, 1, 1) terms.
double FaceCentred(double x, double y, double z) {
  const double g = 2.0 * kPi / kCell;
  return 3.0 + 0.5 * std::cos(g * (x + y + z)) + 0.3 * std::cos(g * (x - y + z)) +
         0.2 * std::cos(g * (x + y - z)) + 0.1 * std::cos(g * (-x + y + z)) +
         0.25 * std::sin(g * (x + y + z)) + 0.4 * std::cos(2.0 * g * x) +
         0.15 * std::sin(2.0 * g * y);
}

// The same with a term the face-centred translations change: a simple cubic density.
double SimpleCubic(double x, double y, double z) {
  return FaceCentred(x, y, z) + 0.3 * std::cos(2.0 * kPi * x / kCell);
}

struct Grid {
  int nx, ny, nz;
  std::vector<double> values;
  double At(int i, int j, int k) const { return values[(static_cast<long>(i) * ny + j) * nz + k]; }
};

template <typename Density>
Grid Sample(Density density, int nx, int ny, int nz) {
  Grid grid{nx, ny, nz, {}};
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      for (int k = 0; k < nz; ++k) {
        grid.values.push_back(density(-kCell / 2 + i * kCell / nx, -kCell / 2 + j * kCell / ny,
                                      -kCell / 2 + k * kCell / nz));
      }
    }
  }
  return grid;
}

// Every interpolation cell the lookups can ask for (lower corners 0 .. N - 2 on each axis,
// the last cell extended) must find its eight corners at the grid's values.
void ExpectEveryCellReadsItsCorners(const Grid& grid, const FoldedGrid& folded) {
  long wrong = 0;
  for (int i = 0; i + 1 < grid.nx; ++i) {
    for (int j = 0; j + 1 < grid.ny; ++j) {
      for (int k = 0; k + 1 < grid.nz; ++k) {
        const float* base = folded.Corner(i, j, k);
        for (int c = 0; c < 8; ++c) {
          const int di = c >> 2, dj = (c >> 1) & 1, dk = c & 1;
          const double kept = base[di * folded.strideX + dj * folded.strideY + dk];
          const double full = grid.At(i + di, j + dj, k + dk);
          if (!(std::fabs(kept - full) <= kFloatRelative * full) && ++wrong <= 5) {
            ADD_FAILURE() << "cell " << i << " " << j << " " << k << " corner " << c << ": " << kept
                          << " instead of " << full;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FoldedGrid, AFaceCentredDensityKeepsAQuarterAndEveryCellFindsItsCorners) {
  // Unequal point counts per axis, so that a stride or an axis mixed up shows.
  const Grid grid = Sample(FaceCentred, 16, 12, 20);
  const FoldedGrid folded = FoldGrid(grid.values.data(), grid.nx, grid.ny, grid.nz);
  EXPECT_TRUE(folded.quartered);
  EXPECT_EQ(folded.count, 9L * 7 * 21);  // half of x and y and a point more, z and one more
  ExpectEveryCellReadsItsCorners(grid, folded);
}

TEST(FoldedGrid, ADensityWithoutTheTranslationsIsKeptWhole) {
  struct Case {
    const char* what;
    Grid grid;
  };
  Grid perturbed = Sample(FaceCentred, 16, 16, 16);
  // Two points in 10^4 that break the symmetry are more than the nuclei of a superposed grid.
  for (long n = 0; n < 2 * static_cast<long>(perturbed.values.size()) / 10000 + 2; ++n)
    perturbed.values[n * 37] *= 1.5;
  Grid nuclei = Sample(FaceCentred, 32, 32, 32);
  nuclei.values[7] *= 1e4;  // one point far out, as at a nucleus on a grid point
  const Case cases[] = {{"simple cubic", Sample(SimpleCubic, 16, 12, 20)},
                        {"odd point count", Sample(FaceCentred, 15, 16, 16)},
                        {"perturbed", perturbed}};
  for (const Case& c : cases) {
    const FoldedGrid folded = FoldGrid(c.grid.values.data(), c.grid.nx, c.grid.ny, c.grid.nz);
    EXPECT_FALSE(folded.quartered) << c.what;
    EXPECT_EQ(folded.count, static_cast<long>(c.grid.values.size())) << c.what;
    ExpectEveryCellReadsItsCorners(c.grid, folded);
  }
  EXPECT_TRUE(FoldGrid(nuclei.values.data(), 32, 32, 32).quartered);
}

// The trilinear interpolation of the full grid in double precision, folded into one period:
// the lookups of a quartered single-precision copy must give it to float precision.
double Trilinear(const Grid& grid, double x, double y, double z) {
  const int n[3] = {grid.nx, grid.ny, grid.nz};
  const double p[3] = {x, y, z};
  int lower[3];
  double f[3];
  for (int a = 0; a < 3; ++a) {
    const double e = p[a] + kCell / 2 - std::floor((p[a] + kCell / 2) / kCell) * kCell;
    const double g = e * n[a] / kCell;
    lower[a] = std::min(static_cast<int>(g), n[a] - 2);
    f[a] = g - lower[a];
  }
  double sum = 0.0;
  for (int c = 0; c < 8; ++c) {
    const int d[3] = {c >> 2, (c >> 1) & 1, c & 1};
    double w = 1.0;
    for (int a = 0; a < 3; ++a) w *= d[a] ? f[a] : 1.0 - f[a];
    sum += w * grid.At(lower[0] + d[0], lower[1] + d[1], lower[2] + d[2]);
  }
  return sum;
}

TEST(FoldedGrid, ATableReadsItsQuarterCopyAtAnyPoint) {
  const Grid grid = Sample(FaceCentred, 16, 12, 20);
  EDT table;
  table.Allocate(kCell, kCell, kCell, grid.nx, grid.ny, grid.nz);
  for (int i = 0; i < grid.nx; ++i)
    for (int j = 0; j < grid.ny; ++j)
      for (int k = 0; k < grid.nz; ++k) table.SetValue(i, j, k, grid.At(i, j, k));
  table.NoteEmptyPoints();
  ASSERT_TRUE(table.LookupGrid().quartered);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> anywhere(-3.0 * kCell, 3.0 * kCell);
  std::vector<Vector> points;
  for (int n = 0; n < EDT::kMaxBatchPoints; ++n)
    points.emplace_back(anywhere(random), anywhere(random), anywhere(random));
  double batch[EDT::kMaxBatchPoints];
  table.DensitiesAt(points.data(), EDT::kMaxBatchPoints, batch);
  for (int n = 0; n < EDT::kMaxBatchPoints; ++n) {
    const Vector& p = points[n];
    const double expected = Trilinear(grid, p.x, p.y, p.z);
    EXPECT_NEAR(table.DensityAt(p), expected, kFloatRelative * expected) << p;
    EXPECT_EQ(batch[n], table.DensityAt(p)) << p;
  }
  // A value set after the copy was made is read: the copy is made again.
  table.SetValue(3, 3, 3, 100.0);
  EXPECT_NEAR(table.DensityAt(-kCell / 2 + 3 * kCell / 16, -kCell / 2 + 3 * kCell / 12,
                              -kCell / 2 + 3 * kCell / 20),
              100.0, 1e-4);
}

}  // namespace
}  // namespace ruvak
