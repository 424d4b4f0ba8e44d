#pragma once
// The one uniform generator of a process (Marsaglia-Zaman universal generator, RANMAR, in
// its 24-bit integer form) and the sampling routines built on it. A run is reproducible
// from its two seeds, so the order of the draws in every routine is part of its contract.

#include <cstdint>

#include "core/vector.h"

namespace ruvak {

// 97 lagged 24-bit values combined with an arithmetic sequence modulo 2^24 - 3.
// Usable only after InitRandom.
struct RandomState {
  int32_t i97 = 0;  // index of the first lag, 0..96
  int32_t j97 = 0;  // index of the second lag, 0..96
  int32_t c = 0;    // arithmetic sequence, 0..16777212
  int32_t u[97] = {};
};

// Seeds the state from ij (0..31328) and kl (0..30081). Seeds out of range print a
// two-line complaint on standard error and seeding goes on with them.
void InitRandom(RandomState& state, int ij, int kl);

// The next number k / 2^24 in [0, 1), k integer; 0 can occur, 1 cannot.
double Uniform(RandomState& state);

// Known-answer test of the generator: 0 when the six reference draws after seeding with
// 1802, 9373 and discarding 20000 numbers all match (one "TEST i OK" line on standard
// error each), -1 at the first mismatch.
int TestRandom();

// A rotation drawn uniformly over all orientations (rows orthonormal, determinant +1).
Rotation RandomRotation(RandomState& state);

// Replaces the unit vector `direction` by a direction deflected from it by the beam
// divergence: type 0 uniform over the cone of half-angle `angle` (degrees), type 1 a
// raised-cosine spread of half-angle angle/sqrt(2), type 2 on the cone of half-angle
// angle/sqrt(2). Returns `type`.
int Diverge(RandomState& state, Vector& direction, int type, double angle);

// The energy of one ion drawn about the nominal energy (eV). The width is `sigma`, or
// percentage*energy/100 when `percentage` is non-zero. Spread type 1 is uniform over
// [E - sigma/2, E + sigma/2), type 2 gaussian of standard deviation sigma; any other type
// returns the nominal energy without drawing.
double SpreadEnergy(RandomState& state, double energy, double sigma, double percentage,
                    int spreadType);

// One seed for a worker process, int(Uniform * 30000), in 0..29999.
int DrawSeed(RandomState& state);

}  // namespace ruvak
