// Costs of the per-step layer work: the lookup while the particle stays in its layer (every
// step of every ion), a layer change (a fresh working copy of the layer's crystal), and the
// re-orientation of an amorphous layer after a close approach.

#include <benchmark/benchmark.h>

#include "target/layers.h"

namespace ruvak {
namespace {

// Two silicon layers, 0-1000 A and 1000-5000 A, built as the master builds them.
struct TwoLayers {
  List<Atom> elements;
  List<LayerSpec> descriptions;
  LayerStack stack;
  LayerState state;

  TwoLayers() {
    elements.Add(Atom("Si", 28.086, 14, 519.0));
    for (double xmin : {0.0, 1000.0}) {
      LayerSpec description;
      description.XMin = xmin;
      description.XMax = xmin == 0.0 ? 1000.0 : 5000.0;
      description.kind = AMORPHOUS;
      BasisAtom atom;
      atom.centring = FACE_CENTERED;
      description.basis.Add(atom);
      atom.position = Vector(0.25, 0.25, 0.25);
      description.basis.Add(atom);
      descriptions.Add(description);
    }
    stack.InteractionRadius = 2.7155;
    stack.GhiLimit = 0.1 + kTransportTolerance;
    stack.SimultaneousDistance = 0.5;
    BuildTarget(stack, descriptions, 0, 0, Rotation(), elements, kDefaultTableFolder);
    SelectLayer(state, stack, 0);
  }
};

const double kRS0[kMaxLayers] = {1.8, 1.9, 1.8, 1.8, 1.8};

void BM_LookUpWithinLayer(benchmark::State& bench) {
  TwoLayers target;
  double rs0 = 1.8;
  double depth = 10.0;
  for (auto _ : bench) {
    depth = depth > 990.0 ? 10.0 : depth + 0.7;
    benchmark::DoNotOptimize(
        LookUpLayer(target.state, target.stack, depth, Vector(depth, 0, 0), kRS0, rs0));
  }
}
BENCHMARK(BM_LookUpWithinLayer);

void BM_LayerChange(benchmark::State& bench) {
  TwoLayers target;
  double rs0 = 1.8;
  bool deep = false;
  for (auto _ : bench) {
    deep = !deep;
    const double depth = deep ? 2000.0 : 500.0;
    benchmark::DoNotOptimize(
        LookUpLayer(target.state, target.stack, depth, Vector(depth, 0, 0), kRS0, rs0));
  }
}
BENCHMARK(BM_LayerChange);

void BM_AmorphousReorientation(benchmark::State& bench) {
  TwoLayers target;
  RandomState random;
  InitRandom(random, 1802, 9373);
  Particle particle;
  uint32_t rotations = 0;
  for (auto _ : bench) {
    particle.R = Vector(0.3, -0.2, 0.9);
    benchmark::DoNotOptimize(
        OrientAmorphousStep(target.state, particle, random, 0.0, 1, rotations));
  }
}
BENCHMARK(BM_AmorphousReorientation);

}  // namespace
}  // namespace ruvak
