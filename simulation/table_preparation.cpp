#include "simulation/table_preparation.h"

#include <algorithm>
#include <memory>

#include "physics/inel_local.h"
#include "physics/inel_nonlocal.h"
#include "physics/table3d.h"
#include "simulation/parameters.h"
#include "target/layers.h"

namespace ruvak {

namespace {

// Only a declared element (1..declared) is kept.
void AddOnce(std::vector<int>& elements, int element, int declared) {
  if (element < 1 || element > declared) return;
  if (std::find(elements.begin(), elements.end(), element) == elements.end())
    elements.push_back(element);
}

int AtomicNumber(const List<Atom>& elements, int element) {
  int position = 0;
  for (const Atom& atom : elements)
    if (++position == element) return atom.Z;
  return 0;
}

// The layers as the workers build them, each density table read or built once here.
void PrepareDensityTables(const Parameters& p) {
  LayerStack stack;
  stack.BlockHalfSize = p.TargetLayers.BlockHalfSize;
  stack.InteractionRadius = p.TargetLayers.InteractionRadius;
  stack.GhiLimit = p.TargetLayers.GhiLimit;
  stack.SimultaneousDistance = p.TargetLayers.SimultaneousDistance;
  // A layer with "EDTCreate" had its table built by the master's own set-up just now.
  List<LayerSpec> layers;
  for (LayerSpec description : p.Layers) {
    description.EDTCreate = 0;
    layers.Add(description);
  }
  BuildTarget(stack, layers, /*readDensity=*/1, /*verbose=*/0, p.TargetOrientation, p.Atoms,
              p.Folders.densities);
}

void PrepareNuclearTables(const Parameters& p, const RunElements& run) {
  auto tables = std::make_unique<TBL>();
  tables->Prepare(p.Atoms, p.PairTypes, p.Folders);
  for (int a : run.moving) {
    for (int i : run.target) {
      if (tables->Table(a - 1, i - 1) != nullptr) continue;
      tables->Generate(a, i);
      // The workers read the binary form.
      tables->SaveBinary(a - 1, i - 1, tables->Name(a - 1, i - 1));
    }
  }
}

void PrepareLocalStopping(const List<Atom>& elements, const std::string& folder,
                          const RunElements& run) {
  auto inel = std::make_unique<Inel>();
  inel->SetFolder(folder);
  for (int a : run.moving) {
    for (int i : run.target) inel->FFF(1.0, AtomicNumber(elements, a), AtomicNumber(elements, i));
  }
}

// One table per moving element and layer, for the RS0 of that layer in each simulation.
void PrepareNonLocalStopping(const Parameters& p, const RunElements& run) {
  auto stopping = std::make_unique<STP>();
  stopping->SetFolder(p.Folders.tables);
  const int layers = std::min(p.TargetLayers.Count(), kMaxLayers);
  for (const Simulation& simulation : p.Simulations) {
    for (int layer = 0; layer < layers; ++layer) {
      StoppingSelection selection = p.Models;
      selection.rs0 = simulation.RS0[layer];
      for (int a : run.moving) stopping->Prepare(AtomicNumber(p.Atoms, a), layer, selection);
    }
    stopping->Release();
  }
}

}  // namespace

RunElements ElementsOfRun(const Parameters& p) {
  RunElements run;
  const int declared = p.Atoms.NumberOfElements();
  for (const LayerSpec& description : p.Layers) {
    for (const BasisAtom& atom : description.basis) {
      AddOnce(run.target, atom.elementA, declared);
      AddOnce(run.target, atom.elementB, declared);
    }
  }
  for (const Simulation& simulation : p.Simulations) {
    if (simulation.Projectiles[0] == 0) AddOnce(run.moving, simulation.ImplantedAtom, declared);
    for (int i = 0; i < kMaxProjectiles && simulation.Projectiles[i] != 0; ++i)
      AddOnce(run.moving, simulation.Projectiles[i], declared);
  }
  // Beyond the first level the recoils are followed too.
  if (p.LevelOfSimulation != 1) {
    for (int element : run.target) AddOnce(run.moving, element, declared);
  }
  return run;
}

void PrepareTables(Parameters& p) {
  const RunElements run = ElementsOfRun(p);
  PrepareDensityTables(p);
  PrepareNuclearTables(p, run);
  PrepareLocalStopping(p.Atoms, p.Folders.tables, run);
  PrepareNonLocalStopping(p, run);
}

}  // namespace ruvak
