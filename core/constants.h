#pragma once
// Physical constants and fixed numbers of the program, each with what it is and where
// its value comes from. No other file spells these numbers out.

namespace ruvak {

// pi to double precision.
inline constexpr double kPi = 3.141592653589793;
// Degrees to radians.
inline constexpr double kDegree = kPi / 180.0;

// Transport tolerance in Angstrom: added to the angular limit, widens the window of
// simultaneous collisions, and vector components smaller than it are set to zero.
inline constexpr double kTransportTolerance = 1.0862e-5;

// Elementary charge in C (CODATA 1986, the value the collision tables were built with).
inline constexpr double kElementaryCharge = 1.60217733e-19;
// Coulomb constant 1/(4 pi eps0) in N m^2 / C^2, rounded as in the collision tables.
inline constexpr double kCoulombConstant = 9e9;

// Upper limits of the program's fixed-size records.
inline constexpr int kMaxAtoms = 10;       // elements in the atom list
inline constexpr int kMaxLayers = 5;       // layers of a target
inline constexpr int kMaxProjectiles = 10; // atoms of a molecular ion

// Electron density tables.
inline constexpr int kRadialMaxPairs = 2000;      // (radius, density) pairs of a radial table
inline constexpr int kRadialMinPairs = 3;         // fewest pairs that bracket a radius
inline constexpr int kIadsGridPoints = 112;       // grid points per cell edge of a built table
inline constexpr double kDensityFloor = 1e-10;    // electrons/A^3: empty grid corners, floor
inline constexpr int kDensityHeaderBytes = 301;   // text header of a binary density table
// Non-local loss along a path: sub-steps per path, reach of the potential-energy term.
inline constexpr int kPathLossSubsteps = 30;
inline constexpr int kPathScreeningLastIndex = 997;  // reduced radius 0.005 * index, last used
// One-electron radius from the density: r_s = (3 / (4 pi n))^(1/3) in Bohr radii.
inline constexpr double kThreeOverFourPi = 0.238732414637843;
inline constexpr double kBohrRadiusMetres = 5.29177249e-11;  // CODATA 1986

}  // namespace ruvak
