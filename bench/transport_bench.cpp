// Cost of the transport's hot path in crystalline silicon: whole boron trajectories at
// 10 keV, 7 degrees off <100> (ions per second, only the ion followed), one collision step
// and one free flight, and the parts of a step: partner search, binary collisions
// (Phase1), local and non-local electronic loss.
//
// The parts are measured on states recorded from real trajectories. Re-creating a step's
// input lists costs a few element copies; BM_RestoreStep measures that alone, to be subtracted
// from the step benchmarks that include it.
//
// Tables: the boron-silicon scattering table, the local and the non-local stopping tables
// are read from (or generated into) TABLES3DDIR, by default /tmp/ruvak-bench-tables/.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/atom.h"
#include "core/random.h"
#include "physics/inel_local.h"
#include "physics/inel_nonlocal.h"
#include "simulation/damage.h"
#include "target/crystal.h"
#include "target/edt3d.h"
#include "target/layer_spec.h"
#include "target/path_loss.h"
#include "transport/target.h"

namespace ruvak {
namespace {

constexpr double kA = 5.431;
constexpr int kBoron = 1;
constexpr int kSilicon = 2;
constexpr double kIonEnergy = 10000.0;  // eV
constexpr double kTilt = 7.0;           // degrees off <100>
constexpr double kRotation = 30.0;      // degrees, azimuth of the tilt
constexpr int kMaxFreeFlights = 50;

// A collision step as the trajectory met it.
struct StepInput {
  Particle mover;
  std::vector<Particle> candidates;
  std::vector<Vector> nearSites;
};

// The tables' folder: TABLES3DDIR, /tmp/ruvak-bench-tables/ when unset.
TableFolders BenchFolders() {
  const char* tables = std::getenv("TABLES3DDIR");
  return TableFoldersNamed(tables != nullptr ? tables : "/tmp/ruvak-bench-tables/", nullptr);
}

// One process's worth of transport: boron in a silicon crystal with every table in place.
struct World {
  TableFolders folders = BenchFolders();
  Crystal crystal{1.5, 2.7155, Vector(kA, kA, kA), 0.1 + kTransportTolerance, 0.5};
  std::unique_ptr<CollisionRecord> record = std::make_unique<CollisionRecord>();
  std::unique_ptr<Target> target = std::make_unique<Target>();
  std::unique_ptr<Inel> inel = std::make_unique<Inel>();
  std::unique_ptr<STP> stopping = std::make_unique<STP>();
  PairTypeTable types;
  PairScreenings screenings{types, folders.screening};
  StoppingSelection selection{2, 0, 1.85};  // "Our", "ZBL"
  EDT density;
  List<Atom> elements;  // boron, silicon
  // What the partner search reads besides the crystal, as a run keeps it; the target frame
  // is the crystal's own, so depth is x.
  Rotation TargetOrientation;
  ThermalTable Thermal;
  CLibraryRand ThermalSigns;
  std::vector<Vector> NearSites;
  PathLossContext pathContext{NearSites, screenings, *stopping, 0, selection};
  ElectronicLoss electronic;
  LayerSpec layer;
  DamageProfile damage;
  RandomState random;
  List<Particle> cascade;
  List<Particle> finalList;
  Vector beam;

  World() {
    inel->SetFolder(folders.tables);
    stopping->SetFolder(folders.tables);
    elements.Add(Atom("B", 11.009, 5, 1250));
    elements.Add(Atom("Si", 28.0855, 14, 645));
    ComputeVibrations(Thermal, elements, 300.0);
    BuildSilicon();
    PrepareCollisions(*record, elements, types, folders);
    SetUpTarget(*target, Vector(kA, kA, kA), 2.7155, 0.1, 10.0, 0.25, 300.0, elements);
    const double tilt = kTilt * kDegree, rotation = kRotation * kDegree;
    beam = Vector(std::cos(tilt), std::sin(tilt) * std::cos(rotation),
                  std::sin(tilt) * std::sin(rotation));
    target->BeamDirection = beam;
    FillDensity();
    electronic.local = inel.get();
    electronic.path = &pathContext;
    damage.periodicWrites = false;
    InitRandom(random, 1234, 5678);
  }

  void BuildSilicon() {
    crystal.MakeIt1(0, 0, 0, FACE_CENTERED, kSilicon, kSilicon, 1.0);
    crystal.MakeIt1(0.25, 0.25, 0.25, FACE_CENTERED, kSilicon, kSilicon, 1.0);
    crystal.SetLattice(kA, kA, kA, 90, 90, 90);
    crystal.MakeNeighbors(0, 0, 0);
    crystal.MakeNeighbors(0.25, 0.25, 0.25);
    crystal.SetParameters(1.5, 2.7155, Vector(kA, kA, kA), 0.1 + kTransportTolerance, 0.5);
    BasisAtom atom;
    atom.elementA = atom.elementB = kSilicon;
    atom.centring = FACE_CENTERED;
    atom.energyA = atom.energyB = 15.0;
    layer.basis.Add(atom);
    atom.position = Vector(0.25, 0.25, 0.25);
    layer.basis.Add(atom);
  }

  // A smooth periodic density of silicon's mean valence density (0.2 per cubic Angstrom)
  // on the full 112^3 grid, so that the path loss reads memory as in a run.
  void FillDensity() {
    constexpr int n = kIadsGridPoints;
    density.Allocate(kA, kA, kA, n, n, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
          const double phase = 2.0 * kPi / n;
          density.SetValue(
              i, j, k, 0.2 + 0.1 * std::cos(phase * i) * std::cos(phase * j) * std::cos(phase * k));
        }
      }
    }
  }

  CollisionEnvironment Environment() {
    return CollisionEnvironment{*record, density, layer, damage, electronic, TargetOrientation};
  }

  // A new boron ion at the surface, somewhere in the entry window, one Angstrom back.
  void StartIon() {
    cascade.DeleteAll();
    finalList.DeleteAll();
    Vector p(0.0, Uniform(random) * kA, Uniform(random) * kA);
    p -= beam;
    Particle ion(Site(kBoron, 0, target->Fold(p), 0, 1.0));
    ion.Abs = ion.Org = p;
    ion.Dir = beam;
    ion.Energy = kIonEnergy;
    ion.Ghi = target->GhiLimit;
    ion.Status = kProjectile;
    cascade.Add(ion);
  }

  // One step of the head of the cascade, as the trajectory driver makes it; records the
  // step's input when asked. False when the trajectory is over (only the ion is followed).
  bool Step(std::vector<StepInput>* steps = nullptr, std::vector<Particle>* flights = nullptr) {
    if (cascade.NumberOfElements() == 0) return false;
    Particle current = *cascade.begin();
    if (current.Status != kProjectile) return false;
    double minImpact2;
    const int n =
        crystal.FindPartners(target->Candidates, current, minImpact2, random, 0.0, 1e9, Search());
    *cascade.begin() = current;
    CollisionEnvironment environment = Environment();
    bool collided = false;
    if (n != 0 && target->Candidates.begin()->element != 0) {
      if (steps != nullptr) {
        StepInput input{current, {}, NearSites};
        for (const Particle& c : target->Candidates) input.candidates.push_back(c);
        steps->push_back(input);
      }
      collided = target->CollisionStep(finalList, cascade, environment) != -1;
    }
    if (!collided) {
      if (flights != nullptr) flights->push_back(current);
      target->IncrementPosition(finalList, cascade, TargetOrientation, 0.0, 1e9, density,
                                electronic);
    }
    target->Candidates.DeleteAll();
    if (cascade.NumberOfElements() != 0 && cascade.begin()->Status == kProjectile &&
        current.FreeFlights > kMaxFreeFlights) {
      return false;
    }
    return true;
  }

  // Follows one ion to its end; returns the number of steps.
  int FollowIon(std::vector<StepInput>* steps = nullptr, std::vector<Particle>* flights = nullptr) {
    StartIon();
    int count = 0;
    while (Step(steps, flights)) ++count;
    return count;
  }

  SearchEnvironment Search() { return {Thermal, ThermalSigns, TargetOrientation, NearSites}; }

  // Puts a recorded step back: the mover at the head of the cascade, its candidates.
  void Restore(const StepInput& input) {
    cascade.DeleteAll();
    cascade.Add(input.mover);
    target->Candidates.DeleteAll();
    for (const Particle& c : input.candidates) target->Candidates.Add(c);
    target->StruckSites.DeleteAll();
    NearSites = input.nearSites;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// Step inputs and free flights recorded from a few hundred trajectories.
struct Recorded {
  std::vector<StepInput> steps;
  std::vector<Particle> flights;
};

const Recorded& Recordings() {
  static const Recorded recorded = [] {
    Recorded r;
    for (int ion = 0; ion < 200; ++ion) TheWorld().FollowIon(&r.steps, &r.flights);
    return r;
  }();
  return recorded;
}

void BM_BoronIon10keV(benchmark::State& state) {
  World& world = TheWorld();
  long steps = 0;
  double depths = 0.0;
  world.target->SimultaneousCollisions = 0;
  for (auto _ : state) {
    steps += world.FollowIon();
    for (const Particle& p : world.finalList) {
      if (p.Status == kImplantedIon) depths += p.Abs.x;  // <100> is the depth axis here
    }
  }
  // A check of the physics: the mean depth of rest (about 350-400 A for this implant).
  state.counters["mean depth A"] = depths / static_cast<double>(state.iterations());
  state.counters["just hit, dropped/ion"] =
      static_cast<double>(world.target->SimultaneousCollisions) /
      static_cast<double>(state.iterations());
  state.counters["ions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["steps/ion"] =
      static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BoronIon10keV)->Unit(benchmark::kMicrosecond);

void BM_PartnerSearch(benchmark::State& state) {
  World& world = TheWorld();
  const Recorded& recorded = Recordings();
  size_t i = 0;
  for (auto _ : state) {
    const StepInput& input = recorded.steps[i++ % recorded.steps.size()];
    Particle particle = input.mover;
    double minImpact2;
    benchmark::DoNotOptimize(world.crystal.FindPartners(
        world.target->Candidates, particle, minImpact2, world.random, 0.0, 1e9, world.Search()));
    world.target->Candidates.DeleteAll();
  }
}
BENCHMARK(BM_PartnerSearch);

void BM_RestoreStep(benchmark::State& state) {
  World& world = TheWorld();
  const Recorded& recorded = Recordings();
  size_t i = 0;
  for (auto _ : state) world.Restore(recorded.steps[i++ % recorded.steps.size()]);
}
BENCHMARK(BM_RestoreStep);

void BM_Phase1(benchmark::State& state) {
  World& world = TheWorld();
  const Recorded& recorded = Recordings();
  size_t i = 0;
  long partners = 0;
  for (auto _ : state) {
    world.Restore(recorded.steps[i++ % recorded.steps.size()]);
    world.target->Incoming = *world.cascade.begin();
    partners += world.target->Phase1(*world.record).n;
    world.target->Partners.DeleteAll();
  }
  state.counters["partners/step"] =
      static_cast<double>(partners) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Phase1);

void BM_CollisionStep(benchmark::State& state) {
  World& world = TheWorld();
  const Recorded& recorded = Recordings();
  size_t i = 0;
  for (auto _ : state) {
    world.Restore(recorded.steps[i++ % recorded.steps.size()]);
    CollisionEnvironment environment = world.Environment();
    benchmark::DoNotOptimize(
        world.target->CollisionStep(world.finalList, world.cascade, environment));
    world.finalList.DeleteAll();
  }
}
BENCHMARK(BM_CollisionStep);

// The electronic losses of recorded steps, with the arguments the collision step gives them.
struct LossCall {
  Particle incoming;
  std::vector<Particle> partners;
  Phase1Result phase;
  std::vector<Vector> nearSites;
};

const std::vector<LossCall>& LossCalls() {
  static const std::vector<LossCall> calls = [] {
    World& world = TheWorld();
    std::vector<LossCall> made;
    for (const StepInput& input : Recordings().steps) {
      world.Restore(input);
      Target& t = *world.target;
      t.Incoming = *world.cascade.begin();
      LossCall call{t.Incoming, {}, t.Phase1(*world.record), input.nearSites};
      for (const Particle& p : t.Partners) call.partners.push_back(p);
      t.Partners.DeleteAll();
      if (call.phase.n > 0) made.push_back(call);
    }
    return made;
  }();
  return calls;
}

void BM_LocalLoss(benchmark::State& state) {
  World& world = TheWorld();
  const std::vector<LossCall>& calls = LossCalls();
  const SpeciesTable& species = world.target->species;
  size_t i = 0;
  for (auto _ : state) {
    const LossCall& c = calls[i++ % calls.size()];
    const double e1 = c.incoming.Energy * c.phase.ratio;
    const double length = Norm(c.phase.advance);
    const Vector along = Normalize(c.phase.advance);
    double loss = 0.0;
    for (const Particle& P : c.partners) {
      if (P.element == 0) continue;
      loss += world.electronic.Local(species.Z[kBoron], species.W[kBoron], c.incoming.Abs, along,
                                     c.incoming.Energy, e1, length, species.Z[P.element], P.Org,
                                     P.Abs, P.Dir, c.phase.direction);
    }
    benchmark::DoNotOptimize(loss);
  }
}
BENCHMARK(BM_LocalLoss);

void BM_PathLossOfAStep(benchmark::State& state) {
  World& world = TheWorld();
  const std::vector<LossCall>& calls = LossCalls();
  size_t i = 0;
  for (auto _ : state) {
    const LossCall& c = calls[i++ % calls.size()];
    world.NearSites = c.nearSites;
    benchmark::DoNotOptimize(world.electronic.Path(
        world.density, 5, 11.009, c.incoming.Abs, Normalize(c.phase.advance), c.incoming.Energy,
        c.incoming.Energy * c.phase.ratio, Norm(c.phase.advance), 14));
  }
}
BENCHMARK(BM_PathLossOfAStep);

void BM_FreeFlight(benchmark::State& state) {
  World& world = TheWorld();
  const std::vector<Particle>& flights = Recordings().flights;
  size_t i = 0;
  for (auto _ : state) {
    world.cascade.DeleteAll();
    world.cascade.Add(flights[i++ % flights.size()]);
    world.target->IncrementPosition(world.finalList, world.cascade, world.TargetOrientation, 0.0,
                                    1e9, world.density, world.electronic);
    world.finalList.DeleteAll();
  }
  state.counters["flights recorded"] = static_cast<double>(flights.size());
}
BENCHMARK(BM_FreeFlight);

}  // namespace
}  // namespace ruvak
