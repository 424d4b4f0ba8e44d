#include "simulation/damage.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "config/damage_file.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/log.h"
#include "core/result_file.h"

namespace ruvak {

DamageProfile::DamageProfile() {
  factor.Fill(1.0f);
  increment.Fill(0.0f);
}

void DamageProfile::Deposit(double depth, double energy, char kind, double weight,
                            double temperature) {
  AddDamage(*this, depth, energy, kind, weight, temperature);
}

namespace {

void ReadPreviousDamage(DamageProfile& profile, const std::string& name) {
  DamageFileProfile read;
  const DamageFileRead outcome = ReadDamageFile(name, read);
  if (!outcome.opened) FailRaw(kStatusCannotRead, "# I can't open (" + name + ")\n");
  if (!outcome.error.empty())
    Fail(kStatusCannotRead, "InitDamage", "PreviousDamageFile " + outcome.error);
  LogOut() << "# Reading (" << name << ")\n";
  VarHist& histogram = profile.accumulated;
  histogram.min = read.min;
  histogram.max = read.max;
  histogram.width = read.width;
  std::copy(read.values.begin(), read.values.end(), histogram.values);
  for (VarHist* exchange : {&profile.factor, &profile.increment}) {
    exchange->min = histogram.min;
    exchange->max = histogram.max;
    exchange->width = histogram.width;
  }
}

// Grows the profile (and its exchange histograms) until bin `bin` exists; returns the bin
// of `depth` in the grown range.
int GrowToHold(DamageProfile& profile, double depth, int bin) {
  if (bin < kVarHistBins) return bin;
  // Two bins of room past the depth; a depth beyond int range is brought near the end.
  const float new_max = bin < kBinBeyondRange
                            ? profile.accumulated.width * static_cast<float>(bin + 2)
                            : static_cast<float>(depth) * (kVarHistBins + 2) / kVarHistBins;
  Extend(profile.accumulated, 0.0f, new_max);
  Extend(profile.factor, 0.0f, new_max, 1.0f);
  Extend(profile.increment, 0.0f, new_max, 0.0f);
  // In single precision the depth can still round onto the upper edge of the grown range.
  return std::min(BinOf(profile.accumulated, depth), kVarHistBins - 1);
}

// Energy that counts for defect production.
double DepositedEnergy(const DamageProfile& profile, double energy, char kind, double weight,
                       double bin_volume) {
  if (profile.LevelOfSimulation == 1) return std::min(energy, profile.CutOffEnergy * bin_volume);
  if (kind == 'B') return weight * profile.DisplacementEnergy;
  return energy;
}

}  // namespace

void InitDamage(DamageProfile& profile, const DamageSettings& settings) {
  if (profile.AnchoCajas > 0.0) {
    profile.accumulated.min = 0.0f;
    profile.accumulated.max = static_cast<float>(kVarHistBins * profile.AnchoCajas);
    profile.accumulated.width = profile.accumulated.max / kVarHistBins;
    RUVAK_ASSERT(profile.accumulated.width > 0);
  }
  profile.ImplantationArea = settings.ImplantationArea;
  profile.LevelOfSimulation = settings.LevelOfSimulation;
  profile.RecombinationFactor = settings.RecombinationFactor;
  profile.KinchinPeaseConstant = settings.KinchinPeaseConstant;
  profile.AmorphizationDensity = settings.AmorphizationDensity;
  profile.CutOffEnergy = settings.CutOffEnergy;
  profile.DisplacementEnergy = settings.DisplacementEnergy;
  profile.DoseRate = settings.DoseRate;
  profile.WEffective = settings.WEffective;
  profile.kpRate = (profile.KinchinPeaseConstant / (2.0 * profile.DisplacementEnergy)) *
                   profile.RecombinationFactor / profile.ImplantationArea;
  profile.saturationRate = profile.kpRate / profile.AmorphizationDensity;
  if (settings.simulationIndex == 0 || settings.undamaged) ResetExchange(profile);
  if (settings.undamaged) profile.accumulated.Fill(0.0f);
  if (!settings.previousDamageFile.empty())
    ReadPreviousDamage(profile, settings.previousDamageFile);
}

double SurvivingFraction(const DamageProfile& profile, double amorphous, double temperature) {
  if (!(temperature > 0.0)) return 1.0;
  const double exponent = (profile.CteB + profile.CteC * amorphous) * kDamageElementaryCharge /
                          (temperature * kDamageBoltzmann);
  const double fraction =
      std::exp(exponent) * kDamageSurvivalPrefactor * profile.DoseRate * profile.CteD;
  return std::min(fraction, 1.0);
}

void AddDamage(DamageProfile& profile, double depth, double energy, char kind, double weight,
               double temperature) {
  if (static_cast<float>(depth) >= 0.0f) {
    const int bin = GrowToHold(profile, depth, BinOf(profile.accumulated, depth));
    const double bin_volume = profile.ImplantationArea * profile.accumulated.width;
    const double deposited = DepositedEnergy(profile, energy, kind, weight, bin_volume);
    const double defects =
        deposited * profile.KinchinPeaseConstant / (2.0 * profile.DisplacementEnergy);
    profile.kpTotal += defects;
    float& value = profile.accumulated.values[bin];
    const double amorphous = value / profile.AmorphizationDensity;
    const double surviving_fraction = SurvivingFraction(profile, amorphous, temperature);
    profile.RecombinationFactor = surviving_fraction;
    const double survivors = defects * surviving_fraction * (1.0 - amorphous);
    profile.survivingTotal += survivors;
    value += static_cast<float>(survivors / bin_volume);
    if (value > profile.AmorphizationDensity) {
      value = static_cast<float>(profile.AmorphizationDensity);
    }
    // The same deposit as an affine map of the bin, composed for the exchange.
    // A deposit of a full amorphization density or more saturates the bin whatever it held.
    const double added =
        std::min(defects * surviving_fraction / bin_volume, profile.AmorphizationDensity);
    const double keep = 1.0 - added / profile.AmorphizationDensity;
    profile.factor.values[bin] = static_cast<float>(profile.factor.values[bin] * keep);
    profile.increment.values[bin] =
        static_cast<float>(profile.increment.values[bin] * keep + added);
  }
  if (profile.eventCount != 0 && profile.eventCount % 10000 == 0 && profile.periodicWrites) {
    WriteAmorph(profile);
  }
  ++profile.eventCount;
}

bool AmorphousAt(DamageProfile& profile, double depth, double u) {
  const float d = static_cast<float>(depth);
  if (d < 0.0f) return false;
  int bin = BinOf(profile.accumulated, d);
  if (bin > kVarHistBins - 1) bin = GrowToHold(profile, d, bin);
  return profile.accumulated.values[bin] / profile.AmorphizationDensity > u;
}

void MergeExchange(DamageProfile& profile, VarHist factor, VarHist increment) {
  VarHist& accumulated = profile.accumulated;
  if (factor.max > accumulated.max) Extend(accumulated, 0.0f, factor.max);
  if (accumulated.max > factor.max) {
    Extend(factor, 0.0f, accumulated.max, 1.0f);
    Extend(increment, 0.0f, accumulated.max, 0.0f);
  }
  const float saturated = static_cast<float>(profile.AmorphizationDensity);
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    const float merged = accumulated.values[bin] * factor.values[bin] + increment.values[bin];
    accumulated.values[bin] = std::min(merged, saturated);
  }
}

void ResetExchange(DamageProfile& profile) {
  profile.factor.Fill(1.0f);
  profile.increment.Fill(0.0f);
}

void WriteAmorph(const DamageProfile& profile) {
  const std::string path = profile.outputDir + "/Amorph1D.dat";
  std::ostringstream out;
  const VarHist& histogram = profile.accumulated;
  out << "# " << histogram.min << " " << histogram.max << " " << histogram.width << "\n";
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    const float value = histogram.values[bin];
    out << bin * histogram.width / 10 << " " << value << " "
        << 100 * value / profile.AmorphizationDensity << "\n";
  }
  out << "# Distance(nm) defects/A^3  percentage_of_amorphization\n";
  switch (WriteFileReplacing(path, out.str())) {
    case WriteOutcome::kWritten:
      return;
    case WriteOutcome::kNotOpened:
      FailRaw(kStatusCannotWrite, "# I can't write in " + path + "\n");
    case WriteOutcome::kFailed:
      FailedWrite(path, "WriteAmorph");
  }
}

// gnuplot 5 no longer knows "set data style", "set nolog" and "set notime"; the commands
// below are their present spellings.
void PlotDamage(std::FILE* pipe, const std::string& outputDir, const std::string& init,
                const std::string& options) {
  if (pipe == nullptr) return;
  std::fprintf(pipe, "set style data lines; unset log; set grid\n");
  std::fprintf(pipe, "set xlabel \"Depth (nm)\"\n");
  std::fprintf(pipe, "set ylabel \"%%Amorphization\"\n");
  std::fprintf(pipe, "set title \"Percentage of Amorphization\"\n");
  std::fprintf(pipe, "%s\n", init.c_str());
  std::fprintf(pipe, "plot \"%s/Amorph1D.dat\" u 1:3 %s\n", outputDir.c_str(), options.c_str());
  std::fflush(pipe);
}

void ExportPlot(std::FILE* pipe, const std::string& outputDir, const std::string& name) {
  if (pipe == nullptr) return;
  std::fprintf(pipe, "set term post portrait enh color solid \"Helvetica\" 8\n");
  std::fprintf(pipe, "set size 0.7,0.35; set format y \"10^{%%T}\"\n");
  std::fprintf(pipe, "set size 0.7,0.35; set format \n");
  std::fprintf(pipe, "set output \"%s/%s.ps\"\n", outputDir.c_str(), name.c_str());
  std::fprintf(pipe, "unset timestamp; set title; replot\n");
  std::fprintf(pipe, "set term x11; unset timestamp; set title\n");
  std::fflush(pipe);
}

}  // namespace ruvak
