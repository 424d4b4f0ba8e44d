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

}  // namespace ruvak
