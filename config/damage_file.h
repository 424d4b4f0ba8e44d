#pragma once
// The damage profile of an earlier run ("Amorph1D.dat"), which "PreviousDamageFile[" names
// as the profile a run starts from: a line "# min max width" (Angstrom), one line per bin
// (its depth in nm, its defect density in defects/A^3, its percentage of amorphization),
// and a footer line beginning with '#'. The run reads only the range and the densities.
//
// The name comes from the input, so what it names is checked before it is used: only a
// regular file is read (a device such as /dev/zero would be read without end, a FIFO would
// block the run), no more than such a profile can hold, and it must parse as one; an error
// names the file and the line.

#include <array>
#include <string>

#include "core/constants.h"

namespace ruvak {

// The most a damage profile file holds: its lines are short (three numbers), so this
// leaves room for any spacing a person may add.
inline constexpr long kLargestDamageFileBytes = 64 * 1024;

struct DamageFileProfile {
  float min = 0.0f;
  float max = 0.0f;
  float width = 0.0f;
  std::array<float, kDamageProfileBins> values{};
};

// What became of reading a damage profile file.
struct DamageFileRead {
  bool opened = false;  // the file could be opened
  std::string error;    // "" when the profile was read; else what is wrong, naming the file
                        // and, for its content, the line ("dam.dat, line 7: ...")
};

// Reads the profile in file `path` into `profile`.
DamageFileRead ReadDamageFile(const std::string& path, DamageFileProfile& profile);

}  // namespace ruvak
