#pragma once
// Non-local electronic energy loss along a straight flight path: the path is sampled at
// evenly spaced points, the local electron density of each point gives the one-electron
// radius r_s, and the stopping power of the electron gas at the particle's velocity there
// is summed over the path.

#include <memory>
#include <string>
#include <vector>

#include "core/atom.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/function_ref.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "core/vector.h"
#include "physics/inel_nonlocal.h"
#include "physics/screening_table.h"
#include "physics/stopping_models.h"
#include "target/edt3d.h"

namespace ruvak {

// The screening tables of the (moving atom, partner) pairs the loss integration meets,
// each filled on first use with the pair's own screening type ("SpecificPotential"); a type
// read from a file is looked for in `folder` (TableFolders::screening).
class PairScreenings {
 public:
  PairScreenings(const PairTypeTable& types, std::string folder);

  // The farthest distance (Angstrom) from a path at which a site's repulsion enters the
  // loss, over every ordered pair of the elements of `atoms` (moving atom, partner).
  double LongestReach(const List<Atom>& atoms);

  // The table of the ordered pair (z1, z2); atomic numbers 1..102.
  const SSF& Pair(int z1, int z2) {
    RUVAK_ASSERT(z1 >= 0 && z1 < kSlots && z2 >= 0 && z2 < kSlots);
    const std::unique_ptr<SSF>& table = tables_[z1 * kSlots + z2];
    return table ? *table : Make(z1, z2);
  }

 private:
  static constexpr int kSlots = kInelMaxAtomicNumber + 1;  // every Z the input accepts
  const SSF& Make(int z1, int z2);

  const PairTypeTable* types_;
  std::string folder_;
  std::vector<std::unique_ptr<SSF>> tables_;
};

// What the loss integration reads besides the density table.
struct PathLossContext {
  const std::vector<Vector>& nearSites;  // absolute positions of the sites near the particle
  PairScreenings& screenings;
  STP& stopping;                       // non-local stopping tables of the process
  int layer;                           // index of the layer the particle is in
  const StoppingSelection& selection;  // stopping and ionization models, r_s0
  // When set, the live index of the current layer, read at every call instead of `layer`
  // (a context built once at set-up then follows the particle from layer to layer).
  const int* currentLayer = nullptr;

  int Layer() const { return currentLayer != nullptr ? *currentLayer : layer; }
};

// Electronic energy loss (eV) of an atom of atomic number z1 and mass m1 (amu) moving a
// distance `length` (Angstrom) from `start` along the unit vector `direction`, with kinetic
// energy e0 (eV) at the start and e1 after the nuclear part of the step. z2 is the atomic
// number of the first collision partner, or 0 in a free flight; with a partner, the
// repulsive potential of the nearby sites lowers the kinetic energy at each point.
double PathLoss(const EDT& table, int z1, double m1, const Vector& start, const Vector& direction,
                double e0, double e1, double length, int z2, const PathLossContext& context);

// The same, running `meanwhile` (once) while the density cells of the path's points come
// from memory: work that does not touch the path then hides the wait for them.
double PathLoss(const EDT& table, int z1, double m1, const Vector& start, const Vector& direction,
                double e0, double e1, double length, int z2, const PathLossContext& context,
                FunctionRef<void()> meanwhile);

// The loss PathLoss stands for: the stopping power summed over kPathLossSubsteps evenly
// spaced points of the path, the first at `start`, each point seeing the energy the
// particle has there. PathLoss takes the same integral with fewer, better-placed points.
double PathLossEvenlySampled(const EDT& table, int z1, double m1, const Vector& start,
                             const Vector& direction, double e0, double e1, double length, int z2,
                             const PathLossContext& context);

// Longest panel (Angstrom) of the Gauss rule of PathLoss, about ten steps of the density
// grid: r_s varies smoothly over it away from the atoms' cores.
inline constexpr double kPathLossPanel = 0.5;

}  // namespace ruvak
