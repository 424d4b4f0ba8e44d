#pragma once
// Screening functions of the interatomic potential V(r) = K phi(r / a) / r: the Coulomb
// repulsion of the two nuclei reduced by their electron clouds. x = r / a is the distance
// in units of the pair's screening length a.

namespace ruvak {

// Codes of the screening functions a pair can use ("SpecificPotential"). Codes 1 and 6
// are read from files (see screening_table.h); any code outside 0..6 means universal.
enum ScreeningType : int {
  kUniversal = 0,
  kFileWithDerivative = 1,
  kThomasFermi = 2,
  kMoliere = 3,
  kLenzJensen = 4,
  kBohr = 5,
  kFileWithoutDerivative = 6,
};

// The screening type a code stands for: codes outside 0..6 fall back to the universal function.
ScreeningType ScreeningTypeOf(int code);

// Letter naming a pair's nuclear scattering table file ("Zel1405.dat" and the like).
char ScreeningLetter(int code);

// Screening length of a pair in Angstrom, the same for every function type.
double ScreeningLength(int z1, int z2);

struct ScreeningValue {
  double phi;   // phi(x)
  double dphi;  // dphi/dx
};

// phi(x) and dphi/dx of an analytic function (codes 0, 2, 3, 4, 5; any other code gives the
// universal function), for x >= 0. The Thomas-Fermi derivative is unbounded at x = 0 and is
// returned as minus infinity there; the radial table replaces it by a finite difference.
ScreeningValue ScreeningFunction(int code, double x);

}  // namespace ruvak
