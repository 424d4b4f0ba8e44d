#include "physics/stopping_models.h"

#include <cmath>
#include <string>

#include "core/constants.h"
#include "core/error.h"

namespace ruvak {
namespace {

// Ionization models: fraction of the moving atom's electrons stripped at reduced velocity
// y = v_r / Z1^(2/3). A fit may dip below zero at small y; no electron is then stripped.
double NonNegative(double q) {
  return q > 0.0 ? q : 0.0;
}

// Ziegler-Biersack-Littmark fit of heavy-ion effective charges.
double ZBLIonization(double y) {
  return NonNegative(1.0 - std::exp(0.803 * std::pow(y, 0.3) - 1.3167 * std::pow(y, 0.6) -
                                    0.38157 * y - 0.008983 * y * y));
}

// Brandt-Kitagawa.
double BKIonization(double y) {
  return NonNegative(1.0 - std::exp(-0.92 * y));
}

// Cai-Grande-Jakas: the ion keeps all its electrons below y = 0.07.
double CGJIonization(double y) {
  return NonNegative(1.0 - std::exp(-0.95 * (y - 0.07)));
}

// Quadratic onset below y = 0.6, exponential saturation above; discontinuous at 0.6.
double MPIonization(double y) {
  if (y < 0.6) return NonNegative(1.1111111 * y * y);
  return NonNegative(1.0 - std::exp(-2.0 * (y - 0.3483)));
}

// A unit charge scaled by the square of the ion's effective charge. The charge state sees
// the electron gas of radius rs_charge; the friction of the gas uses the local rs.
double ScaledProtonStopping(double v, double z1, double rs, double rs_charge, int ionization) {
  const double proton = ProtonStopping(v, rs);
  if (z1 < 2.0) return proton;
  const double charge = EffectiveCharge(v, z1, rs_charge, ionization);
  return charge * charge * proton;
}

double NoStopping(double, double, double, const StoppingSelection&) {
  return 0.0;
}

// Brandt-Kitagawa: the charge state follows the local electron density.
double LocalChargeStopping(double v, double z1, double rs, const StoppingSelection& selection) {
  return ScaledProtonStopping(v, z1, rs, rs, selection.ionization);
}

// The charge state follows the mean valence density r_s0 of the layer, so it does not
// flicker as the atom crosses the density variations of the lattice.
double LayerChargeStopping(double v, double z1, double rs, const StoppingSelection& selection) {
  return ScaledProtonStopping(v, z1, rs, selection.rs0, selection.ionization);
}

// Index of the record called `name`; when none is, lists the records from the last one
// down to the first and ends the program with `status`.
template <typename Model, int kCount>
int FindModel(std::string_view name, const Model (&models)[kCount], const char* what, int status) {
  for (int k = 0; k < kCount; ++k) {
    if (name == models[k].name) return k;
  }
  std::string listing = std::string("# The ") + what + " you can select are:\n";
  for (int j = kCount - 1; j >= 0; --j) {
    listing += std::string("# ") + models[j].name + "\n";
    listing += std::string("#  ") + models[j].description + "\n";
  }
  FailRaw(status, listing);
}

}  // namespace

const StoppingModel StoppingModels[kStoppingModelCount] = {
    {"None", "No stopping", NoStopping},
    {"ZBL", "BK stopping", LocalChargeStopping},
    {"Our", "Our model", LayerChargeStopping},
    {"?", "This help", NoStopping},
};

const IonizationModel IonizationModels[kIonizationModelCount] = {
    {"ZBL", "ZBL ionization", ZBLIonization},
    {"BK", "BK  ionization", BKIonization},
    {"CGJ", "CGJ ionization", CGJIonization},
    {"MP", "MP  ionization", MPIonization},
};

void SelectModel(std::string_view stopping, std::string_view ionization,
                 StoppingSelection& selection) {
  selection.stopping = FindModel(stopping, StoppingModels, "stopping", kStatusStoppingModel);
  selection.ionization =
      FindModel(ionization, IonizationModels, "ionization", kStatusIonizationModel);
}

double ProtonStopping(double v, double rs) {
  const double fermi_velocity = kFermiVelocityTimesRs / rs;
  // chi^2 = 1 / (pi k_F) of Lindhard's dielectric function of the gas.
  const double z = 0.1658591099016 * rs;
  const double f = 1.0 + 2.0 * z / 3.0;
  const double e = 1.0 - z / 3.0;
  // Friction of a slow charge (proportional to v after the v / v_F factor below), with an
  // empirical density correction c_s peaked near the valence density of silicon.
  const double cs = 1.644 * std::exp(-(rs - 2.197) * (rs - 2.197) / 15.8);
  const double low =
      cs * (std::log(f / z) - e / f) * 0.21220659078919377 * fermi_velocity / (e * e);
  // Bethe-like logarithm of a fast charge with the plasma frequency omega.
  const double omega = std::sqrt(3.0 / (rs * rs * rs));
  const double high =
      std::log(2.0 * v * v / omega) * (fermi_velocity / v) * omega * omega / (v * v);
  const double threshold = std::sqrt(omega * 0.5 * kEulerNumber);
  const double stopping_number = (v >= threshold && high <= low) ? high : low;
  return (v / fermi_velocity) * stopping_number * kAtomicFieldUnit;
}

double EffectiveCharge(double v, double z1, double rs_charge, int ionization) {
  const double fermi_velocity = kFermiVelocityTimesRs / rs_charge;
  // Velocity relative to the electrons of the gas, averaged over the Fermi sphere.
  double relative;
  if (v > fermi_velocity) {
    relative = v * (1.0 + fermi_velocity * fermi_velocity / (5.0 * v * v));
  } else {
    const double ratio2 = (v / fermi_velocity) * (v / fermi_velocity);
    relative =
        0.75 * fermi_velocity * (1.0 + (2.0 / 3.0) * ratio2 - (1.0 / 15.0) * ratio2 * ratio2);
  }
  const double y = relative / std::pow(z1, 0.6666666);
  const double q = IonizationModels[ionization].function(y);
  const double bound = 1.0 - q;
  // Size of the bound-electron cloud, relative to the screening length of the gas.
  const double lambda = 4.0 * 0.4801 * std::pow(bound, 0.666666) /
                        ((1.0 - 0.143 * bound) * std::pow(z1, 0.333333) * rs_charge);
  const double gamma = q + 0.5 * bound * std::log(1.0 + lambda * lambda);
  return z1 * gamma;
}

}  // namespace ruvak
