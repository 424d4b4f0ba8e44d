#pragma once
// Thermal vibrations of lattice atoms in the Debye model: one rms amplitude per element
// from its Debye temperature, its mass and the target temperature, and an independent
// Gaussian displacement of that amplitude on each axis of every site examined.

#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"
#include "core/random.h"

namespace ruvak {

// Number of half-normal deviates in the table (entries 0..2047).
inline constexpr int kThermalDeviates = 2048;

// Entries 0..2047: half-normal deviates of unit scale, increasing from T[0] = 0, so that
// T[floor(2048 u)] with uniform u is a half-normal draw. Entry 2048 + e: the vibration
// amplitude in Angstrom of element e (1-based position in Atoms).
struct ThermalTable {
  double T[kThermalDeviates + kMaxAtoms + 1] = {};

  double Amplitude(int element) const { return T[kThermalDeviates + element]; }
};

// Fills the deviates and, for every element with a positive Debye temperature, its
// amplitude (table entry and the element's TAmp). `temperature` is the target
// temperature in K, or -1 when thermal vibrations are off (amplitudes 0). Elements with a
// Debye temperature <= 0 keep their previous amplitude. `elements` must not be empty.
void ComputeVibrations(ThermalTable& table, List<Atom>& elements, double temperature);

// Adds a thermal displacement to site.R for element `element`: per axis x, y, z one
// Uniform draw for the magnitude and one rand() for the sign, in that order. The six
// draws are made even when the amplitude is 0.
void Vibrate(const ThermalTable& table, Site& site, int element, RandomState& random);

// D(x) = Phi(x)/x + 1/4 of the Debye model, x = theta/T: the series for x <= 2.16, the
// exponential sum above.
double DebyeFactor(double x);
double DebyeFactorSeries(double x);
double DebyeFactorExponential(double x);

// One-dimensional rms amplitude in Angstrom for Debye temperature theta (K), mass W (amu)
// and temperature (K; 0 gives the zero-point motion, < 0 gives 0).
double VibrationAmplitude(double theta, double W, double temperature);

}  // namespace ruvak
