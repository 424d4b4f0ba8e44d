#pragma once
// One simulation block of the input: the beam, the dose and the statistics of one run of
// ions. Every block starts from the values of the block before it.

#include <cstdint>
#include <iosfwd>

#include "core/constants.h"
#include "core/vector.h"

namespace ruvak {

// Dose pieces a split simulation can be cut into.
inline constexpr int kMaxDosePieces = 10;
// Dose pieces the input can give explicitly, and values of the per-layer lists.
inline constexpr int kInputListValues = 5;

struct Simulation {
  int32_t ImplantedAtom = 1;                  // atom number of the ion when Projectiles is empty
  int32_t Projectiles[kMaxProjectiles] = {};  // atoms of a molecular ion, 0-terminated
  int32_t Miller = 0;                         // 0: direction from Tha and Phi, else DIR
  int32_t RareEvent = 0;                      // orders of magnitude of rare-event enhancement
  double ENERGY = 200.0;                      // eV
  double Tha = 0.0;                           // tilt, degrees
  double Phi = 0.0;                           // rotation, degrees
  double Divergence = 0.0;                    // degrees
  double Dose = 1e13;                         // at/cm^2
  double Temperature = 300.0;                 // K
  double RS0[kMaxLayers] = {1.85, 1.85, 1.85, 1.85, 1.85};  // per-layer stopping parameter
  Vector DIR{1.0, 0.0, 0.0};
  int32_t NumberOfImplants = 10;
  double DoseDistribution[kMaxDosePieces] = {};  // at/cm^2
  int32_t DoseSplitting = 0;
  // On: the simulation starts from an undamaged target. Off (the default): it starts from
  // the damage the simulations before it left, as a second implant into the same wafer.
  int32_t UndamagedTarget = 0;
};

// The block of one simulation in the parameter echo, ending with an empty line. Numbers
// come out in the stream's current format.
std::ostream& operator<<(std::ostream& out, const Simulation& simulation);

}  // namespace ruvak
