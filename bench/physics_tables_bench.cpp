// Cost of the nuclear scattering tables: generating one pair table (2160 trajectory
// integrations, written and read back) and one bilinear lookup, as the transport makes
// for every collision partner.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/atom.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "physics/screening_table.h"
#include "physics/table3d.h"
#include "physics/trajectory.h"

namespace {

using namespace ruvak;

// A private cache directory, so that every generation starts from nothing.
TableFolders MakeCacheDirectory() {
  char pattern[] = "/tmp/ruvak-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  const std::string prefix = std::string(made != nullptr ? made : "/tmp") + "/";
  return TableFoldersNamed(prefix.c_str(), nullptr);
}

void BoronInSilicon(List<Atom>& atoms) {
  atoms.Add(Atom("B", 11.009, 5, 1250));
  atoms.Add(Atom("Si", 28.0855, 14, 645));
}

// Progress texts of the generator go to standard error; keep them off the report.
class QuietErrors {
 public:
  QuietErrors() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietErrors() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

void BM_GeneratePairTable(benchmark::State& state) {
  const TableFolders folders = MakeCacheDirectory();
  List<Atom> atoms;
  BoronInSilicon(atoms);
  for (auto _ : state) {
    QuietErrors quiet;
    TBL tables;
    tables.Prepare(atoms, PairTypeTable{}, folders);
    tables.Generate(1, 2);
    benchmark::DoNotOptimize(tables.Table(0, 1));
  }
}
BENCHMARK(BM_GeneratePairTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrajectoriesOfOneEnergy(benchmark::State& state) {
  TC tc;
  tc.Init(5, 14, 11.009, 28.0855, N_ENERGY);
  const int iE = static_cast<int>(state.range(0));
  for (auto _ : state) {
    QuietErrors quiet;
    tc.ComputeIndex(iE);
  }
  state.counters["nodes/s"] =
      benchmark::Counter(30.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrajectoriesOfOneEnergy)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  const TableFolders folders = MakeCacheDirectory();
  List<Atom> atoms;
  BoronInSilicon(atoms);
  TBL tables;
  {
    QuietErrors quiet;
    tables.Prepare(atoms, PairTypeTable{}, folders);
    tables.Lookup(1, 2, 1000.0, 1.0);  // generates the table once
  }
  // Energies spread over the grid on a log scale, impact parameters over the partner radius.
  std::vector<double> energies(4096), impacts(4096);
  for (size_t k = 0; k < energies.size(); ++k) {
    energies[k] = 10.0 * std::pow(8e5, (k * 0.618034) - std::floor(k * 0.618034));
    impacts[k] = 4.9 * ((k * 0.7548777) - std::floor(k * 0.7548777));
  }
  size_t k = 0;
  for (auto _ : state) {
    const CollisionOutcome o = tables.Lookup(1, 2, energies[k], impacts[k]);
    benchmark::DoNotOptimize(o);
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_Lookup);

void BM_ScreeningTable(benchmark::State& state) {
  SSF table;
  for (auto _ : state) {
    table.Init(5, 14, static_cast<int>(state.range(0)), "./");
    benchmark::DoNotOptimize(table.phi[10]);
  }
}
BENCHMARK(BM_ScreeningTable)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
