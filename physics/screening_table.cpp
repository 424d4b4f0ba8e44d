#include "physics/screening_table.h"

#include <cstdio>
#include <vector>

#include "core/error.h"
#include "core/table_files.h"
#include "physics/screening.h"

namespace ruvak {
namespace {

// Points of a user-supplied screening function: radius (Angstrom), phi and, for files with
// derivative, dphi/dr.
struct ScreeningPoints {
  std::vector<double> r, phi, dphi;
  bool too_many = false;
};

// Reads whitespace-separated groups of `columns` numbers until the end of the file or the
// first malformed number; a group cut short is dropped. Stops counting past the table size.
ScreeningPoints ReadScreeningPoints(std::FILE* file, int columns) {
  ScreeningPoints points;
  double value[3] = {0.0, 0.0, 0.0};
  for (;;) {
    int got = 0;
    while (got < columns && std::fscanf(file, "%lf", &value[got]) == 1) ++got;
    if (got < columns) break;
    if (static_cast<int>(points.r.size()) == kScreeningGridSize) {
      points.too_many = true;
      break;
    }
    points.r.push_back(value[0]);
    points.phi.push_back(value[1]);
    points.dphi.push_back(value[2]);
  }
  return points;
}

// Index k of the segment [k-1, k] used for radius r: bisection over the points 1 .. N-1, so
// the first point never ends a segment and radii outside the file are extrapolated from the
// first or last usable segment.
int SegmentOf(const std::vector<double>& radii, double r) {
  int lo = 1;
  int hi = static_cast<int>(radii.size()) - 1;
  while (hi - lo != 1) {
    const int mid = (lo + hi) / 2;
    if (radii[mid] > r) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

double Interpolate(const std::vector<double>& r, const std::vector<double>& y, int k, double x) {
  return y[k - 1] + (y[k] - y[k - 1]) * (x - r[k - 1]) / (r[k] - r[k - 1]);
}

}  // namespace

std::string ScreeningFileName(int z1, int z2, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "ssf%02d%02d.%s", z1, z2, extension);
  return name;
}

void SSF::Init(int z1, int z2, int type, const std::string& directory) {
  a = ScreeningLength(z1, z2);
  switch (ScreeningTypeOf(type)) {
    case kFileWithDerivative:
      FillFromFile(directory + ScreeningFileName(z1, z2, "dat"), true);
      break;
    case kFileWithoutDerivative:
      FillFromFile(directory + ScreeningFileName(z1, z2, "wopd"), false);
      WriteDerivedFile(directory + ScreeningFileName(z1, z2, "w"));
      break;
    default:
      FillAnalytic(type);
      break;
  }
}

void SSF::FillAnalytic(int type) {
  double r = 0.0;
  for (int i = 0; i < kScreeningGridSize; ++i, r += kScreeningGridStep) {
    const ScreeningValue value = ScreeningFunction(type, r / a);
    phi[i] = value.phi;
    dphi[i] = value.dphi / a;
  }
  // The Thomas-Fermi slope is unbounded at r = 0; the table holds the forward difference
  // over the first grid step instead.
  if (ScreeningTypeOf(type) == kThomasFermi) dphi[0] = (phi[1] - phi[0]) / kScreeningGridStep;
}

void SSF::FillFromFile(const std::string& path, bool with_derivative) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    const std::string what = "I can't read the specific screening function " + path;
    if (with_derivative) Fail(kStatusCannotRead, "SSF::Init", what);
    FailRaw(kStatusCannotRead, "# Error, SSF::Init, " + what + "\n");
  }
  const ScreeningPoints points = ReadScreeningPoints(file, with_derivative ? 3 : 2);
  std::fclose(file);
  const int count = static_cast<int>(points.r.size());
  if (points.too_many || count < kScreeningMinPoints) {
    Fail(kStatusCannotRead, "SSF::Init",
         "the specific screening function " + path + " has " +
             (points.too_many ? std::string("more than 1000") : std::to_string(count)) +
             " points; it needs at least 3 and at most 1000");
  }
  double r = 0.0;
  double previous = 1.0;  // phi(0) of every screened Coulomb potential
  for (int i = 0; i < kScreeningGridSize; ++i, r += kScreeningGridStep) {
    const int k = SegmentOf(points.r, r);
    phi[i] = Interpolate(points.r, points.phi, k, r);
    if (with_derivative) {
      dphi[i] = Interpolate(points.r, points.dphi, k, r);
    } else {
      // Backward differences, anchored at phi(0) = 1.
      dphi[i] = (phi[i] - previous) / kScreeningGridStep;
      previous = phi[i];
    }
  }
}

void SSF::WriteDerivedFile(const std::string& path) const {
  // A copy of the derived table for the user to inspect; not being able to write it is
  // harmless, so failure is silent.
  WriteFileAtomically(path, [this](std::FILE* file) {
    double r = 0.0;
    for (int i = 0; i < kScreeningGridSize; ++i, r += kScreeningGridStep) {
      if (std::fprintf(file, "%g %g %g\n", r, phi[i], dphi[i]) < 0) return false;
    }
    return true;
  });
}

}  // namespace ruvak
