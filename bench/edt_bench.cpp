// Electron density tables: building a silicon table by isolated-atom superposition, the
// density lookup, and the loss integration along one flight path.
//
// Needs the silicon radial table N14.den in $EDTDIR (default ./Tables/); make it with
// "ruvak-atom 14". Tables built here are written to a temporary directory.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "core/table_files.h"
#include "target/crystal.h"
#include "target/edt1d.h"
#include "target/edt3d.h"
#include "target/path_loss.h"

namespace ruvak {
namespace {

constexpr double kSilicon = 5.431;

// A diamond silicon layer built as the layer assembly builds it.
Crystal SiliconCrystal() {
  const Vector cell(kSilicon, kSilicon, kSilicon);
  Crystal crystal(1.5, 2.7155, cell, 0.1, 0.5);
  crystal.MakeIt1(0.0, 0.0, 0.0, FACE_CENTERED, 1, 1, 1.0);
  crystal.MakeIt1(0.25, 0.25, 0.25, FACE_CENTERED, 1, 1, 1.0);
  crystal.SetLattice(kSilicon, kSilicon, kSilicon, 90.0, 90.0, 90.0);
  crystal.MakeNeighbors(0.0, 0.0, 0.0);
  crystal.MakeNeighbors(0.25, 0.25, 0.25);
  crystal.SetParameters(1.5, 2.7155, cell, 0.1, 0.5);
  return crystal;
}

std::string DensityFolder() {
  return TableFolder(std::getenv("EDTDIR"));
}

bool HaveSiliconRadialTable() {
  return FileSize(DensityFolder() + RadialTableName(14)) > 0;
}

// Builds the silicon table with the radial tables of EDTDIR, writing it to a scratch
// directory that is removed afterwards.
EDT BuildSiliconTable(const RadialSlots& slots, const Crystal& crystal) {
  char pattern[] = "/tmp/ruvak-edt-bench-XXXXXX";
  const std::string scratch = std::string(::mkdtemp(pattern)) + "/";
  EDT table;
  CreateIADS(table, crystal, scratch, "EDT_Si", slots);
  std::remove((scratch + "EDT_Si.lit").c_str());
  std::remove(scratch.c_str());
  return table;
}

RadialSlots SiliconSlots() {
  RadialSlots slots;
  slots[1].ReadTable(DensityFolder(), RadialTableName(14));
  return slots;
}

const EDT& SiliconTable() {
  static const EDT table = BuildSiliconTable(SiliconSlots(), SiliconCrystal());
  return table;
}

void BM_CreateIADS_Silicon(benchmark::State& state) {
  if (!HaveSiliconRadialTable()) {
    state.SkipWithError("N14.den not found in EDTDIR (make it with ruvak-atom 14)");
    return;
  }
  const RadialSlots slots = SiliconSlots();
  const Crystal crystal = SiliconCrystal();
  for (auto _ : state) {
    const EDT table = BuildSiliconTable(slots, crystal);
    benchmark::DoNotOptimize(table.Data());
  }
  state.counters["sites"] = crystal.Sites().NumberOfElements();
}
BENCHMARK(BM_CreateIADS_Silicon)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DensityAt(benchmark::State& state) {
  if (!HaveSiliconRadialTable()) {
    state.SkipWithError("N14.den not found in EDTDIR (make it with ruvak-atom 14)");
    return;
  }
  const EDT& table = SiliconTable();
  double x = 0.0;
  double sum = 0.0;
  for (auto _ : state) {
    x += 0.0137;
    sum += table.DensityAt(x, 0.37 * x, -0.61 * x);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DensityAt);

// The loss of a 10 keV boron ion over one 2 A step through silicon: a free flight, and a
// collision step with a silicon partner whose neighbours lie within 3 A of the path start.
struct PathLossSetUp {
  PathLossSetUp() : scratch(Scratch()), screenings(types, scratch) {
    stopping.SetFolder(scratch);
    const Crystal crystal = SiliconCrystal();
    for (const Site& site : crystal.Sites()) {
      if (Distance(site.R, start) <= 3.0) near.push_back(site.R);
    }
  }
  ~PathLossSetUp() {
    std::remove(
        (scratch + STP::FileName(5, selection.stopping, selection.ionization, selection.rs0))
            .c_str());
    std::remove(scratch.c_str());
  }
  PathLossContext Context() { return {near, screenings, stopping, 0, selection}; }
  static std::string Scratch() {
    char pattern[] = "/tmp/ruvak-edt-bench-XXXXXX";
    return std::string(::mkdtemp(pattern)) + "/";
  }

  std::string scratch;
  PairTypeTable types;
  PairScreenings screenings;
  STP stopping;
  StoppingSelection selection;
  std::vector<Vector> near;
  Vector start{0.9, 0.4, -0.3};
  Vector direction = Normalize(Vector(1.0, 0.31, 0.12));
};

void PathLossBenchmark(benchmark::State& state, int partner) {
  if (!HaveSiliconRadialTable()) {
    state.SkipWithError("N14.den not found in EDTDIR (make it with ruvak-atom 14)");
    return;
  }
  const EDT& table = SiliconTable();
  PathLossSetUp setup;
  const PathLossContext context = setup.Context();
  double loss = PathLoss(table, 5, 10.81, setup.start, setup.direction, 1e4, 9.9e3, 2.0, partner,
                         context);  // builds the stopping table
  for (auto _ : state) {
    loss +=
        PathLoss(table, 5, 10.81, setup.start, setup.direction, 1e4, 9.9e3, 2.0, partner, context);
  }
  benchmark::DoNotOptimize(loss);
  state.counters["near_sites"] = static_cast<double>(setup.near.size());
}
void BM_PathLoss_FreeFlight(benchmark::State& state) {
  PathLossBenchmark(state, 0);
}
void BM_PathLoss_SiliconPartner(benchmark::State& state) {
  PathLossBenchmark(state, 14);
}
BENCHMARK(BM_PathLoss_FreeFlight);
BENCHMARK(BM_PathLoss_SiliconPartner);

// Not a timing: the loss of a slow ion along the <110> channel of the real silicon table
// against a random direction, printed once for the record.
void BM_ChannelContrast(benchmark::State& state) {
  if (!HaveSiliconRadialTable()) {
    state.SkipWithError("N14.den not found in EDTDIR (make it with ruvak-atom 14)");
    return;
  }
  const EDT& table = SiliconTable();
  PathLossSetUp setup;
  const PathLossContext context = setup.Context();
  // The table is centred on basis atom 0 with the crystal's third axis reversed; the <110>
  // channel is the line through (a/4, -a/4, -a/8) along (1, 1, 0).
  const Vector axis = Normalize(Vector(1.0, 1.0, 0.0));
  const Vector channel(kSilicon / 4, -kSilicon / 4, -kSilicon / 8);
  const Vector random = Normalize(Vector(0.8, 0.35, 0.487));
  const Vector elsewhere(0.37, -1.1, 0.6);
  double along = 0.0, across = 0.0;
  for (auto _ : state) {
    along = across = 0.0;
    for (int n = 0; n < 200; ++n) {
      along += PathLoss(table, 5, 10.81, channel + 2.0 * n * axis, axis, 1e3, 1e3, 2.0, 0, context);
      across += PathLoss(table, 5, 10.81, elsewhere + 2.0 * n * random, random, 1e3, 1e3, 2.0, 0,
                         context);
    }
  }
  state.counters["eV_channel_110"] = along;
  state.counters["eV_random"] = across;
}
BENCHMARK(BM_ChannelContrast)->Iterations(1);

}  // namespace
}  // namespace ruvak
