// Cost of the electronic stopping tables: building one local (Firsov) table and one
// non-local (velocity x r_s) table, and one lookup of each on the transport's hot path.
// Run by hand from a Release build; tables go to a temporary directory.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "physics/inel_local.h"
#include "physics/inel_nonlocal.h"

namespace ruvak {
namespace {

// A private table directory for the whole benchmark run.
const std::string& BenchTables() {
  static const std::string path = [] {
    char pattern[] = "/tmp/ruvak-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    std::string prefix = std::string(made != nullptr ? made : "/tmp") + "/";
    std::atexit([] { std::filesystem::remove_all(BenchTables()); });
    return prefix;
  }();
  return path;
}

void BM_GenerateInelLocal(benchmark::State& state) {
  const std::string file = BenchTables() + Inel::FileName(14, 5);
  for (auto _ : state) {
    std::remove(file.c_str());
    auto inel = std::make_unique<Inel>();
    inel->SetFolder(BenchTables());
    benchmark::DoNotOptimize(inel->FFF(1.0, 14.0, 5.0));
  }
}
BENCHMARK(BM_GenerateInelLocal)->Unit(benchmark::kMillisecond);

void BM_GenerateNonLocal(benchmark::State& state) {
  const StoppingSelection our{2, 0, 1.85};
  const std::string file = BenchTables() + STP::FileName(14, 2, 0, 1.85);
  for (auto _ : state) {
    std::remove(file.c_str());
    STP stp;
    stp.SetFolder(BenchTables());
    benchmark::DoNotOptimize(stp.Stopping(1.0, 14.0, 2.0, 0, our));
  }
}
BENCHMARK(BM_GenerateNonLocal)->Unit(benchmark::kMillisecond);

// Random arguments drawn beforehand, so the loop measures the lookup alone.
std::vector<double> Uniform(double low, double high, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> draw(low, high);
  std::vector<double> values(4096);
  for (double& value : values) value = draw(generator);
  return values;
}

void BM_FFF(benchmark::State& state) {
  BenchTables();
  auto inel = std::make_unique<Inel>();
  inel->SetFolder(BenchTables());
  inel->FFF(1.0, 14.0, 5.0);
  const std::vector<double> distances = Uniform(0.0, 4.0, 1);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(inel->FFF(distances[k], 14.0, 5.0));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_FFF);

void BM_LocalLoss(benchmark::State& state) {
  BenchTables();
  auto inel = std::make_unique<Inel>();
  inel->SetFolder(BenchTables());
  const Vector along(1.0, 0.0, 0.0), target(1.0, 0.4, 0.1), recoil(0.3, 0.9, 0.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LocalLoss(*inel, 5.0, 10.811, NullVector, along, 1e4, 9.9e3, 2.0, 14.0,
                                       target, target, recoil, along));
  }
}
BENCHMARK(BM_LocalLoss);

void BM_STPStopping(benchmark::State& state) {
  BenchTables();
  const StoppingSelection our{2, 0, 1.85};
  STP stp;
  stp.SetFolder(BenchTables());
  stp.Stopping(1.0, 14.0, 2.0, 0, our);
  const std::vector<double> velocities = Uniform(0.01, 5.0, 2);
  const std::vector<double> radii = Uniform(0.5, 5.0, 3);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(stp.Stopping(velocities[k], 14.0, radii[k], 0, our));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_STPStopping);

// The model evaluated directly, for comparison with the table lookup.
void BM_ModelStopping(benchmark::State& state) {
  const StoppingSelection our{2, 0, 1.85};
  const std::vector<double> velocities = Uniform(0.01, 5.0, 2);
  const std::vector<double> radii = Uniform(0.5, 5.0, 3);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ModelStopping(velocities[k], 14.0, radii[k], our));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_ModelStopping);

}  // namespace
}  // namespace ruvak
