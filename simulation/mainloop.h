#pragma once
// The two halves of one ion trajectory.
//
// FollowIon starts one implanted ion (or the atoms of one molecular ion) at the target
// surface and follows it, together with every recoil it sets in motion and every copy made
// by rare-event splitting, until nothing is left in flight; the finished particles are left
// in FinalList. In a parallel run it runs in the workers.
//
// CollectIon takes the finished particles of one trajectory into the depth histograms and
// ion lists, writes one line per finished ion, updates the run statistics and, every
// "REInterval" ions, refreshes the splitting depths and writes intermediate result files.
// It runs where the results are kept (the master), once per trajectory, and returns the ion
// counter, which exceeds "NumberOfImplants" once the simulation is complete.
//
// The order of the random draws is part of the behaviour: a run is reproducible from its
// seeds. Per ion: the beam divergence, the entry point (two draws), the energy spread, the
// orientation of a polycrystalline layer; per step: the amorphization draw, then whatever
// the re-orientations, the partner search and the collision draw.

#include <cstdint>

#include "simulation/parameters.h"

namespace ruvak {

// Watches the steps of FollowIon: after each step, the particle that made it as it started
// the step (position, energy, status) and the number of lattice partners its search found.
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  virtual void Step(const Particle& moving, int partners) = 0;
};

void FollowIon(Parameters& p, StepObserver* observer = nullptr);

// --- The steps of FollowIon, in their order --------------------------------------------

// Empties the lists and puts the projectiles of a new ion into the cascade: direction,
// entry point, lattice-relative start, energy, one particle per atom of the molecular ion
// with the energy shared in proportion to the masses (the last atom of the list at the
// head), and the once-per-ion orientation of a polycrystalline layer.
void StartIon(Parameters& p);

// One step of the particle at the head of the cascade. False when the trajectory ends
// early: a recoil reached the head while only implanted ions are followed
// ("LevelOfSimulation" 1), and the cascade has been dropped.
bool FollowStep(Parameters& p);

// Rare-event splitting of the projectile in p.Step.Current at depth `depth`: backward
// (slow particles near the front of the profile), then forward (past the next splitting
// depth). Each split halves the weight and puts an identical copy at the head of the
// cascade, so the weights of all descendants of an ion add up to its starting weight.
void SplitRareEvent(Parameters& p, double depth);

// The amorphization test of the damage model: one uniform draw every step; where the
// accumulated damage is high the crystal is seen amorphous for this step.
void TestAmorphization(Parameters& p, double depth);

}  // namespace ruvak
