#pragma once
// Counters and running statistics of a simulation, and the state the trajectory driver
// carries from one step of a particle to the next.

#include <cstdint>

#include "core/atom.h"
#include "core/constants.h"

namespace ruvak {

// Statistical weight of the finished ions of one element by how they ended.
struct IonOutcomes {
  double Backscattered = 0.0;  // left through the front surface
  double Implanted = 0.0;      // came to rest inside the target
  double Transmitted = 0.0;    // left through the back surface
  double NotFollowed = 0.0;    // abandoned at the depth limit or over the limits
};

// Reset by the set-up of each simulation (the running "Sigma_0" mean and the trajectory
// path sum by the run set-up).
struct RunCounters {
  uint32_t IonCounter = 1;         // trajectory being collected; N + 1 after N of them
  uint32_t TotalCollisions = 0;    // collision counts of the finished ions
  uint32_t Rotations = 0;          // re-orientations of the crystal made during a step
  long double IonPathSum = 0.0L;   // path lengths of the finished ions, Angstrom
  double TrajectoryPathSum = 0.0;  // path lengths of all finished particles of a trajectory
  double Sigma0Mean = 0.0;      // running mean over trajectories of the damage cross-section, cm^2
  double MeanDistance = 0.0;    // Angstrom per collision, at the report
  double MeanNeighbours = 0.0;  // partners per collision, at the report
  IonOutcomes Outcomes[kMaxAtoms + 1] = {};  // by element number, reset with each simulation
};

// What one step of the trajectory driver leaves to the next.
struct StepState {
  Particle Current;  // copy of the particle at the head of the cascade
  double LastMinImpact2 =
      kSearchUnset;               // smallest squared impact parameter of the last search, A^2
  int LastPartners = 0;           // partners the last search found
  bool DamageReoriented = false;  // the crystal is turned for this step only
};

}  // namespace ruvak
