#pragma once
// Three-dimensional electron density over one unit cell of a layer. The grid is one period
// of a density that repeats with the cell, centred on basis atom 0: point (i, j, k) stands
// for (-Lx/2 + i Lx/Nx, -Ly/2 + j Ly/Ny, -Lz/2 + k Lz/Nz). Densities are in electrons/A^3.
//
// Sharing: a table is about 11 MB and every copy of a layer's crystal carries one, so an
// EDT is a small handle. Copies refer to the same grid, which goes when the last of them
// goes; a table is filled (Allocate, SetValue, ReadTable3D, CreateIADS) before it is
// handed out, and read-only afterwards. The grid in double precision is what the files
// hold; the lookups read a single-precision copy of it, a quarter of the cell where the
// lattice is face-centred (target/edt3d_fold.h).

#include <memory>
#include <string>

#include "core/atom.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/list.h"
#include "core/table_files.h"
#include "core/vector.h"
#include "target/edt1d.h"
#include "target/edt3d_fold.h"

namespace ruvak {

class Crystal;

class EDT {
 public:
  // Sizes and strides of an Lx x Ly x Lz (Angstrom) table of Nx x Ny x Nz points, and a new
  // grid of zeros (left unset when not `cleared`, for a caller that sets every point). No
  // memory: "# No memory" with the system's reason, status 302.
  void Allocate(double lx, double ly, double lz, int nx, int ny, int nz, bool cleared = true);

  void SetValue(int i, int j, int k, double value) {
    RUVAK_ASSERT(grid_.get() != nullptr);
    grid_.get()[Index(i, j, k)] = value;
    if (!(value > kDensityFloor)) emptyPoints_ = true;
    if (lookup_.Built()) lookup_ = FoldedGrid();  // made again from the new values
  }
  double Value(int i, int j, int k) const {
    RUVAK_ASSERT(grid_.get() != nullptr);
    return grid_.get()[Index(i, j, k)];
  }

  // Reads `folder` + `name` (TableFolders::densities): the binary form
  // (name + ".lit" on little-endian hosts, ".big" on big-endian ones) when it exists, else
  // the text form, which is then also written in binary form when `convert` is set.
  // Returns 0 when read, 1 when neither form exists (the caller then builds the table). A
  // damaged binary file is reported and passed over like a missing one.
  int ReadTable3D(const std::string& folder, const std::string& name, bool convert);

  // Writes path + ".lit": the 301-byte text header and the raw doubles in host order.
  // The file appears complete or not at all. Unwritable: status 301.
  void SaveBinTable3D(const std::string& path) const;

  // Writes the text form to `path`: two title lines, L and N of each axis, one value per
  // line. Unwritable: status 301.
  void SaveASCIITable3D(const std::string& path) const;

  // Density at a point given relative to basis atom 0, by trilinear interpolation of the
  // periodic grid, read from its single-precision lookup copy (LookupGrid). Grid corners without
  // density (<= 1e-10) take the largest corner value of the cell, and the result is never below
  // 1e-10, so it is never 0.
  double DensityAt(double x, double y, double z) const;
  double DensityAt(const Vector& p) const { return DensityAt(p.x, p.y, p.z); }
  // DensityAt of `count` points (at most kMaxBatchPoints), each cell located once and all
  // of them requested from memory before the first is read: the cells of a path lie far
  // apart in the 11 MB grid, and their loads then wait for memory at once instead of one
  // after the other.
  static constexpr int kMaxBatchPoints = 64;
  void DensitiesAt(const Vector* points, int count, double* densities) const;

  // DensitiesAt in two halves, so that other work can run while the cells come from
  // memory: RequestCells locates the points and starts loading their cells, DensitiesIn
  // interpolates in them (the same values as DensitiesAt).
  struct Cell {
    const float* base;  // the cell's lowest corner in the lookup copy
    double fx, fy, fz;  // the point's fractions of the way across it
  };
  void RequestCells(const Vector* points, int count, Cell* cells) const;
  void DensitiesIn(const Cell* cells, int count, double* densities) const;
  // DensitiesAt locates the points on the three axes at once with AVX2 where the processor
  // has it. For tests that compare the two ways: `vector` false takes the axes one by one.
  static bool HaveVectorDensities();
  void DensitiesAtWith(const Vector* points, int count, double* densities, bool vector) const;

  // Looks whether any grid point is without density (see DensityAt): a grid without one
  // skips that treatment. Called once a table is complete; until then, and after a
  // SetValue of an empty point, the grid counts as having some. Makes the lookup copy.
  void NoteEmptyPoints();

  // The copy the lookups read: made by NoteEmptyPoints, or by the first lookup of a table
  // filled point by point (a SetValue drops it), and shared by the copies of the table.
  const FoldedGrid& LookupGrid() const;

  // Frees the grid in double precision once its lookup copy is made: a simulating process
  // reads a table only through the lookups, and the 11 MB would stay in every worker's
  // memory. Value, Data, SetValue and the Save functions need the grid, so they are not
  // for a table after this; Loaded stays true.
  void KeepLookupsOnly();

  bool Loaded() const { return grid_.get() != nullptr || lookup_.Built(); }
  double Lx() const { return lx_; }
  double Ly() const { return ly_; }
  double Lz() const { return lz_; }
  int Nx() const { return nx_; }
  int Ny() const { return ny_; }
  int Nz() const { return nz_; }
  long Bytes() const { return bytes_; }
  int StrideX() const { return strideX_; }
  int StrideY() const { return strideY_; }
  const double* Data() const { return grid_.get(); }

  // One axis of the grid as the interpolation reads it.
  struct Axis {
    double length;
    double half;     // length / 2
    double inverse;  // 1 / length
    double scale;    // grid points per Angstrom
    int points;
    int halfPoints;  // points / 2, integer division
  };

 private:
  void LocateCells(const Vector* points, int count, Cell* cells, bool vector) const;
  // The trilinear interpolation of DensityAt in the cell whose lowest corner is `base`.
  double Interpolate(const float* base, double fx, double fy, double fz) const;
  static Axis MakeAxis(double length, int points);
  long Index(int i, int j, int k) const {
    return static_cast<long>(i) * strideX_ + static_cast<long>(j) * strideY_ + k;
  }
  CacheRead ReadBinary(const std::string& path);
  bool ReadText(const std::string& path);

  double lx_ = 0.0;
  double ly_ = 0.0;
  double lz_ = 0.0;
  int nx_ = 0;
  int ny_ = 0;
  int nz_ = 0;
  long bytes_ = 0;
  int strideX_ = 0;
  int strideY_ = 0;
  Axis axes_[3] = {};
  bool emptyPoints_ = true;       // some grid point may be without density
  std::shared_ptr<double> grid_;  // shared with the copies of this table; null until filled
  mutable FoldedGrid lookup_;     // made from grid_ when first needed
};

// Builds `table` for `crystal` by superposing the isolated-atom densities of `slots` around
// every site of the crystal's working neighbourhood (its Sites after SetParameters), on a
// 112^3 grid spanning the cell, and saves it as `folder` + `name` + ".lit" (`folder`:
// TableFolders::densities). Reports progress and the elapsed time on standard error.
void CreateIADS(EDT& table, const Crystal& crystal, const std::string& folder,
                const std::string& name, const RadialSlots& slots);

// The same for an explicit neighbourhood: `sites` relative to basis atom 0, in a cell of
// edges cell.x, cell.y, cell.z (Angstrom).
void CreateIADS(EDT& table, const List<Site>& sites, const Vector& cell, const std::string& folder,
                const std::string& name, const RadialSlots& slots);

}  // namespace ruvak
