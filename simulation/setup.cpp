// The set-up of the run and of each simulation.
#include "simulation/setup.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <string>

#include "config/layer_stack_checks.h"
#include "core/error.h"
#include "core/log.h"
#include "simulation/histograms.h"
#include "simulation/plot_format.h"
#include "simulation/report_format.h"
#include "target/thermal.h"

namespace ruvak {

namespace {

// --- Run set-up ------------------------------------------------------------------------

void SelectModels(Parameters& p) {
  SelectModel(p.Stopping, p.Ionization, p.Models);
  p.StoppingModel = p.Models.stopping;
  p.IonizationModel = p.Models.ionization;
  if (p.Verbose == 0) return;
  LogOut() << " Using " << p.Stopping << " for stopping. "
           << StoppingModels[p.Models.stopping].description << "\n";
  LogOut() << " Using " << p.Ionization << " as ionization. "
           << IonizationModels[p.Models.ionization].description << "\n";
}

void DeriveTransportConstants(Parameters& p) {
  p.GhiLimit += kTransportTolerance;
  p.BlockHalfSize = kLayerBlockHalfSize;
  if (p.SimultaneousDistance < 0.0) p.SimultaneousDistance = 0.0;
  if (p.SD2 < 0.0) p.SD2 = 0.0;
}

void AssembleTarget(Parameters& p, IonWork work) {
  LayerStack& stack = p.TargetLayers;
  stack.BlockHalfSize = p.BlockHalfSize;
  stack.InteractionRadius = p.InteractionRadius;
  stack.GhiLimit = p.GhiLimit;
  stack.SimultaneousDistance = p.SimultaneousDistance;
  BuildTarget(stack, p.Layers, work == IonWork::kFollows ? 1 : 0, p.Verbose, p.TargetOrientation,
              p.Atoms, p.Folders.densities);
  if (p.MaskLayer > 0) AddMask(stack.geometry, p.MaskLayer - 1, p.MaskWindow);
  SelectLayer(p.CurrentLayerState, stack, 0);
}

// The electronic stopping the transport takes: the local loss of each collision and the
// non-local loss along every path, through the current layer's density table.
void SetUpElectronicLoss(Parameters& p) {
  p.Screenings = std::make_unique<PairScreenings>(p.PairTypes, p.Folders.screening);
  p.RepulsionReach = p.Screenings->LongestReach(p.Atoms);
  p.PathContext = std::make_unique<PathLossContext>(
      PathLossContext{p.NearSites, *p.Screenings, p.NonLocalStopping, p.CurrentLayerState.index,
                      p.Models, &p.CurrentLayerState.index});
  // Switched off, neither part is computed (the nuclear stopping alone remains).
  const bool on = p.ElectronicStopping != 0;
  p.Electronic.local = on ? &p.LocalStopping : nullptr;
  p.Electronic.path = on ? p.PathContext.get() : nullptr;
  p.Electronic.local_factor = p.LocalLossFactor;
  p.Electronic.path_factor = p.NonLocalLossFactor;
  p.Shared.reset();
  p.Electronic.shared = nullptr;
  if (on && p.ChannelStopping == 1) {
    p.Shared = std::make_unique<SharedStopping>(p.TargetLayers, p.Atoms, p.LocalStopping, p.Models,
                                                p.RS0, p.InteractionRadius, p.NonLocalShare);
    p.Electronic.shared = p.Shared.get();
    p.Electronic.layer = &p.CurrentLayerState.index;
  }
}

// --- Simulation set-up -----------------------------------------------------------------

void CopySimulation(Parameters& p, const Simulation& s) {
  for (int i = 0; i < kMaxProjectiles; ++i) p.Projectiles[i] = s.Projectiles[i];
  for (int i = 0; i < kMaxDosePieces; ++i) p.DoseDistribution[i] = s.DoseDistribution[i];
  p.DoseSplitting = s.DoseSplitting;
  p.ImplantedAtom = s.ImplantedAtom;
  p.ENERGY = s.ENERGY;
  p.Miller = s.Miller;
  p.DIR = s.DIR;
  p.Tha = s.Tha;
  p.Phi = s.Phi;
  p.Divergence = s.Divergence;
  p.NumberOfImplants = s.NumberOfImplants;
  p.Dose = s.Dose;
  p.Temperature = s.Temperature;
  p.RareEvent = s.RareEvent;
  for (int i = 0; i < kMaxLayers; ++i) p.RS0[i] = s.RS0[i];
  p.CurrentRS0 = s.RS0[0];
  p.Models.rs0 = p.CurrentRS0;
}

// The beam direction from the tilt and rotation about the target frame, or "DIR". It is
// kept as a unit vector: the entry point steps one Angstrom back along it, the divergence
// deflects it as a unit vector and the lateral statistics measure distances from its axis.
Vector BeamDirection(const Parameters& p) {
  if (p.Miller != 0) return Normalize(p.DIR);
  const double theta = p.Tha * kDegree;
  const double phi = p.Phi * kDegree;
  const Rotation& frame = p.TargetOrientation;
  return std::cos(theta) * frame.X + std::sin(theta) * std::sin(phi) * frame.Y +
         std::sin(theta) * std::cos(phi) * frame.Z;
}

// The projectile list up to its first 0 (the implanted atom when it is empty). Every entry
// must name a declared element: its mass splits the energy and its number indexes the
// histograms.
void SetUpProjectiles(Parameters& p) {
  if (p.Projectiles[0] == 0) p.Projectiles[0] = p.ImplantedAtom;
  p.ProjectileCount = 0;
  while (p.ProjectileCount < kMaxProjectiles && p.Projectiles[p.ProjectileCount] != 0) {
    const int atom = p.Projectiles[p.ProjectileCount];
    if (atom < 1 || atom > p.Atoms.NumberOfElements()) {
      Fail(kStatusMalformedInput, "SetUpSimulation",
           "projectile atom " + std::to_string(atom) + " is not declared (" +
               std::to_string(p.Atoms.NumberOfElements()) + " atoms)");
    }
    p.Histograms[atom].Initialize(p.RareEvent, p.MaxDepth, p.Dose);
    p.IonLists[atom].Ions.DeleteAll();
    ++p.ProjectileCount;
  }
  // Without splitting levels there is no backward splitting either.
  if (p.Histograms[p.Projectiles[0]].Levels == 0) p.pE = 0.0;
}

void ResetCounters(Parameters& p) {
  p.Counters.TotalCollisions = 0;
  p.Counters.Rotations = 0;
  p.Counters.IonPathSum = 0.0L;
  p.Transport.NeighbourSum = 0.0L;
  p.Counters.IonCounter = 1;
  for (IonOutcomes& outcomes : p.Counters.Outcomes) outcomes = IonOutcomes{};
}

void SetUpDamage(Parameters& p, int k, bool undamaged) {
  DamageProfile& damage = p.Damage;
  damage.CteA = p.CteA;
  damage.CteB = p.CteB;
  damage.CteC = p.CteC;
  damage.CteD = p.CteD;
  damage.CteK = p.CteK;
  damage.AnchoCajas = p.AnchoCajas;
  damage.outputDir = p.OutputDir;
  InitDamage(damage,
             DamageSettings{p.ImplantationArea, p.LevelOfSimulation, p.RecombinationFactor,
                            p.KinchinPeaseConstant, p.AmorphizationDensity * kCubicAngstromToCm3,
                            p.CutOffEnergy, p.DisplacementEnergy, k - 1, p.PreviousDamageFile,
                            p.DoseRate, p.WEffective, undamaged});
}

void WriteVerboseWeights(const Parameters& p) {
  LogOut() << "\tDose             = " << p.Dose << "\n"
           << "\tN                = " << p.NumberOfImplants << "\n"
           << "\tImplantationArea = " << p.ImplantationArea << "\n"
           << "\tWEffective       = " << p.WEffective << "\n"
           << "\tNEffective       = " << p.NumberOfImplants * p.WEffective << "\n";
}

// A gap in the stack would end the run when the first particle reaches it, an overlap
// would give its depths to the first layer: both are refused before any ion.
void RefuseBrokenLayerStack(const Parameters& p) {
  const std::vector<ValueProblem> problems = FindLayerStackProblems(p);
  if (problems.empty()) return;
  const ValueProblem& first = problems.front();
  Fail(kStatusMalformedInput, "SetUpRun",
       "\"" + first.keyword + "\" " + first.value + ": " + first.reason);
}

}  // namespace

void SetUpRun(Parameters& p, int argc, char** argv, IonWork work, RunWindows* windows) {
  if (PlotFormatOf(p.Plot) == PlotFormat::kUnknown) {
    Fail(kStatusMalformedInput, "SetUpRun",
         std::string("Plot is ") + p.Plot + ": png, svg or off expected");
  }
  RefuseBrokenLayerStack(p);
  SelectModels(p);
  if (windows != nullptr) windows->Open(p, argc > 1 ? argv[1] : "");
  DeriveTransportConstants(p);
  InitRandom(p.Random, p.Seed1, p.Seed2);
  // The signs of the thermal displacements come from the C library's sequence, which a
  // process starts unseeded; a run set up again in the same process starts it afresh.
  p.ThermalSigns.Seed(1);
  p.TargetOrientation = Rotation(p.ABC, p.FLAT, p.Cut_Tha, p.Cut_Phi, p.Verbose);
  p.LocalStopping.SetFolder(p.Folders.tables);
  p.NonLocalStopping.SetFolder(p.Folders.tables);
  if (work == IonWork::kFollows) {
    PrepareCollisions(p.Collisions, p.Atoms, p.PairTypes, p.Folders);
  }
  AssembleTarget(p, work);
  SetUpTarget(p.Transport, p.CurrentLayerState.crystal.LatticeParameter(), p.InteractionRadius,
              p.GhiLimit, p.ThresholdEnergy, p.SD2, p.Temperature, p.Atoms);
  SetUpElectronicLoss(p);
  p.Counters.Sigma0Mean = 0.0;
  p.Counters.TrajectoryPathSum = 0.0;
  p.Damage.kpTotal = 0.0;
}

void SetUpSimulation(Parameters& p, const Simulation& simulation, int k) {
  CopySimulation(p, simulation);
  p.Direction = BeamDirection(p);
  p.Transport.BeamDirection = p.Direction;
  ComputeVibrations(p.Thermal, p.Atoms, p.Therm != 0 ? p.Temperature : -1.0);
  SetUpProjectiles(p);
  ResetCounters(p);
  p.WindowA = p.WinA;
  p.WindowB = p.WinB;
  p.WEffective = p.Dose * p.ImplantationArea / (p.NumberOfImplants * kSquareAngstromsPerSquareCm);
  SetUpDamage(p, k, simulation.UndamagedTarget != 0);
  if (p.Verbose != 0) WriteVerboseWeights(p);
  LogOut() << "\n"
           << "    Ion      Depth (nm)    Stat weigth      Path (nm)    Cascade time (sec.)\n"
           << " " << std::string(77, '-') << "\n";
  UseIonLineFormat(LogOut());
}

}  // namespace ruvak
