#pragma once
// "summary.json" of an output directory: what was run (program, input file and its SHA-256,
// seeds, workers) and what came out of every simulation (ion outcomes, range moments with
// their errors, Pearson IV fit, damage), with the files written and the start and end times.
// Its layout is described by docs/summary.schema.json.

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "report/run_summary.h"

namespace ruvak {

// The program version of the banner.
inline constexpr char kProgramVersion[] = "2003.10.13";

// Where the run happened and what it produced, beside the recorded simulations.
struct SummaryContext {
  std::string outputDir;
  int seed1 = 0;
  int seed2 = 0;
  std::time_t end = 0;
};

// The summary as a JSON document, members in the order of the schema. `files` lists the files in
// outputDir written since the run started.
nlohmann::ordered_json SummaryJson(const RunSummary& summary, const SummaryContext& context);

// Writes "<outputDir>/summary.json" (atomically). False when it cannot be written.
bool WriteSummaryJson(const RunSummary& summary, const SummaryContext& context);

struct Parameters;
// The summary of the run of p, ended now: "<OutputDir>/summary.json". Status 301 when it
// cannot be written.
void WriteRunSummary(const Parameters& p, const RunSummary& summary);

// The source revision the program was built from ("unknown" outside a git checkout).
const char* SourceRevision();

}  // namespace ruvak
