#pragma once
// The run as a library call, for a binding that lives in a process of its own (a Python
// interpreter): the master of the program, in this process, with its workers started from
// the ruvak program, and one ion followed in this process with a step observer. Failures
// come back as Error (InputError from the reader); nothing here ends the process.

#include <cstdint>
#include <string>
#include <vector>

#include "config/input_check.h"
#include "core/atom.h"
#include "core/table_files.h"

namespace ruvak {

// A run of `inputFile` (a path, relative to the working directory) as the program runs it:
// the same reading, the same master and workers, the same files in the output directory.
struct LibraryRun {
  std::string inputFile;
  std::string workerProgram;  // the ruvak program the workers run (absolute path)
  TableFolders folders;       // the master's; the workers take theirs from TABLES3DDIR, EDTDIR
};

// Runs it; returns the program's exit status (0, or that of a run whose workers all
// ended). An interrupt (StopRequested) ends it as it ends the program's run: the ions
// collected so far are reported and written.
int RunAsLibrary(const LibraryRun& run);

// What `ruvak --check` finds in `inputFile`, without writing anything.
std::vector<InputFinding> CheckInputFile(const std::string& inputFile, const TableFolders& folders);

// One step of a followed ion: the moving particle as it starts the step and the number of
// lattice partners its search found.
struct IonStep {
  Vector position;      // Angstrom
  double energy = 0.0;  // eV
  int partners = 0;
};

struct FollowedPath {
  std::vector<IonStep> steps;  // the steps of the implanted ion
  Vector finalPosition;
  double finalEnergy = 0.0;
  int32_t status = 0;  // final status of the implanted ion
  std::string statusName;
};

// Follows one ion of the first simulation of `inputFile` in this process, as a worker
// follows it; with `seeded` the generator starts from seed1 and seed2 instead of the
// input's seeds.
FollowedPath FollowOneIon(const std::string& inputFile, const TableFolders& folders, bool seeded,
                          int seed1, int seed2);

}  // namespace ruvak
