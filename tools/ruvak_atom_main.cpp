// ruvak-atom: computes the radial electron densities of free neutral atoms that the
// electron density tables are built from, and writes them as "N%02i.den" files.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/table_files.h"
#include "target/edt1d.h"
#include "tools/atom_lda.h"

namespace ruvak {
namespace {

// The self-consistent field did not settle: a fault of the solver, not of the input.
constexpr int kStatusNotConverged = 1;

constexpr const char* kUsage =
    "Usage: ruvak-atom [-d directory] Z [Z ...]\n"
    "  Computes the ground-state electron density of the neutral free atom of each atomic\n"
    "  number Z (1 to 92; a range such as 1-92 is accepted) by a self-consistent,\n"
    "  spherically averaged, non-relativistic Kohn-Sham calculation in the local-density\n"
    "  approximation, and writes it as N<Z>.den (N14.den for silicon): pairs of radius\n"
    "  (Angstrom) and electron density (electrons per cubic Angstrom).\n"
    "  The files go into the directory given by -d, else the one named by the environment\n"
    "  variable EDTDIR (taken as a prefix, so it ends with '/'), else ./Tables/.\n";

[[noreturn]] void UsageError(const std::string& text) {
  std::fputs(kUsage, stderr);
  Fail(kStatusMalformedInput, "ruvak-atom", text);
}

// Parses "Z" or "Z1-Z2" into `numbers`; false when it is neither.
bool ParseAtomicNumbers(const std::string& word, std::vector<int>& numbers) {
  int first = 0, last = 0, used = 0;
  const int length = static_cast<int>(word.size());
  const bool range =
      std::sscanf(word.c_str(), "%d-%d%n", &first, &last, &used) == 2 && used == length;
  if (!range) {
    used = 0;
    if (std::sscanf(word.c_str(), "%d%n", &first, &used) != 1 || used != length) return false;
    last = first;
  }
  if (first < 1 || last > kMaxAtomZ || first > last) return false;
  for (int z = first; z <= last; ++z) numbers.push_back(z);
  return true;
}

void GenerateAtom(int z, const std::string& directory) {
  const std::time_t start = std::time(nullptr);
  const AtomResult atom = SolveAtom(z, DefaultAtomOptions());
  if (!atom.converged) {
    Fail(kStatusNotConverged, "ruvak-atom",
         std::string("no self-consistent density for ") + ElementSymbol(z) +
             " (Z = " + std::to_string(z) + ")");
  }
  const std::string path = directory + RadialTableName(z);
  const std::vector<DensityPair> pairs = RadialDensityTable(atom);
  if (!WriteRadialDensity(path, pairs)) {
    Fail(kStatusCannotWrite, "ruvak-atom", "cannot write " + path);
  }
  std::printf("# %-2s Z = %2d  E = %.6f hartree  %3d iterations  %4zu pairs  %.0f s  (%s)\n",
              ElementSymbol(z), z, atom.energies.total, atom.iterations, pairs.size(),
              std::difftime(std::time(nullptr), start), path.c_str());
  std::fflush(stdout);
}

int Run(int argc, char** argv) {
  std::string directory = TableFolder(std::getenv("EDTDIR"));
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return kStatusOk;
    }
    if (word == "-d") {
      if (i + 1 == argc) UsageError("-d needs a directory");
      directory = argv[++i];
      if (directory.empty()) UsageError("-d needs a directory");
      if (directory.back() != '/') directory += '/';
    } else if (!ParseAtomicNumbers(word, numbers)) {
      UsageError("not an atomic number from 1 to 92: " + word);
    }
  }
  if (numbers.empty()) UsageError("no atomic number given");
  for (int z : numbers) GenerateAtom(z, directory);
  return kStatusOk;
}

}  // namespace
}  // namespace ruvak

int main(int argc, char** argv) {
  try {
    return ruvak::Run(argc, argv);
  } catch (const ruvak::Error& error) {
    return ruvak::ReportError(error);
  }
}
