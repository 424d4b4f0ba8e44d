#pragma once
// Damage accumulation: every energy transfer to a lattice atom becomes Kinchin-Pease
// defects, of which a temperature- and dose-rate-dependent fraction survives
// recombination; the survivors build a depth profile of defect density that saturates at
// the amorphization density. The profile acts back on the transport: where it approaches
// the amorphization density the crystal around a particle is seen as amorphous.
//
// Several processes share one profile through an affine exchange. Every deposit changes
// its bin as x -> x * (1 - q / N_a) + q (q the surviving defect density of the deposit,
// N_a the amorphization density); a worker composes its deposits bin by bin into a
// `factor` and an `increment` histogram, and the process that owns the profile applies
// accumulated = accumulated * factor + increment. The composition is exact as long as the
// surviving fraction does not depend on the bin's own damage (CteC = 0) and no bin
// saturates.

#include <cstdio>
#include <string>

#include "simulation/varhst.h"
#include "transport/damage_sink.h"

namespace ruvak {

// The transport deposits into the profile as its damage sink (AddDamage).
struct DamageProfile final : DamageSink {
  double saturationRate = 0.0;      // KP rate / AmorphizationDensity
  double kpRate = 0.0;              // kappa * RecombinationFactor / (2 Ed A)
  VarHist accumulated;              // defects per cubic Angstrom
  VarHist factor;                   // exchange: multiplicative part, 1 when nothing happened
  VarHist increment;                // exchange: additive part, 0 when nothing happened
  double ImplantationArea = 100.0;  // square Angstrom
  double CutOffEnergy = 0.15;
  double DisplacementEnergy = 15.0;       // eV
  double RecombinationFactor = 0.06;      // overwritten by each deposit
  double KinchinPeaseConstant = 0.8;      // kappa
  double AmorphizationDensity = 4.99e-3;  // per cubic Angstrom
  int LevelOfSimulation = 1;
  int eventCount = 0;
  double DoseRate = 1e11;
  double CteA = 1.0, CteB = 1e-21, CteC = 0.7, CteD = 1e-30, CteK = 0.0;
  double AnchoCajas = 0.0;  // bin-width override, Angstrom
  double WEffective = 0.0;
  double crossSection = 0.0;
  double kpTotal = 0.0;         // Kinchin-Pease defects since the last reset
  double survivingTotal = 0.0;  // surviving defects since the last reset
  // Where "Amorph1D.dat" goes, and whether this process writes it every 10000 deposits
  // (worker processes write no result files).
  std::string outputDir = ".";
  bool periodicWrites = true;

  DamageProfile();
  void Deposit(double depth, double energy, char kind, double weight, double temperature) override;
};

struct DamageSettings {
  double ImplantationArea;
  int LevelOfSimulation;
  double RecombinationFactor;
  double KinchinPeaseConstant;
  double AmorphizationDensity;  // per cubic Angstrom
  double CutOffEnergy;
  double DisplacementEnergy;
  int simulationIndex;             // simulations run before this one, minus one
  std::string previousDamageFile;  // empty when none is named
  double DoseRate;
  double WEffective;
  bool undamaged;  // the simulation starts from an undamaged target
};

// Sets the profile up for one simulation; reads a previous damage file when one is named.
void InitDamage(DamageProfile& profile, const DamageSettings& settings);

// Fraction of Kinchin-Pease defects that survive recombination at amorphous fraction
// `amorphous` and temperature `temperature` (K), capped at 1. At or below 0 K the exponent
// grows without bound, so the cap applies.
double SurvivingFraction(const DamageProfile& profile, double amorphous, double temperature);

// One energy transfer to a lattice atom at `depth` (Angstrom): kind 'B' when the atom was
// displaced, 'I' when it stayed.
void AddDamage(DamageProfile& profile, double depth, double energy, char kind, double weight,
               double temperature);

// The amorphization test of one step: true when the crystal at `depth` is to be seen as
// amorphous for draw `u` (the caller also checks the impact-parameter condition).
bool AmorphousAt(DamageProfile& profile, double depth, double u);

// Applies a worker's exchange histograms to the accumulated profile and resets them.
void MergeExchange(DamageProfile& profile, VarHist factor, VarHist increment);
// Resets the exchange histograms to the identity map, keeping their range.
void ResetExchange(DamageProfile& profile);

// Writes "<outputDir>/Amorph1D.dat".
void WriteAmorph(const DamageProfile& profile);

// gnuplot commands of the damage plot and of its PostScript copy.
void PlotDamage(std::FILE* pipe, const std::string& outputDir, const std::string& init,
                const std::string& options);
void ExportPlot(std::FILE* pipe, const std::string& outputDir, const std::string& name);

}  // namespace ruvak
