#include "physics/inel_nonlocal.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>

#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"

namespace ruvak {
namespace {

static_assert(std::endian::native == std::endian::little,
              "cache files hold little-endian IEEE-754 doubles, written as they sit in memory");

constexpr size_t kTableEntries =
    static_cast<size_t>(kStoppingVelocityPoints) * static_cast<size_t>(kStoppingRadiusPoints);
constexpr size_t kTableBytes = sizeof(double) * kTableEntries;

// Row by row in r_s, each row along the velocity grid; both coordinates are accumulated
// from the grid start so that the cached values do not depend on how they are indexed.
void Generate(double* table, double z1, const StoppingSelection& selection) {
  double rs = kStoppingGridStart;
  for (int j = 0; j < kStoppingRadiusPoints; ++j, rs += kStoppingRadiusStep) {
    double v = kStoppingGridStart;
    double* row = table + static_cast<size_t>(j) * kStoppingVelocityPoints;
    for (int i = 0; i < kStoppingVelocityPoints; ++i, v += kStoppingVelocityStep) {
      row[i] = ModelStopping(v, z1, rs, selection);
    }
  }
}

}  // namespace

std::string STP::FileName(int z1, int stopping, int ionization, double rs0) {
  char name[96];
  // r_s0 is rounded to single precision, as the layer parameter was read.
  std::snprintf(name, sizeof name, "InelNonLocal%02d_%s_%s_%04.2f_v%d.dat", z1,
                StoppingModels[stopping].name, IonizationModels[ionization].name,
                static_cast<double>(static_cast<float>(rs0)), kNonLocalTableFormat);
  return name;
}

void STP::SetUp(Slot& slot, int element, double z1, const StoppingSelection& selection) {
  Table rows(AllocateTableMemory(kTableEntries));
  Table table(AllocateTableMemory(kTableEntries));
  if (!rows || !table) FailRaw(kStatusNoMemory, "#Error: STP::Stopping, No memory\n");
  const std::string path =
      folder_ + FileName(element, selection.stopping, selection.ionization, selection.rs0);
  if (ReadCacheTable(path, rows.get(), kTableEntries) == CacheRead::kRead) {
    LogErrorf("# Reading %s\n", path.c_str());
  } else {
    LogErrorf("# Generating non-local inelastic stopping table Z = %d", element);
    Generate(rows.get(), z1, selection);
    LogErrorf("\n");
    const bool written = WriteCacheFile(path, [&](std::FILE* file) {
      return std::fwrite(rows.get(), 1, kTableBytes, file) == kTableBytes;
    });
    if (!written)
      FailRaw(kStatusCannotWrite, "# Error, STP::Stopping, Can't write in " + path + "\n");
  }
  slot.rows = std::move(rows);
  slot.table = std::move(table);
  slot.filled = 0;
}

void STP::Fill(Slot& slot, int velocities) {
  // Whole blocks of velocities at a time: a slowing particle then comes back here seldom.
  constexpr int kBlock = 64;
  const int end = std::min(kStoppingVelocityPoints, (velocities + kBlock - 1) / kBlock * kBlock);
  for (int j = 0; j < kStoppingRadiusPoints; ++j) {
    const double* row = slot.rows.get() + static_cast<size_t>(j) * kStoppingVelocityPoints;
    for (int i = slot.filled; i < end; ++i) slot.table[Offset(i, j)] = row[i];
  }
  slot.filled = std::max(slot.filled, end);
  // Once every velocity is in place the file's layout is no longer needed.
  if (slot.filled == kStoppingVelocityPoints) slot.rows.reset();
}

void STP::Prepare(double z1, int layer, const StoppingSelection& selection) {
  const int element = static_cast<int>(z1);
  // Without a slot Stopping evaluates the model directly and there is nothing to cache.
  if (!HasSlot(element, layer)) return;
  Slot& slot = slots_[element][layer];
  if (slot.table == nullptr) SetUp(slot, element, z1, selection);
}

void STP::Release() {
  for (auto& element : slots_) {
    for (Slot& slot : element) slot = Slot{};
  }
}

}  // namespace ruvak
