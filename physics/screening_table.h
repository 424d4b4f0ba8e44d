#pragma once
// Radial table of the screening function of one element pair. The force and potential
// evaluations of the table generators read phi and dphi/dr from here instead of calling a
// screening function, so that user-supplied functions (from files) work the same way.

#include <string>

#include "core/constants.h"

namespace ruvak {

class SSF {
 public:
  double phi[kScreeningGridSize] = {};   // phi at r_i = 0.005 i Angstrom
  double dphi[kScreeningGridSize] = {};  // dphi/dr at r_i, in 1/Angstrom
  double a = 0.0;                        // screening length of the pair, Angstrom

  // Fills the table for the pair (z1, z2) with the function of screening type `type`
  // (codes as in ScreeningType; the file types read "ssf%02d%02d.dat" or ".wopd" from
  // `folder`, a path prefix: TableFolders::screening).
  void Init(int z1, int z2, int type, const std::string& folder);

  // phi and dphi/dr (1/Angstrom) at distance r (Angstrom), linear between the table radii;
  // both are 0 from 4.99 Angstrom on, where the potential is cut off.
  struct Value {
    double phi;
    double dphi;
  };
  Value At(double r) const {
    const double u = r * (1.0 / kScreeningGridStep);
    if (!(u < kScreeningGridSize - 2)) return {0.0, 0.0};
    const int j = static_cast<int>(u);
    const double f = u - j;
    return {phi[j] + (phi[j + 1] - phi[j]) * f, dphi[j] + (dphi[j + 1] - dphi[j]) * f};
  }

 private:
  void FillAnalytic(int type);
  void FillFromFile(const std::string& path, bool with_derivative);
  void WriteDerivedFile(const std::string& path) const;
};

// Name of a pair's screening file with the given extension: "ssf1405.dat" and the like.
std::string ScreeningFileName(int z1, int z2, const char* extension);

}  // namespace ruvak
