#include "target/edt1d.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/constants.h"
#include "core/data_files.h"
#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"

namespace ruvak {

namespace {

// How to obtain a missing radial table: the atom program writes it into the same
// directory the reader looks in.
std::string HowToGenerate(const std::string& name) {
  int z = 0;
  char tail = 0;
  const bool numbered = std::sscanf(name.c_str(), "N%d.de%c", &z, &tail) == 2 && tail == 'n';
  const std::string example = numbered ? "ruvak-atom " + std::to_string(z) : "ruvak-atom Z";
  return "# Generate it with \"" + example +
         "\" (ruvak-atom Z [Z...] writes the radial tables N<Z>.den into EDTDIR, or into "
         "./Tables/ when EDTDIR is unset)\n";
}

// The radial densities that come with the program have checksum files beside them, as the
// caches do: a file cut short, with a block of zeros or a flipped byte would otherwise be
// read up to its damage and build a different density table without a word. Unlike a
// cache it cannot simply be made again here (that takes ruvak-atom), so damage is an error.
// A file without a checksum file (one of an earlier version, or made elsewhere) is read as
// it is, with a warning.
void CheckRadialSum(const std::string& path) {
  std::string why;
  switch (MatchChecksumFile(path, why)) {
    case SumMatch::kMatches:
      return;
    case SumMatch::kNoSum:
      LogErrorf("# Radial density %s has no checksum file (%s): read as it is\n", path.c_str(),
                ChecksumFileOf(path).c_str());
      return;
    case SumMatch::kDiffers:
      Fail(kStatusCannotRead, "EDT1D::ReadTable",
           "Damaged radial density " + path + " (" + why +
               "): restore it, or make it again with ruvak-atom");
  }
}

}  // namespace

std::string RadialTableName(int z) {
  char name[32];
  std::snprintf(name, sizeof name, "N%02i.den", z);
  return name;
}

void EDT1D::Clear() {
  r_.assign(1, 0.0);
  lnRho_.assign(1, 0.0);
  n_ = 1;
  hints_.clear();
  hintScale_ = 0.0;
}

void EDT1D::ReadTable(const std::string& folder, const std::string& name) {
  // The radial densities come with the program: when the table directory lacks one, the
  // program's own copy serves.
  const std::string path = FindDataFile(folder, name);
  std::ifstream in(path);
  if (!in) {
    FailRaw(kStatusCannotRead, "\n# Error: EDT1D::ReadTable, File (1D) not found: " + path + "\n" +
                                   HowToGenerate(name));
  }
  CheckRadialSum(path);
  r_.clear();
  lnRho_.clear();
  double r = 0.0;
  double rho = 0.0;
  // Reading ends at the first pair that cannot be a density sample. A radius that does not
  // increase would give an interval of zero or negative width to the interpolation, so it
  // ends the table too.
  while (static_cast<int>(r_.size()) < kRadialMaxPairs && in >> r >> rho) {
    if (r < 0.0 || rho <= 0.0) break;
    if (!r_.empty() && r <= r_.back()) break;
    r_.push_back(r);
    lnRho_.push_back(std::log(rho));
  }
  if (static_cast<int>(r_.size()) < kRadialMinPairs) {
    Fail(kStatusCannotRead, "EDT1D::ReadTable",
         "File (1D) holds fewer than three valid (radius, density) pairs: " + path);
  }
  n_ = static_cast<int>(r_.size()) - 1;
  BuildHints();
  LogErrorf("(%s) ND = %d\n", path.c_str(), n_);
}

int EDT1D::Bracket(double s) const {
  int lo = 1;
  int hi = n_;
  while (hi - lo != 1) {
    const int mid = (lo + hi) / 2;
    if (r_[mid] <= s) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

void EDT1D::BuildHints() {
  hints_.resize(kRadialHintCells);
  hintScale_ = kRadialHintCells / r_[n_];
  for (int c = 0; c < kRadialHintCells; ++c) hints_[c] = Bracket(c / hintScale_);
}

}  // namespace ruvak
