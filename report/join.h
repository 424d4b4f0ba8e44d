#pragma once
// Joining of the dose pieces. A simulation whose dose is split runs as several consecutive
// pieces, each writing its own partial depth profile per implanted element; at the end of
// the run the pieces of every group are added into one final profile per element. An
// unsplit simulation is a group of one piece, so every simulation gets its final profile.

#include <iostream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/log.h"

namespace ruvak {

// What the joining needs to know of one simulation of the expanded list.
struct JoinPiece {
  int Projectiles[kMaxProjectiles] = {};  // elements implanted together; empty: ImplantedAtom
  int ImplantedAtom = 1;
  bool DoseSplitting = false;  // on in every piece of a split but the last
};

struct JoinRun {
  std::string OutputDir;
  std::string HstFile;                 // base name of the profile files ("HSTFile[")
  std::vector<JoinPiece> Simulations;  // the expanded simulation list, in order
  int SimulationsRun = 0;              // simulations that were run (the rest never started)
};

// Reads the partial profiles "<OutputDir>/.<HstFile>MM_AA" of every group of pieces and
// writes the joined profiles "<OutputDir>/<HstFile>GG_AA", reporting on `out`. A group
// with a piece that was never run, or whose partial profile is missing, empty or
// malformed, is reported on `err` and not written; the next group goes on. Status 406
// when the list ends inside a split.
void JoinSplitting(const JoinRun& run, std::ostream& out = LogOut(), std::ostream& err = LogErr());

// True when `fileName` is one of the depth profiles of profile name `hstFile`: the final
// "<hstFile>GG_AA", the partial ".<hstFile>MM_AA" and the intermediate ".<hstFile>_AA" and
// ".D_<hstFile>_AA" (numbers of digits only).
bool IsProfileOf(const std::string& fileName, const std::string& hstFile);

// Removes from `outputDir` every profile of `hstFile` and every result file left under a
// temporary name by a killed writer, so that a run joins and shows only its own profiles
// (also of simulations the input no longer has). Returns how many files were removed.
int RemoveEarlierProfiles(const std::string& outputDir, const std::string& hstFile);

struct Parameters;
// The joining of the run held by `parameters` (output directory, profile name and the
// expanded simulation list), of which the first `simulationsRun` simulations were run.
JoinRun JoinRunOf(const Parameters& parameters, int simulationsRun);

}  // namespace ruvak
