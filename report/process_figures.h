#pragma once
// The figures a process engineer reads off an implanted profile: the lateral straggle of
// the implanted ions, the depth and height of the profile's peak, the junction depth at a
// background doping (the deepest depth where the profile comes down through it) and the
// dose the target retains.

#include "report/csv_profiles.h"
#include "report/profile_moments.h"
#include "simulation/histograms.h"

namespace ruvak {

// Spread of the ions that came to rest at or below the surface across the beam: the
// weighted standard deviation of the lateral coordinates (y and z of the laboratory frame),
// averaged over the two, sigma = sqrt((var y + var z) / 2), in Angstrom, with its
// delete-one jackknife error. Measured from the weighted mean, so a tilted beam's drift
// does not count; the entry window's own spread (for the 5.43 Angstrom default, 1.6
// Angstrom per axis) is included and adds in quadrature.
Estimate LateralStraggleOf(const IonList& ions);

struct ProfilePeak {
  double depthNm = 0.0;
  double concentration = 0.0;  // at/cm^3; 0 for an empty profile
};

// The bin of highest concentration (the shallowest of equal ones).
ProfilePeak PeakOf(const ProfileTable& profile);

// The deepest depth (nm) at which the profile falls through `background` (at/cm^3),
// interpolated linearly in the logarithm of the concentration between the last bin at or
// above it and the next; the depth of the last bin's far edge when the profile never falls
// below it; NaN when background is not positive or the profile never reaches it.
double JunctionDepthNm(const ProfileTable& profile, double background);

// Integral of the profile over depth, at/cm^2: the dose held by the target.
double RetainedDose(const ProfileTable& profile);

}  // namespace ruvak
