// Cost of one partner search in silicon (the per-step work of the transport), and of one
// re-orientation of the neighbourhood (every step in an amorphous layer).

#include <benchmark/benchmark.h>

#include <vector>

#include "target/crystal.h"

namespace ruvak {
namespace {

constexpr double kA = 5.431;
constexpr double kGhiLimit = 0.1 + kTransportTolerance;

Crystal Silicon() {
  Crystal crystal(1.5, 2.7155, Vector(kA, kA, kA), kGhiLimit, 0.5);
  crystal.MakeIt1(0, 0, 0, FACE_CENTERED, 1, 1, 1.0);
  crystal.MakeIt1(0.25, 0.25, 0.25, FACE_CENTERED, 1, 1, 1.0);
  crystal.SetLattice(kA, kA, kA, 90, 90, 90);
  crystal.MakeNeighbors(0, 0, 0);
  crystal.MakeNeighbors(0.25, 0.25, 0.25);
  crystal.SetParameters(1.5, 2.7155, Vector(kA, kA, kA), kGhiLimit, 0.5);
  return crystal;
}

// Particles anywhere in the cell around the origin, in random directions.
std::vector<Particle> Particles(int count) {
  RandomState random;
  InitRandom(random, 3, 4);
  std::vector<Particle> particles(count);
  for (Particle& p : particles) {
    p.R = Vector(Uniform(random) - 0.5, Uniform(random) - 0.5, Uniform(random) - 0.5) * kA;
    p.Dir = RandomRotation(random).X;
    p.Abs = p.R + Vector(100, 0, 0);
    p.Ghi = kGhiLimit;
  }
  return particles;
}

void BM_FindPartnersSilicon(benchmark::State& state) {
  List<Atom> elements;
  elements.Add(Atom("Si", 28.086, 14, 490));
  ThermalTable thermal;
  CLibraryRand signs;
  Rotation orientation;
  std::vector<Vector> nearSites;
  const SearchEnvironment environment{thermal, signs, orientation, nearSites};
  ComputeVibrations(thermal, elements, 300.0);
  Crystal crystal = Silicon();
  const std::vector<Particle> particles = Particles(1024);
  RandomState random;
  InitRandom(random, 1234, 5678);
  List<Particle> partners;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    Particle particle = particles[i++ & 1023];
    double minImpact2;
    found += crystal.FindPartners(partners, particle, minImpact2, random, 0.0, 1e9, environment);
    partners.DeleteAll();  // as the transport empties its candidate list after each step
    benchmark::DoNotOptimize(minImpact2);
  }
  state.counters["partners"] =
      benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FindPartnersSilicon);

void BM_OrientSilicon(benchmark::State& state) {
  Crystal crystal = Silicon();
  RandomState random;
  InitRandom(random, 1, 2);
  std::vector<Rotation> rotations;
  for (int i = 0; i < 64; ++i) rotations.push_back(RandomRotation(random));
  size_t i = 0;
  for (auto _ : state) crystal.Orient(rotations[i++ & 63]);
}
BENCHMARK(BM_OrientSilicon);

}  // namespace
}  // namespace ruvak
