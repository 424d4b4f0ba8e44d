#pragma once
// What a run records of each simulation for its summary file and for the CSV and plot
// outputs: the beam, the workers and their seeds, and per implanted element the ion
// outcomes, the range moments with their errors, the Pearson IV fit and the depth
// profile. The master keeps it; nothing here changes a fixed result file.

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "report/csv_profiles.h"
#include "report/dual_pearson.h"
#include "report/process_figures.h"
#include "report/profile_moments.h"
#include "simulation/run_counters.h"

namespace ruvak {

struct ElementResult {
  int atom = 0;  // element number in the atom list
  std::string symbol;
  int Z = 0;
  double mass = 0.0;             // amu
  int atomsPerMolecule = 1;      // 2 for the fluorine of BF2: one entry, one profile of both
  double realIons = 0.0;         // sum of the weights
  long virtualIons = 0;          // trajectory ends
  IonOutcomes outcomes;          // weights by how the ions ended
  RangeMoments range;            // Angstrom
  Estimate lateralStraggle;      // Angstrom
  ProfilePeak peak;              // of `profile`
  double junctionDepthNm = 0.0;  // NaN without a background or a crossing
  double retainedDose = 0.0;     // at/cm^2
  DualPearson dualPearson;
  bool pearsonRequested = false;
  BinnedMoments binned;  // Angstrom
  PearsonIVFit pearson;
  ProfileTable profile;
  std::string profileFile;  // name in the output directory
  // A target with a mask: the 2-D profile, its lateral cut and the spread under the edge.
  bool maskEdge = false;
  std::string profile2dFile;
  std::string lateralFile;
  double lateralProfileDepthNm = 0.0;
  double lateralSpreadNm = 0.0;  // NaN when the cut never falls to 1e-2 of the open area
};

struct SimulationResult {
  int number = 0;            // in the expanded list, from 1
  double energy = 0.0;       // eV
  double tilt = 0.0;         // degrees
  double rotation = 0.0;     // degrees
  double dose = 0.0;         // at/cm^2
  double temperature = 0.0;  // K
  int implants = 0;          // "NumberOfImplants"
  long trajectories = 0;     // trajectories collected
  bool interrupted = false;  // ended by an interrupt (SIGINT, SIGTERM) before all implants
  double weightPerTrajectory = 0.0;
  int rareEvent = 0;
  bool doseSplitting = false;
  int workers = 0;  // 0: the ions were followed by the process that reports them
  std::vector<std::pair<int32_t, int32_t>> workerSeeds;
  double survivingCrystal = 0.0;    // surviving fraction of the defects, undamaged region
  double survivingAmorphous = 0.0;  // and at the amorphization density
  double peakAmorphization = 0.0;   // percent, the damage profile's largest bin
  std::string damageFile;
  std::vector<double> layerBoundariesNm;  // depths of the faces between layers
  // The substrate (the last layer) for the implant table: its element symbols, its kind
  // ("crystalline", "polycrystalline", "amorphous") and the thickness of the layers above.
  std::string substrate;
  std::string substrateType;
  double screenThicknessNm = 0.0;
  // The mask of a 2-D target, nm: its top (negative; the wafer surface is at 0), the edge at
  // lateral 0 and, with a window, the opening's width (0 without); the lateral range shown.
  bool mask = false;
  double maskTopNm = 0.0;
  double maskWindowNm = 0.0;
  double lateralRangeNm = 0.0;
  std::vector<ElementResult> elements;
};

struct RunSummary {
  std::string inputFile;              // as given on the command line
  std::string inputSha256;            // of its contents when the run started
  std::vector<std::string> settings;  // --set KEYWORD=VALUE, over the file's values
  std::time_t start = 0;
  // The simulation being collected: its workers and the seeds each was given.
  int workers = 0;
  std::vector<std::pair<int32_t, int32_t>> workerSeeds;
  bool interrupted = false;  // an interrupt ended its collection
  std::vector<SimulationResult> simulations;
};

struct Parameters;

// Records simulation n (from 1) of p in `summary` after its last ion and writes its CSV
// profiles, its damage profile and the implant table (status 301 when one cannot be
// written). The histograms must be recomputed.
void RecordSimulation(Parameters& p, RunSummary& summary, int n);

// The joined CSV profile of every group of dose pieces whose pieces were all recorded in
// `summary`, "profile_joined_GG_AA.csv" (status 301 when one cannot be written).
void WriteJoinedProfileCsv(const Parameters& p, const RunSummary& summary);

}  // namespace ruvak
