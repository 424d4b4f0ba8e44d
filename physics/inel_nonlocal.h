#pragma once
// Non-local electronic stopping: the smooth friction of the electron gas on a moving atom,
// as a function of its velocity and the local one-electron radius r_s. The selected
// stopping model is tabulated once per moving element and layer on a velocity x r_s grid,
// cached on disk, and interpolated bilinearly; outside the grid the model is evaluated
// directly.

#include <memory>
#include <string>

#include "core/constants.h"
#include "core/table_files.h"
#include "physics/stopping_models.h"

namespace ruvak {

// The layout of the cached non-local tables and the formulas behind them: raised when either
// changes, so that caches of the old kind are built anew instead of being read.
inline constexpr int kNonLocalTableFormat = 1;

class STP {
 public:
  // The grid's steps as reciprocals (500 and 50, exact): a lookup's index and fraction come
  // from a product, not a division, on the chain from one path point to the next.
  static constexpr double kPerVelocityStep = 1.0 / kStoppingVelocityStep;
  static constexpr double kPerRadiusStep = 1.0 / kStoppingRadiusStep;

  // Stopping power in eV/Angstrom of an atom of atomic number z1 (its integer part picks
  // the table) moving at velocity v (atomic units) through electron gas of radius rs (Bohr)
  // in layer `layer` (0-based), with the models and r_s0 of `selection`. The first call
  // for an (element, layer) reads its table from the cache or builds it with `selection`;
  // the table then serves that slot until Release.
  double Stopping(double v, double z1, double rs, int layer, const StoppingSelection& selection) {
    const double u = v * kPerVelocityStep;
    const double w = rs * kPerRadiusStep;
    const int element = static_cast<int>(z1);
    const bool in_grid =
        u >= 0.0 && u < kStoppingVelocityPoints - 1 && w >= 0.0 && w < kStoppingRadiusPoints - 1;
    if (!HasSlot(element, layer)) return ModelStopping(v, z1, rs, selection);
    Slot& slot = slots_[element][layer];
    if (slot.table == nullptr) SetUp(slot, element, z1, selection);
    if (!in_grid) return ModelStopping(v, z1, rs, selection);
    // Entry (j, i) sits at v = 0.001 + 0.002 i, r_s = 0.001 + 0.02 j but is read as if
    // it sat at 0.002 i, 0.02 j.
    const int i = static_cast<int>(u);
    const int j = static_cast<int>(w);
    if (i + 1 >= slot.filled) Fill(slot, i + 2);
    const double* table = slot.table.get();
    const double fv = u - i;
    const double fr = w - j;
    const double* column = table + Offset(i, j);
    const double* next = column + kStoppingRadiusPoints;  // velocity i + 1
    const double low = column[0] + (next[0] - column[0]) * fv;
    const double high = column[1] + (next[1] - column[1]) * fv;
    return low + (high - low) * fr;
  }

  // Starts loading the table cell that Stopping(v, z1, rs, layer, ...) reads, when its
  // table is loaded: a path's lookups then wait for memory together, not one by one.
  void Prefetch(double v, double z1, double rs, int layer) const {
    const double u = v * kPerVelocityStep;
    const double w = rs * kPerRadiusStep;
    const int element = static_cast<int>(z1);
    if (!(u >= 0.0 && u < kStoppingVelocityPoints - 1 && w >= 0.0 &&
          w < kStoppingRadiusPoints - 1)) {
      return;
    }
    if (!HasSlot(element, layer)) return;
    const Slot& slot = slots_[element][layer];
    const int i = static_cast<int>(u);
    if (i + 1 >= slot.filled) return;  // not in memory yet (nor in the cache)
    const double* column = slot.table.get() + Offset(i, static_cast<int>(w));
    __builtin_prefetch(column);
    __builtin_prefetch(column + 1);
    __builtin_prefetch(column + kStoppingRadiusPoints);
    __builtin_prefetch(column + kStoppingRadiusPoints + 1);
  }

  // Reads the table of (element z1, layer) from its cache, or builds and caches it, as the
  // first Stopping call for the slot would; afterwards the slot serves Stopping without
  // reading again. For a process that only makes sure the caches exist.
  void Prepare(double z1, int layer, const StoppingSelection& selection);

  // Frees every table; the next call for a slot reads or builds it again.
  void Release();

  // Name of the cache file of a table: "InelNonLocal14_Our_ZBL_1.85_v1.dat" for silicon
  // with the stopping model "Our", the ionization model "ZBL" and r_s0 = 1.85, in the table
  // layout kNonLocalTableFormat. The models are named, not numbered: a model added to the
  // lists, or one whose formula changes with a new format, cannot be read from the cache of
  // another. `stopping` and `ionization` are the models' places in their lists.
  static std::string FileName(int z1, int stopping, int ionization, double rs0);
  // Where the cache files are (TableFolders::tables); set before the first table is used.
  void SetFolder(const std::string& folder) { folder_ = folder; }

 private:
  using Table = std::unique_ptr<double[], FreeTableMemory>;

  // In memory the entries of one velocity lie together, ordered by r_s: the points of one
  // path share the particle's velocity and differ in r_s, and consecutive paths have
  // nearly the same velocity, so a path reads a few neighbouring cache lines. The cache
  // file holds the rows of one r_s, as read into `rows`; the velocities are brought into
  // `table` as the particles first reach them. A run seldom needs more than the slowest
  // few percent of the grid's 2750 velocities, and rearranging all of them cost every
  // process some milliseconds at start-up.
  struct Slot {
    Table rows;   // the cache file's layout: r_s by r_s, each along the velocity grid,
                  // freed once every velocity is in `table`
    Table table;  // velocity by velocity, ordered by r_s; velocities below `filled` set
    int filled = 0;
  };
  // The atoms and layers that have a table slot; any other takes the model directly.
  static bool HasSlot(int element, int layer) {
    return element >= 0 && element < kStoppingElementSlots && layer >= 0 && layer < kMaxLayers;
  }
  static long Offset(int i, int j) { return static_cast<long>(i) * kStoppingRadiusPoints + j; }

  // Reads or generates the table of a slot; cold path.
  void SetUp(Slot& slot, int element, double z1, const StoppingSelection& selection);
  // Brings velocities up to (not including) `velocities` into the slot's table; cold path.
  static void Fill(Slot& slot, int velocities);

  Slot slots_[kStoppingElementSlots][kMaxLayers];
  std::string folder_ = kDefaultTableFolder;
};

}  // namespace ruvak
