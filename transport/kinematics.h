#pragma once
// Binary collision kinematics: places the tabulated outcome of a two-body nuclear collision
// in space. The scattering tables give, for the element pair at the particle's energy and
// the collision's impact parameter, where the two asymptotes cross the incoming line, the
// recoil angle and the two final energies; this turns them into the collision point along
// the particle's straight path, the partner's shifted position, its momentum and energy.

#include <cmath>
#include <cstdint>

#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "core/vector.h"
#include "physics/table3d.h"
#include "transport/species.h"

namespace ruvak {

// The binary-collision work record of a process: the inputs of the last collision and the
// nuclear scattering tables.
struct CollisionRecord {
  double E = 0.0;           // eV, energy of the moving particle
  double xi = 0.0;          // Angstrom, distance along the path to the point of closest approach
  double p = 0.0;           // Angstrom, impact parameter
  Vector partnerPosition;   // lattice-relative position R of the partner
  Vector particlePosition;  // lattice-relative position R of the moving particle
  Vector direction;         // unit direction of the moving particle
  Vector delta;             // partner position - particle position
  int32_t element1 = 0;     // element of the moving particle
  int32_t element2 = 0;     // element of the partner
  double accumulatedEnergy = 0.0;  // energy accumulator of the last lookup (always 0)
  TBL tables;                      // nuclear scattering tables of every pair
  SpeciesTable species;            // masses for the momentum ratio
};

// v with every component smaller than the transport tolerance in magnitude set to 0: such
// components of a momentum are rounding noise of the tables.
// Written as a selection on |c| rather than two comparisons and a branch: which components
// are tiny follows no pattern a branch predictor could learn.
inline Vector DropTinyComponents(Vector v) {
  auto drop = [](double c) { return std::fabs(c) < kTransportTolerance ? 0.0 : c; };
  return Vector(drop(v.x), drop(v.y), drop(v.z));
}

// Run set-up of the record: the masses of `atoms` and the scattering tables of every pair
// (cached tables are loaded from `folders`, missing ones are generated on first use).
void PrepareCollisions(CollisionRecord& record, const List<Atom>& atoms,
                       const PairTypeTable& pairTypes, const TableFolders& folders);

// How moving particle Q approaches partner P: the distance along Q's path to the closest
// approach, the impact parameter, where their collision falls in the scattering tables, and
// the collision distance along the path that follows from these.
struct Approach {
  Vector delta;  // P's position less Q's
  double xi;     // Angstrom, to the closest approach (just ahead for a partner level or behind)
  double p;      // Angstrom, impact parameter
  TBL::Cell cell;
  double x;  // Angstrom, collision distance along Q's path
};
Approach Approaching(CollisionRecord& record, const Particle& Q, const Particle& P);

// The collision of moving particle Q with partner P, approached as `approach` says. P
// receives its energy as a fraction of Q's energy, its collision distance along Q's path
// (in Ghi), the impact parameter, its position shifted along the path, and in Dir its
// momentum relative to Q's incoming momentum (not a unit vector). Q receives its energy
// after the collision in eV and its position at the collision point.
void BinaryCollision(CollisionRecord& record, Particle& Q, Particle& P, const Approach& approach);

// The same from the start; xmin is lowered to the collision distance when that is smaller.
void BinaryCollision(CollisionRecord& record, Particle& Q, Particle& P, double& xmin);

}  // namespace ruvak
