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

bool HaveSiliconRadialTable() {
  return FileSize(TableDirectory("EDTDIR") + RadialTableName(14)) > 0;
}

// Builds the silicon table with the radial tables of EDTDIR, writing it to a scratch
// directory that is removed afterwards.
EDT BuildSiliconTable(const RadialSlots& slots, const Crystal& crystal) {
  const std::string tables = TableDirectory("EDTDIR");
  char pattern[] = "/tmp/ruvak-edt-bench-XXXXXX";
  const std::string scratch = std::string(::mkdtemp(pattern)) + "/";
  ::setenv("EDTDIR", scratch.c_str(), 1);
  EDT table;
  CreateIADS(table, crystal, "EDT_Si", slots);
  ::setenv("EDTDIR", tables.c_str(), 1);
  std::remove((scratch + "EDT_Si.lit").c_str());
  std::remove(scratch.c_str());
  return table;
}

RadialSlots SiliconSlots() {
  RadialSlots slots;
  slots[1].ReadTable(RadialTableName(14));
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

}  // namespace
}  // namespace ruvak
