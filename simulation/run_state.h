#pragma once
// The state of a run: what the set-up builds from the settings and what the ions change as
// they go. One per process; tests build their own.
//
// Adding state: a subsystem that keeps per-run state adds a member here with a default
// member initializer; what it owns is released by its own destructor.

#include <memory>
#include <vector>

#include "core/constants.h"
#include "core/list.h"
#include "core/random.h"
#include "core/vector.h"
#include "physics/inel_local.h"
#include "physics/inel_nonlocal.h"
#include "physics/stopping_models.h"
#include "simulation/damage.h"
#include "simulation/histograms.h"
#include "simulation/run_counters.h"
#include "target/crystal.h"
#include "target/layers.h"
#include "target/path_loss.h"
#include "transport/electronic_loss.h"
#include "transport/kinematics.h"
#include "transport/target.h"

namespace ruvak {

struct RunState {
  // --- Derived run values -------------------------------------------------------------
  double CurrentRS0 = 1.8;  // RS0 of the layer the particle is in
  int StoppingModel = 2;    // index in the stopping-model table, chosen at set-up
  int IonizationModel = 1;  // index in the ionization-model table, chosen at set-up
  double BlockHalfSize = 0.5;
  double WEffective = 0.0;                    // real ions per trajectory
  double WindowA = kSiliconLatticeParameter;  // entry window of the simulation, Angstrom
  double WindowB = kSiliconLatticeParameter;

  // --- State of the run ---------------------------------------------------------------
  RandomState Random;
  // The rotation from the crystal frame to the target (laboratory) frame, built by the
  // set-up from the orientation keywords: its first row gives the depth of a point. The
  // partner search, the transport and the layer exports are handed it.
  Rotation TargetOrientation;
  // The built target (BuildTarget) and the layer the particle is in, with the working copy
  // of its crystal; the layer's RS0 value is CurrentRS0 above.
  LayerStack TargetLayers;
  LayerState CurrentLayerState;
  // What the partner search reads besides the crystal (see Search below): the thermal
  // deviates and amplitudes (rewritten by each simulation's set-up), the signs of the
  // thermal displacements, and the sites the last search found near the particle, which
  // the electronic loss along the next flight path reads.
  ThermalTable Thermal;
  CLibraryRand ThermalSigns;
  std::vector<Vector> NearSites;
  // Angstrom: the farthest a near site's repulsion reaches the path (set with the stopping).
  double RepulsionReach = kNearSiteRadius;
  // Transport: the stopping and ionization models with the current layer's r_s0, the
  // transport record, the binary collisions with their nuclear tables, and the electronic
  // stopping tables (local per element pair, non-local per element and layer) with what
  // the path integration reads (built by SetUpRun).
  StoppingSelection Models;
  Target Transport;
  CollisionRecord Collisions;
  Inel LocalStopping;
  STP NonLocalStopping;
  std::unique_ptr<PairScreenings> Screenings;
  std::unique_ptr<PathLossContext> PathContext;
  std::unique_ptr<SharedStopping> Shared;  // with "ChannelStopping 1"
  ElectronicLoss Electronic;
  // The implant loop: particles in flight (the head is handled next), particles finished
  // in this trajectory, the step state, the counters, and the damage profile.
  List<Particle> Cascade;
  List<Particle> FinalList;
  StepState Step;
  RunCounters Counters;
  DamageProfile Damage;
  // The depth histogram with its splitting depths and the finished ions of each element,
  // indexed by the element's number (kHistogramSlots).
  Hist Histograms[kHistogramSlots];
  IonList IonLists[kHistogramSlots];

  // The partner search's view of this run's records.
  SearchEnvironment Search() {
    return {Thermal, ThermalSigns, TargetOrientation, NearSites, RepulsionReach};
  }
};

}  // namespace ruvak
