/*
 * Builds the summary document from the recorded simulations through nested helpers, one per level
 * from the run down to a single estimate, and writes it in one piece. Lengths recorded in Angstrom
 * become nanometres here, and most floating-point values pass through Number so that a NaN or
 * infinity becomes null. The list of files comes from scanning the output directory while the
 * document is built, so the summary has to be written after the other results.
 */
#include "simulation/summary_json.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/constants.h"
#include "core/error.h"
#include "core/table_files.h"
#include "simulation/parameters.h"

#ifndef RUVAK_REVISION
// Used when the build does not define the macro, so SourceRevision has a string to return in
// either case.
#define RUVAK_REVISION "unknown"
#endif

namespace ruvak {

namespace {

// Members keep the order they are written in, so the file reads top-down.
using json = nlohmann::ordered_json;

constexpr char kSummaryName[] = "summary.json";

// A number, or null when it is not finite (JSON has no NaN or infinity).
json Number(double value) {
  return std::isfinite(value) ? json(value) : json(nullptr);
}

// The error carries the same unit as the value, so both take the same factor; dimensionless
// estimates are passed with a scale of 1.
json EstimateJson(const Estimate& estimate, double scale) {
  return {{"value", Number(estimate.value * scale)}, {"error", Number(estimate.error * scale)}};
}

// The time is converted to UTC, which the closing Z states: time 0 gives 1970-01-01T00:00:00Z.
// These 20 characters and the terminator fit the buffer.
std::string IsoTime(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The weights are divided by their own sum, so the four fractions add up to 1: weights of 1
// backscattered, 8 implanted, 0 transmitted and 1 not followed give 0.1, 0.8, 0 and 0.1. With no
// ion recorded the sum is 0 and the fractions are set to 0 instead of dividing by it.
json FractionsJson(const IonOutcomes& o) {
  const double total = o.Backscattered + o.Implanted + o.Transmitted + o.NotFollowed;
  auto fraction = [&](double weight) { return total > 0.0 ? weight / total : 0.0; };
  return {{"backscattered", fraction(o.Backscattered)},
          {"transmitted", fraction(o.Transmitted)},
          {"implanted", fraction(o.Implanted)},
          {"not_followed", fraction(o.NotFollowed)}};
}

// Null both when the fit was not requested and when it did not succeed. The coefficients scale by
// their dimension: b0 is a length squared and takes the factor twice, b1 is a length and takes it
// once, b2 has no unit.
json PearsonJson(const ElementResult& e) {
  if (!e.pearsonRequested || !e.pearson.fitted) return nullptr;
  const double nm = kAngstromToNm;
  return {{"mean_nm", Number(e.binned.mean * nm)},
          {"sigma_nm", Number(e.binned.sigma * nm)},
          {"skewness", Number(e.binned.skewness)},
          {"kurtosis", Number(e.binned.kurtosis)},
          {"b0_nm2", Number(e.pearson.b0 * nm * nm)},
          {"b1_nm", Number(e.pearson.b1 * nm)},
          {"b2", Number(e.pearson.b2)}};
}

json ElementJson(const ElementResult& e) {
  const double nm = kAngstromToNm;
  // The bin width is already in nanometres in the profile table, so it is not scaled like the
  // range values.
  return {{"atom", e.atom},
          {"symbol", e.symbol},
          {"Z", e.Z},
          {"mass_amu", e.mass},
          {"real_ions", Number(e.realIons)},
          {"virtual_ions", e.virtualIons},
          {"fractions", FractionsJson(e.outcomes)},
          {"range",
           {{"points", e.range.points},
            {"effective_points", Number(e.range.effectivePoints)},
            {"Rp_nm", EstimateJson(e.range.Rp, nm)},
            {"straggle_nm", EstimateJson(e.range.straggle, nm)},
            {"skewness", EstimateJson(e.range.skewness, 1.0)},
            {"kurtosis", EstimateJson(e.range.kurtosis, 1.0)}}},
          {"pearson_iv", PearsonJson(e)},
          {"profile_file", e.profileFile},
          {"bin_width_nm", Number(e.profile.binWidthNm)}};
}

json SimulationJson(const SimulationResult& s) {
  // Created as an array explicitly, because a default json value is null: a run without workers
  // then writes [] for its seeds. Each pair becomes an inner array of two numbers.
  json seeds = json::array();
  for (const auto& [seed1, seed2] : s.workerSeeds) seeds.push_back({seed1, seed2});
  json elements = json::array();
  for (const ElementResult& e : s.elements) elements.push_back(ElementJson(e));
  return {{"number", s.number},
          {"energy_eV", Number(s.energy)},
          {"tilt_deg", Number(s.tilt)},
          {"rotation_deg", Number(s.rotation)},
          {"dose_cm-2", Number(s.dose)},
          {"temperature_K", Number(s.temperature)},
          {"implants", s.implants},
          {"trajectories", s.trajectories},
          {"weight_per_trajectory", Number(s.weightPerTrajectory)},
          {"rare_event", s.rareEvent},
          {"dose_splitting", s.doseSplitting},
          {"workers", s.workers},
          {"worker_seeds", seeds},
          {"damage",
           {{"file", s.damageFile},
            {"surviving_fraction_crystalline", Number(s.survivingCrystal)},
            {"surviving_fraction_amorphous", Number(s.survivingAmorphous)},
            {"peak_amorphization_percent", Number(s.peakAmorphization)}}},
          {"elements", elements}};
}

// The regular files of the output directory changed since the run started (the summary
// itself included), sorted; temporary files of a write in progress are left out.
json FilesWritten(const std::string& outputDir, std::time_t start) {
  // The summary is entered by hand because it is not written until this list is complete; the loop
  // skips a copy left by an earlier run, so the name appears once.
  std::vector<std::string> names{kSummaryName};
  std::error_code error;
  // With the error code passed in, a directory that cannot be opened yields no entries instead of
  // an exception, and the list holds just the summary.
  for (const auto& entry : std::filesystem::directory_iterator(outputDir, error)) {
    const std::string name = entry.path().filename().string();
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as one; an entry that has
    // vanished since it was listed is skipped.
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Both times are in whole seconds, so a file changed in the same second as the start is kept.
    if (info.st_mtime < start || name == kSummaryName) continue;
    if (name.find(".tmp") != std::string::npos) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

const char* SourceRevision() {
  return RUVAK_REVISION;
}

json SummaryJson(const RunSummary& summary, const SummaryContext& context) {
  json simulations = json::array();
  for (const SimulationResult& s : summary.simulations) simulations.push_back(SimulationJson(s));
  return {{"program",
           {{"name", "RUVAK"}, {"version", kProgramVersion}, {"revision", SourceRevision()}}},
          {"input", {{"file", summary.inputFile}, {"sha256", summary.inputSha256}}},
          {"output_directory", context.outputDir},
          {"seeds", {{"seed1", context.seed1}, {"seed2", context.seed2}}},
          {"start_time", IsoTime(summary.start)},
          {"end_time", IsoTime(context.end)},
          {"simulations", simulations},
          {"files", FilesWritten(context.outputDir, summary.start)}};
}

bool WriteSummaryJson(const RunSummary& summary, const SummaryContext& context) {
  // The whole text is built before the file is opened; dump throws on a string that is not valid
  // UTF-8, and no write has begun by then.
  const std::string text = SummaryJson(summary, context).dump(2) + "\n";
  return WriteFileAtomically(context.outputDir + "/" + kSummaryName, [&](std::FILE* file) {
    // A short write returns false, which reports the failure to the atomic writer.
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}

void WriteRunSummary(const Parameters& p) {
  // The values follow the member order of SummaryContext; the two seeds have the same type, so
  // swapping them would still compile. The end time is taken here, before the directory is
  // scanned.
  const SummaryContext context{p.OutputDir, p.Seed1, p.Seed2, std::time(nullptr)};
  if (!WriteSummaryJson(p.Summary, context)) {
    Fail(kStatusCannotWrite, "WriteRunSummary", "Can't create " + p.OutputDir + "/" + kSummaryName);
  }
}

}  // namespace ruvak
