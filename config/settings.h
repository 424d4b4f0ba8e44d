#pragma once
// The settings of a process: every keyword destination with its default, the lists the
// input fills (layers, simulations, pair table) and the values of the simulation being
// run: what the input describes. The state of a run built from them belongs to the layer
// that runs the ions, which holds both in one record.

#include <cstdint>
#include <string>
#include <vector>

#include "config/input.h"
#include "config/simulation.h"
#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "core/table_files.h"
#include "core/vector.h"
#include "target/layer_spec.h"

namespace ruvak {

// Capacity of the plot format word ("png", "svg", "off"), terminating zero included.
inline constexpr int kPlotFormatSize = 8;

// Capacity of the model-name texts ("Stopping[", "Ionization["), terminating zero included.
inline constexpr int kModelNameSize = 80;

// Destinations of the run keywords, with their defaults. The run keywords set Settings
// directly; the last value in the file wins. SetDefaults restores exactly these values.
struct RunKeywords {
  // Beam, transport and geometry.
  int32_t EnergySpread = 0;           // 0 none, 1 uniform, 2 gaussian
  double EnergySigma = 0.0;           // eV
  double EnergyPercentage = 0.0;      // width as a percentage of ENERGY when not 0
  Vector POS;                         // entry point when Randomize is 0, Angstrom
  int32_t DivType = 1;                // divergence sampling
  double InteractionRadius = 2.7155;  // partner search radius, Angstrom
  double ThresholdEnergy = 10.0;      // a moving particle stops below this, eV
  double GhiLimit = 0.1;              // least forward distance of a collision, Angstrom
  double SimultaneousDistance = 0.5;  // Angstrom
  double SD2 = 0.25;                  // Angstrom
  int32_t Verbose = 0;
  int32_t Seed1 = 1234;
  int32_t Seed2 = 5678;
  int32_t Randomize = 1;                   // random entry point in the window WinB x WinA
  Vector ABC{1.0, 0.0, 0.0};               // surface direction of the target orientation
  Vector FLAT;                             // flat direction; derived from ABC when left at 0
  double Cut_Tha = 0.0;                    // degrees
  double Cut_Phi = 0.0;                    // degrees
  double WinA = kSiliconLatticeParameter;  // entry window along z, Angstrom
  double WinB = kSiliconLatticeParameter;  // entry window along y, Angstrom
  int32_t Therm = 1;                       // thermal vibrations of the lattice
  int32_t MaxIterationsPerImplant = 100000;
  double MaxDepth = 1e10;         // Angstrom
  int32_t LevelOfSimulation = 1;  // 1: only the implanted ions are followed

  // Statistics, output and damage.
  int32_t REThreshold = 100;
  int32_t REInterval = 100;
  int32_t REShow = 0;
  int32_t REType = 0;
  double pE = 0.0;
  double pX = 0.0;
  int32_t PearsonIV = 0;
  int32_t ShowHisto1D = 0;
  int32_t ShowDamage = 0;
  int32_t FullDoseOutput = 1;
  // Texts. A default with a blank after its last word is written as the reader meets a text
  // (the echo shows it so); registering the keyword stores it without that blank, as every
  // text is stored.
  char HSTFile[kTextSize] = "Histo1D. ";
  char GPInit[kTextSize] = "";
  char GPPlot[kTextSize] = "t \"This work\"";
  char GPInitDamage[kTextSize] = "";
  char GPPlotDamage[kTextSize] = "t \"This work\"";
  char Stopping[kModelNameSize] = "Our ";
  char Ionization[kModelNameSize] = "ZBL ";
  // Electronic stopping in the transport: both parts on or off, and a weight on each part.
  int32_t ElectronicStopping = 1;
  double LocalLossFactor = 1.0;
  double NonLocalLossFactor = 1.0;
  // 1: the random stopping shared between the path (the fraction NonLocalShare E^0.11) and
  // the collisions, in place of the electron-density model and Firsov's loss.
  int32_t ChannelStopping = 0;
  double NonLocalShare = kDefaultNonLocalShare;
  int32_t PAUSE = 0;
  double RecombinationFactor = 0.06;
  double KinchinPeaseConstant = 0.8;
  double AmorphizationDensity = 4.99e21;  // at/cm^3
  double CutOffEnergy = 0.15;
  double DisplacementEnergy = 15.0;  // eV
  char PreviousDamageFile[kTextSize] = "";
  double ImplantationArea = 100.0;  // Angstrom^2
  int32_t ASCII = 0;
  double DoseRate = 1e11;
  // Constants of the damage model's annealing, handed to the damage profile.
  double CteA = 1.0;
  double CteB = 1e-21;
  double CteC = 0.7;
  double CteD = 1e-30;
  double CteK = 0.0;
  double AnchoCajas = 0.0;  // bin width override of the damage profile, Angstrom

  // Machine-readable outputs beside the result files.
  double CsvBinWidth = 0.0;            // nm; 0: the CSV profiles use the program's 100 bins
  char Plot[kPlotFormatSize] = "off";  // "png" or "svg": plot files of each simulation

  // Ions a worker follows between two exchanges with the master; 1: every ion sees the
  // damage and splitting depths of every ion collected before it.
  int32_t IonBatch = 1;

  // Background doping of the substrate, at/cm^3, for the junction depth of the summary;
  // 0: none.
  double Background = 0.0;

  // A mask on the surface, the 2-D target: the layer (1-based) whose description is the
  // mask's material, its depth faces those of the layer; 0: no mask, the target is planar.
  int32_t MaskLayer = 0;
  double MaskWindow = 0.0;           // Angstrom; > 0: an opening of this width between two edges
  double LateralRange = 0.0;         // Angstrom the entry window reaches beyond the edge(s)
  double DepthBin2D = 0.0;           // Angstrom, bins of the 2-D profile; 0: kDefaultBin2D
  double LateralBin2D = 0.0;         // Angstrom; 0: kDefaultBin2D
  double LateralProfileDepth = 0.0;  // Angstrom; 0: the depth of the open area's peak
};

// How the input is read, from the command line; the workers are started with the same.
struct ReadingOptions {
  bool lenient = false;                // --lenient: the reading of earlier versions
  std::vector<std::string> overrides;  // --set KEYWORD=VALUE, in command-line order
  std::string outputDir;               // --output DIR; "" for "D" + the input's base name
};

struct Settings : RunKeywords {
  Settings() = default;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // --- Process role -------------------------------------------------------------------
  int Slave = 0;  // 1 in a process started by a master
  ReadingOptions Reading;
  std::string OutputDir;  // "D" + the input file's base name; every result file goes here
  // The master's echo of every parameter as read ("Parameters.out"); empty in a worker.
  std::string ParameterEcho;
  // Where the physics tables and electron densities are: set by the program's entry from
  // TABLES3DDIR and EDTDIR (or by the caller of the library) before the reading.
  TableFolders Folders;

  // --- What the input describes -------------------------------------------------------
  // The layer the layer keywords fill while the input is read; closing it appends a copy
  // to Layers.
  LayerSpec CurrentLayer;
  // The elements in input order (at most kMaxAtoms); an element number is a 1-based
  // position here. The thermal set-up writes their amplitudes.
  List<Atom> Atoms;
  List<LayerSpec> Layers;        // in input order, at most kMaxLayers
  List<Simulation> Simulations;  // after dose splitting
  PairTypeTable PairTypes;       // "SpecificPotential"

  // --- The simulation being run (copied from its Simulation at its set-up) -------------
  int32_t ImplantedAtom = 1;
  int32_t Projectiles[kMaxProjectiles] = {};
  int32_t ProjectileCount = 0;
  double ENERGY = 200.0;
  int32_t Miller = 0;
  Vector DIR{1.0, 0.0, 0.0};
  Vector Direction{1.0, 0.0, 0.0};  // beam direction derived from DIR or Tha, Phi
  double Tha = 0.0;
  double Phi = 0.0;
  double Divergence = 0.0;
  double Dose = 1e13;
  double Temperature = 300.0;
  int32_t NumberOfImplants = 10;
  int32_t RareEvent = 0;
  int32_t DoseSplitting = 0;
  double DoseDistribution[kMaxDosePieces] = {};
  double RS0[kMaxLayers] = {1.85, 1.85, 1.85, 1.85, 1.85};
};

// Writes the defaults of every run keyword and empties the pair table. Lists are left as
// they are.
void SetDefaults(Settings& p);

// Reads the input file named by argv[1] into p: the keyword table, the reading, default
// atoms, checks, flat direction, thermal amplitudes, dose splitting, the name of the output
// directory and (master only) the text of "Parameters.out". It only reads: the run makes
// the directory and writes the echo. Returns only on success; every failure throws.
void ReadInput(Settings& p, int argc, char** argv);

// Registers the keyword table in `input`: simulation keywords into `current`, run
// keywords into p, layer keywords into p.CurrentLayer, in the order of the echo.
void RegisterKeywords(Input& input, Settings& p, Simulation& current);

// Replaces every simulation with DoseSplitting on by its dose pieces (at most ten).
void SplitDoses(List<Simulation>& simulations);

// "D" + the part of `inputFile` after its last "/".
std::string OutputDirectoryName(const std::string& inputFile);

}  // namespace ruvak
