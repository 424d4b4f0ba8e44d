#pragma once
// Electronic stopping of a moving atom in a free-electron gas, and the ionization models
// that give its effective charge. Velocities are in atomic units (Bohr velocity), the
// electron density is given by its one-electron radius r_s in Bohr radii, stopping powers
// are in eV/Angstrom.
//
// The user picks one stopping model and one ionization model by name ("Stopping[",
// "Ionization["); the choice and the stopping parameter r_s0 of the current layer travel
// together in a `StoppingSelection`.

#include <string_view>

namespace ruvak {

// Which models are in use, and the r_s0 of the layer the moving atom is in.
struct StoppingSelection {
  int stopping = 2;    // index into StoppingModels ("Our" until the run set-up chooses)
  int ionization = 1;  // index into IonizationModels ("BK" until the run set-up chooses)
  double rs0 = 1.8;    // r_s0 of the current layer, Bohr radii
};

// S(v, Z1, r_s) of a stopping model, eV/Angstrom. The selection supplies the ionization
// model and r_s0 to the models that need them.
using StoppingFunction = double (*)(double v, double z1, double rs,
                                    const StoppingSelection& selection);
// Fraction q(y) of the moving atom's electrons stripped at reduced velocity y.
using IonizationFunction = double (*)(double y);

struct StoppingModel {
  char name[10];
  char description[82];
  StoppingFunction function;
};

struct IonizationModel {
  char name[10];
  char description[82];
  IonizationFunction function;
};

inline constexpr int kStoppingModelCount = 4;
inline constexpr int kIonizationModelCount = 4;
extern const StoppingModel StoppingModels[kStoppingModelCount];
extern const IonizationModel IonizationModels[kIonizationModelCount];

// Chooses the stopping and the ionization model by their names. A name that matches no
// model lists the valid names on standard error and ends the program (502 for the
// stopping, 503 for the ionization).
void SelectModel(std::string_view stopping, std::string_view ionization,
                 StoppingSelection& selection);

// Stopping of a unit point charge in an electron gas of radius r_s: the Lindhard-type
// low-velocity friction joined to the Bethe-type high-velocity logarithm.
double ProtonStopping(double v, double rs);

// Effective charge Z1 * gamma of an ion of atomic number z1 (>= 2) moving at v, in the
// Brandt-Kitagawa picture: the stripped fraction q from the ionization model, the bound
// electrons screening the nucleus over a length set by rs_charge.
double EffectiveCharge(double v, double z1, double rs_charge, int ionization);

// The selected stopping model S(v, Z1, r_s).
inline double ModelStopping(double v, double z1, double rs, const StoppingSelection& selection) {
  return StoppingModels[selection.stopping].function(v, z1, rs, selection);
}

}  // namespace ruvak
