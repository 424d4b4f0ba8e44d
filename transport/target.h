#pragma once
// The transport state of a process and the steps of a moving particle.
//
// A moving particle advances by collision steps and free flights. A collision step treats
// several lattice atoms at once: every atom whose collision point along the particle's
// straight path lies within a short window behind the first one collides simultaneously,
// and the particle leaves the step with the momentum the atoms have left it (Phase1). The
// step then takes the electronic loss, shares the energy, sets partners with enough energy
// in motion and writes the particle's new state (CollisionStep). Without partners the
// particle flies straight on (IncrementPosition). Both steps end a particle's life when its
// energy falls to the threshold or it leaves the target, and give it its final status.
//
// The particle worked on is always the first of the cascade list; particles that finish
// are moved to the end of the final list, recoils are appended to the cascade.

#include <cstdint>
#include <vector>

#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"
#include "core/vector.h"
#include "transport/damage_sink.h"
#include "transport/electronic_loss.h"
#include "transport/kinematics.h"
#include "transport/species.h"

namespace ruvak {

class EDT;
struct LayerSpec;

// What Phase1 derives from the simultaneous collisions of a step.
struct Phase1Result {
  int n = 0;           // partners kept; 0: no collision (the rest is then meaningless)
  double ratio = 0.0;  // particle's remaining energy fraction, from momentum conservation
  double share = 0.0;  // sum of the kept partners' energy fractions
  Vector direction;    // particle's new unit direction (zero when it kept no momentum)
  Vector advance;      // displacement of the particle to its last kept collision point
};

// What a collision step needs besides the target itself: the run's records and those of
// the current layer.
struct CollisionEnvironment {
  CollisionRecord& record;      // binary collisions and their tables
  const EDT& density;           // electron density of the current layer
  const LayerSpec& layer;       // the current layer: displacement energies of its basis
  DamageSink& damage;           // receives every energy transfer to a lattice atom
  ElectronicLoss& electronic;   // local and non-local electronic stopping
  const Rotation& orientation;  // target frame: its first row gives the depth of a point
};

class Target {
 public:
  // --- Partner lists of the current step ---
  List<Particle> Candidates;  // offered by the crystal's partner search
  // --- Parameters ---
  double InteractionRadius = 2.7155;            // Angstrom
  double GhiLimit = 0.1 + kTransportTolerance;  // Angstrom, least forward distance
  double ThresholdEnergy = 10.0;                // eV, a particle at or below stops
  double SD2 = 0.25;                            // Angstrom, simultaneity window
  double Temperature = 300.0;                   // K, for the damage model
  // --- Working records ---
  List<Particle> Partners;   // processed partners of the step, in Candidates order
  List<Vector> StruckSites;  // undisplaced absolute positions of the last step's atoms
  Particle Outgoing;         // the moving particle's state being built by the step
  Particle Incoming;         // the moving particle at the start of the step
  Vector HalfCell{0.5 * kSiliconLatticeParameter, 0.5 * kSiliconLatticeParameter,
                  0.5 * kSiliconLatticeParameter};
  Vector Cell{kSiliconLatticeParameter, kSiliconLatticeParameter, kSiliconLatticeParameter};
  Vector BeamDirection = UnitX;  // axis of the lateral statistics, set per simulation
  SpeciesTable species;          // atomic numbers and masses of the elements
  // --- Statistics of the transport ---
  long double NeighbourSum = 0.0L;     // partners of all collision steps ("NSimMean")
  int64_t SimultaneousCollisions = 0;  // offered partners dropped as just hit

  // Phase one of a collision step: Incoming holds the moving particle and Candidates the
  // offered partners. Drops the partners the last step has just hit, computes a binary
  // collision with each remaining one into Partners, keeps those within the simultaneity
  // window behind the first (the others get element 0) and sums their momenta.
  Phase1Result Phase1(CollisionRecord& record);

  // A collision step of the first particle of `cascade` with the partners in Candidates.
  // Returns the number of partners, or -1 when none was kept (the caller then makes a free
  // flight).
  int CollisionStep(List<Particle>& finalList, List<Particle>& cascade,
                    CollisionEnvironment& environment);
  // The electronic loss of the step in eV: the local loss of each partner and the
  // non-local loss along the path, for a particle left with energy e1 by the nuclear
  // collisions.
  double StepEnergyLoss(double e1, const Vector& advance, const Vector& direction,
                        const EDT& density, ElectronicLoss& electronic);
  // The same with the shared stopping: its part for each partner at its impact parameter,
  // and its part along the step's path of `length`.
  double SharedStepLoss(double length, ElectronicLoss& electronic) const;
  // Rescales the particle's, the partners' and the electrons' energy fractions to add up
  // to 1, sets Outgoing's energy and returns the factor that turns a partner's fraction
  // into its share of the incoming energy.
  double ShareEnergy(double ratio, double share, double loss);
  // Gives each partner its energy; those above the threshold plus their displacement
  // energy are set in motion and appended to `cascade`. Records every transfer as damage,
  // at the depth along `orientation`'s first row.
  void SetRecoils(double f, List<Particle>& cascade, const LayerSpec& layer, DamageSink& damage,
                  const Rotation& orientation);
  // Second half of a collision step: the particle's new position, direction and forward
  // distance; it goes on as the first of `cascade` or finishes in `finalList`.
  void Makecollision(List<Particle>& finalList, List<Particle>& cascade, const Vector& advance,
                     const Vector& direction);

  // One free flight of the first particle of `cascade` between the target's front and
  // back surface depths, measured along the first row of the target frame `orientation`.
  void IncrementPosition(List<Particle>& finalList, List<Particle>& cascade,
                         const Rotation& orientation, double front, double back, const EDT& density,
                         ElectronicLoss& electronic);
  // A flight of `length` Angstrom straight through the gas over the wafer, where there is
  // nothing to meet and nothing to lose energy to: the particle's position and clock move on
  // (not its path length, a path through matter); its lattice-relative position is the
  // caller's (it is about to enter a region).
  void GasFlight(Particle& P, double length) const;
  // The non-local electronic loss in eV of particle P flying `length` Angstrom from
  // `start` along unit `direction`.
  double FlightEnergyLoss(const Particle& P, const Vector& start, const Vector& direction,
                          double length, const EDT& density, ElectronicLoss& electronic);
  // Time of flight and lateral statistics of a step of `length` Angstrom at energy `energy`.
  void Clock(Particle& Q, double length, double energy) const;
  // Keeps a lattice-relative position within half a cell of the lattice origin, in the
  // cell of the layer the particle is in (UseCell).
  Vector Fold(const Vector& R) const;
  // The lattice constants of the current layer, with which Fold works from now on.
  void UseCell(const Vector& cell) {
    Cell = cell;
    HalfCell = cell / 2.0;
  }

 private:
  std::vector<Approach> approaches_;  // of the candidates of the step, in their order
};

// Run set-up of the transport record: the first layer's lattice constants (NullVector for
// silicon's), the keyword values (GhiLimit gets the transport tolerance added), the
// temperature, and the elements' atomic numbers and masses.
void SetUpTarget(Target& target, const Vector& latticeConstants, double interactionRadius,
                 double ghiLimit, double thresholdEnergy, double sd2, double temperature,
                 const List<Atom>& atoms);

}  // namespace ruvak
