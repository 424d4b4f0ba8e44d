// Throughput of whole ion trajectories in one process, with the default physics and warm
// table caches: boron at 10 keV into (100) silicon 7 degrees off the normal, and arsenic
// at 50 keV into (100) silicon. One benchmark iteration is one ion, followed and collected
// (FollowIon and CollectIon, periodic result files included) as a run does it; the
// counters give ions per second and the peak resident memory of the process.
//
// Tables are read from (or, on the first run, generated into) TABLES3DDIR and EDTDIR,
// by default /tmp/ruvak-bench-tables/; the radial densities are taken from the source
// tree's Tables/ when missing there. The output directories go to a temporary directory.
// Run from a Release build:  build-rel/bench/throughput_bench --benchmark_min_time=20s

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_inputs.h"
#include "core/table_files.h"
#include "report/run_report.h"
#include "simulation/mainloop.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"

namespace ruvak {
namespace {

constexpr char kTableDirectory[] = "/tmp/ruvak-bench-tables/";

// Far more ions than a benchmark follows: the simulation never ends on its own.
const std::string kImplants = "NumberOfImplants 100000000\n";
const std::string kBoronInput = bench::kBoronInput + kImplants;
const std::string kArsenicInput = bench::kArsenicInput + kImplants;

// The source tree's Tables/ (this file lies in bench/ of the source tree).
std::filesystem::path SourceTables() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "Tables";
}

void UseTableDirectory() {
  if (std::getenv("TABLES3DDIR") == nullptr) ::setenv("TABLES3DDIR", kTableDirectory, 1);
  if (std::getenv("EDTDIR") == nullptr) ::setenv("EDTDIR", kTableDirectory, 1);
  const std::string directory = TableFolder(std::getenv("EDTDIR"));
  MakeDirectories(directory);
  for (const char* name : {"N14.den", "N05.den", "N33.den"}) {
    const std::string copy = directory + name;
    if (FileSize(copy) > 0) continue;
    std::ifstream in(SourceTables() / name, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
}

// A run of `input`, set up as a process that simulates, with its first simulation set up.
std::unique_ptr<Parameters> SetUp(const std::string& input, const std::string& name) {
  bench::EnterWorkingDirectory("ruvak-throughput");
  UseTableDirectory();
  std::ofstream(name) << input;
  auto p = std::make_unique<Parameters>();
  std::string program = "ruvak", file = name;
  char* argv[] = {program.data(), file.data(), nullptr};
  SetDefaults(*p);
  p->Folders = TableFoldersNamed(std::getenv("TABLES3DDIR"), std::getenv("EDTDIR"));
  ReadInput(*p, 2, argv);
  OpenOutputDirectory(*p);
  SetUpRun(*p, 2, argv, IonWork::kFollows);
  SetUpSimulation(*p, *p->Simulations.GetNode(1), 0);
  return p;
}

double PeakMemoryMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void Trajectories(benchmark::State& state, const std::string& input, const char* name) {
  std::ostringstream discarded;
  std::streambuf* console = std::cout.rdbuf(discarded.rdbuf());
  std::unique_ptr<Parameters> p = SetUp(input, name);
  const auto report = std::make_unique<RunReport>();
  // The lazily built stopping tables are loaded (or made) by the first ions.
  for (int ion = 0; ion < 20; ++ion) {
    FollowIon(*p);
    CollectIon(*p, *report);
  }
  for (auto _ : state) {
    FollowIon(*p);
    CollectIon(*p, *report);
    if (discarded.tellp() > (1 << 20)) discarded.str("");
  }
  std::cout.rdbuf(console);
  state.counters["ions/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMemoryMB();
}

void BM_Boron10keVSilicon7Degrees(benchmark::State& state) {
  Trajectories(state, kBoronInput, "boron.in");
}
BENCHMARK(BM_Boron10keVSilicon7Degrees)->Unit(benchmark::kMillisecond)->MinTime(10.0);

void BM_Arsenic50keVSilicon7Degrees(benchmark::State& state) {
  Trajectories(state, kArsenicInput, "arsenic.in");
}
BENCHMARK(BM_Arsenic50keVSilicon7Degrees)->Unit(benchmark::kMillisecond)->MinTime(10.0);

}  // namespace
}  // namespace ruvak
