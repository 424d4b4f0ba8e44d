// FollowIon: the trajectory of one implanted ion and its cascade, step by step.
#include "simulation/mainloop.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "core/log.h"
#include "simulation/histograms.h"
#include "transport/final_status.h"

namespace ruvak {

namespace {

// The projectiles of one ion, each with its share E m_k / M of the energy.
void MakeProjectiles(Parameters& p, const Vector& entry, const Vector& R, const Vector& direction,
                     double energy) {
  int count = 0;
  double totalMass = 0.0;
  while (count < kMaxProjectiles && p.Projectiles[count] != 0) {
    totalMass += p.Transport.species.W[p.Projectiles[count]];
    ++count;
  }
  for (int k = 0; k < count; ++k) {
    const int atom = p.Projectiles[k];
    Particle particle(Site(atom, 0, R, 0, 1.0));
    particle.Abs = entry;
    particle.Org = entry;
    particle.Dir = direction;
    particle.Energy = energy * p.Transport.species.W[atom] / totalMass;
    particle.Ghi = p.GhiLimit;
    particle.Status = kProjectile;
    particle.Weight = p.WEffective;
    // The last atom of the list goes to the head and is followed first.
    p.Cascade.InsertAt(1, particle);
  }
  p.ProjectileCount = count;
}

// A polycrystalline layer takes a fresh orientation for each ion, centred on the lattice
// site nearest to the entry point. The atoms of a molecular ion start together, so they
// all take the new lattice-relative position.
void OrientPolycrystal(Parameters& p) {
  if (p.Cascade.NumberOfElements() == 0) return;
  Particle& head = Head(p.Cascade);
  if (!OrientForIon(p.CurrentLayerState, head, p.Random)) return;
  for (Particle& particle : p.Cascade) particle.R = head.R;
}

// Copies `particle` over the head of the cascade and inserts one more copy at the head:
// the two continue independently.
void Split(Parameters& p, const Particle& particle) {
  Head(p.Cascade) = particle;
  p.Cascade.InsertAt(1, particle);
}

// A particle beyond "MaxDepth" is no longer followed.
void AbandonBeyondMaxDepth(Parameters& p) {
  p.Step.Current.Status = kIonNotFollowed;
  p.FinalList.Add(p.Step.Current);
  p.Cascade.DeleteAt(1);
}

// A depth or an energy that is not a number has no bin, no layer and no table cell: the
// particle is given up with an error instead of reaching an index. It is left out of the
// final list, whose positions feed the profiles.
bool GiveUpUnphysical(Parameters& p, double depth) {
  const Particle& current = p.Step.Current;
  if (std::isfinite(depth) && std::isfinite(current.Energy)) return false;
  LogErr() << "# Error: FollowStep, a particle of element " << static_cast<int>(current.element)
           << " at depth " << depth << " A with energy " << current.Energy
           << " eV is given up (ion " << p.Counters.IonCounter << ")" << std::endl;
  p.Cascade.DeleteAt(1);
  return true;
}

// A particle that has entered a layer takes its place in that layer's own lattice: the
// lattice-relative position it brings is one of the layer it came from, whose cell and
// sites mean nothing here. From then on the transport folds positions with this cell.
void EnterLattice(Parameters& p, Particle& particle) {
  PlaceInLattice(p.CurrentLayerState, particle);
  p.Transport.UseCell(p.CurrentLayerState.crystal.LatticeParameter());
}

// The gas over the wafer holds nothing a particle could meet. One that flies through it
// stops this far before the face it is going to cross, as an ion starts one Angstrom before
// the surface, so that the atoms on the face are still ahead of it.
constexpr double kGasApproach = 1.0;  // Angstrom

// Makes region `region` the current one, as a layer is entered: its stopping parameter, and
// the particle's place in its lattice (also when it comes back through the gas into the
// region it left).
void EnterRegion(Parameters& p, Particle& particle, int region) {
  if (region != p.CurrentLayerState.regionIndex) {
    SelectRegion(p.CurrentLayerState, p.TargetLayers, region);
    p.CurrentRS0 = p.RS0[p.CurrentLayerState.index];
    p.Models.rs0 = p.CurrentRS0;
    if (p.PathContext) p.PathContext->layer = p.CurrentLayerState.index;
  }
  EnterLattice(p, particle);
}

// The next region the particle's straight path enters, in the target frame.
Crossing NextRegion(const Parameters& p, const Particle& particle) {
  const Rotation& frame = p.TargetOrientation;
  return p.TargetLayers.geometry.NextCrossing(
      frame.ProjectX(particle.Abs), frame.ProjectY(particle.Abs), frame.ProjectX(particle.Dir),
      frame.ProjectY(particle.Dir), kNoRegion);
}

// Over a mask the window lies on the mask's top face and spans the lateral range around the
// edge (or both edges of an opening), across the edge's direction WinA as before; given in
// the target frame, the point goes into crystal axes through the frame's transpose.
Vector MaskEntry(const Parameters& p, double u1, double u2) {
  const Rotation& frame = p.TargetOrientation;
  const double lateral = -p.LateralRange + u1 * (2.0 * p.LateralRange + p.MaskWindow);
  return p.TargetLayers.Front * frame.X + lateral * frame.Y + u2 * p.WindowA * frame.Z;
}

// Every ion comes in through the front layer, whichever layer the ion before it ended in.
// Over a mask it comes in through the region its path meets first, the mask's or, over the
// opening, the wafer's.
void StartInEntryRegion(Parameters& p, const Vector& entry, const Vector& direction) {
  Particle probe;
  probe.Abs = entry;
  probe.Dir = direction;
  const int region = NextRegion(p, probe).region;
  if (region == kNoRegion || region == p.CurrentLayerState.regionIndex) return;
  SelectRegion(p.CurrentLayerState, p.TargetLayers, region);
  p.CurrentRS0 = p.RS0[p.CurrentLayerState.index];
  p.Models.rs0 = p.CurrentRS0;
  p.Transport.UseCell(p.CurrentLayerState.crystal.LatticeParameter());
}

void StartInEntryLayer(Parameters& p) {
  const int entry = EntryLayer(p.TargetLayers);
  if (p.CurrentLayerState.index == entry) return;
  SelectLayer(p.CurrentLayerState, p.TargetLayers, entry);
  p.CurrentRS0 = p.RS0[entry];
  p.Models.rs0 = p.CurrentRS0;
  p.Transport.UseCell(p.CurrentLayerState.crystal.LatticeParameter());
}

// A particle in the gas flies straight on to one Angstrom before the next region its path
// enters, and that region becomes its own. With no region ahead it has left the target
// through the gas: it is retired (backscattered, or sputtered), placed where the 1-D target
// would have retired it, beyond the front surface. Returns whether it is still moving.
bool CrossGas(Parameters& p) {
  Particle& current = p.Step.Current;
  const Crossing next = NextRegion(p, current);
  if (next.region == kNoRegion) {
    const double depth = p.TargetOrientation.ProjectX(current.Abs);
    const double rise = -p.TargetOrientation.ProjectX(current.Dir);
    const double exit = p.TargetLayers.Front - p.InteractionRadius - kGasApproach;
    if (rise > 0.0 && depth > exit) p.Transport.GasFlight(current, (depth - exit) / rise);
    SetFinalStatus(current, kBackScattered, kSputtered, "# Error: CrossGas, Wrong status ");
    Retire(current, p.FinalList, p.Cascade);
    return false;
  }
  if (next.distance > kGasApproach) {
    p.Transport.GasFlight(current, next.distance - kGasApproach);
    EnterRegion(p, current, next.region);
  } else if (next.region != p.CurrentLayerState.regionIndex) {
    EnterRegion(p, current, next.region);
  }
  Head(p.Cascade) = current;
  return true;
}

// The region holding the particle in a target that is not planar (a mask on the wafer);
// the gas is crossed in one flight. Returns whether the particle is still moving.
bool FindRegion(Parameters& p, double depth) {
  LayerState& layer = p.CurrentLayerState;
  Particle& current = p.Step.Current;
  const double lateral = p.TargetOrientation.ProjectY(current.Abs);
  if (LookUpRegion(layer, p.TargetLayers, depth, lateral, p.RS0, p.CurrentRS0)) {
    p.Models.rs0 = p.CurrentRS0;
    if (p.PathContext) p.PathContext->layer = layer.index;
    EnterLattice(p, current);
  } else if (p.TargetLayers.geometry.Locate(depth, lateral) == kNoRegion) {
    return CrossGas(p);
  }
  return true;
}

// The layer holding the particle; a layer change brings its stopping parameter with it.
// In an amorphous layer the lattice turns after every close approach. Returns whether the
// particle is still moving.
bool FindLayer(Parameters& p, double depth) {
  LayerState& layer = p.CurrentLayerState;
  Particle& current = p.Step.Current;
  if (!p.TargetLayers.geometry.planar) {
    if (!FindRegion(p, depth)) return false;
  } else if (LookUpLayer(layer, p.TargetLayers, depth, current.Abs, p.RS0, p.CurrentRS0)) {
    p.Models.rs0 = p.CurrentRS0;
    if (p.PathContext) p.PathContext->layer = layer.index;
    EnterLattice(p, current);
  }
  OrientAmorphousStep(layer, current, p.Random, p.Step.LastMinImpact2, p.Step.LastPartners,
                      p.Counters.Rotations);
  return true;
}

// A collision with the partners found, or a free flight when there is none (or none is
// left once the atoms just hit are set aside).
void Move(Parameters& p, int partners) {
  LayerState& layer = p.CurrentLayerState;
  Target& transport = p.Transport;
  const EDT& density = layer.crystal.DensityTable();
  const LayerStack& stack = p.TargetLayers;
  bool collided = false;
  if (partners != 0 && transport.Candidates.begin()->element != 0) {
    CollisionEnvironment environment{p.Collisions, density,      layer.description,
                                     p.Damage,     p.Electronic, p.TargetOrientation};
    collided = transport.CollisionStep(p.FinalList, p.Cascade, environment) != -1;
  }
  if (!collided) {
    transport.IncrementPosition(p.FinalList, p.Cascade, p.TargetOrientation, stack.Front,
                                stack.Back, density, p.Electronic);
  }
  transport.Candidates.DeleteAll();
}

// A particle still in flight after more than "MaxIterationsPerImplant" collisions or
// more than 50 free flights in a row (counted before this step) is given up. A step
// finishes at most the moving particle itself, so it is still in flight (at the head)
// when the final list did not grow.
void ApplyLimits(Parameters& p, int finishedBefore) {
  if (p.FinalList.NumberOfElements() != finishedBefore) return;
  const Particle& counted = p.Step.Current;
  const bool overCollisions =
      counted.Collisions > static_cast<uint32_t>(std::max(p.MaxIterationsPerImplant, 0));
  if (!overCollisions && counted.FreeFlights <= static_cast<uint32_t>(kMaxFreeFlights)) return;
  Particle particle = Head(p.Cascade);
  particle.Status = particle.Status == kProjectile ? kIonNotFollowed : kNotFollowed;
  Retire(particle, p.FinalList, p.Cascade);
}

// After a step in the orientation the damage feedback drew for it, the lattice is restored,
// and the particles that moved in that step take their places in it by their absolute
// positions: the moving one, when it is still in flight (at the head of the cascade), and
// the recoils it set in motion (appended to the cascade). Their lattice-relative positions
// were those of the turned lattice, centred on whichever site the turn chose.
void EndDamageOrientation(Parameters& p, int finishedBefore, int inFlightBefore) {
  LayerState& layer = p.CurrentLayerState;
  layer.crystal.ResetOrientation();
  const bool movingInFlight = p.FinalList.NumberOfElements() == finishedBefore;
  const int recoils = p.Cascade.NumberOfElements() - inFlightBefore + (movingInFlight ? 0 : 1);
  if (movingInFlight) PlaceInLattice(layer, Head(p.Cascade));
  int position = 0;
  const int firstRecoil = p.Cascade.NumberOfElements() - recoils;
  for (Particle& particle : p.Cascade) {
    if (position++ >= firstRecoil) PlaceInLattice(layer, particle);
  }
}

}  // namespace

void StartIon(Parameters& p) {
  p.FinalList.DeleteAll();
  p.Cascade.DeleteAll();
  Vector direction = p.Direction;
  Diverge(p.Random, direction, p.DivType, p.Divergence);
  Vector entry = p.POS;
  if (p.Randomize != 0) {
    const double u1 = Uniform(p.Random);
    const double u2 = Uniform(p.Random);
    // One Angstrom back along the beam from the window on the surface plane.
    entry = Vector(0.0, u1 * p.WindowB, u2 * p.WindowA) - direction;
    if (!p.TargetLayers.geometry.planar) entry = MaskEntry(p, u1, u2) - direction;
    p.POS = entry;
  }
  StartInEntryLayer(p);
  if (!p.TargetLayers.geometry.planar) StartInEntryRegion(p, entry, Normalize(direction));
  const LayerState& layer = p.CurrentLayerState;
  const Vector R = LatticeRelative(entry, layer.crystal.LatticeParameter(), layer.halfCell);
  if (p.EnergyPercentage != 0.0) p.EnergySigma = p.EnergyPercentage * p.ENERGY / 100.0;
  const double energy =
      SpreadEnergy(p.Random, p.ENERGY, p.EnergySigma, p.EnergyPercentage, p.EnergySpread);
  MakeProjectiles(p, entry, R, Normalize(direction), energy);
  OrientPolycrystal(p);
  p.Step.DamageReoriented = false;
}

void SplitRareEvent(Parameters& p, double depth) {
  Particle& particle = p.Step.Current;
  const Hist& hist = p.Histograms[particle.element];
  const int levels = hist.Levels;
  // Backward: a slow particle in the front part of the profile.
  if (particle.Energy < p.ENERGY * p.pE &&
      depth < hist.DepthMin + p.pX * (hist.DepthMax - hist.DepthMin) &&
      particle.BackSplits > -levels) {
    particle.Weight *= 0.5;
    particle.BackSplits -= 1;
    Split(p, particle);
  }
  // Forward: past the splitting depth of the next level. Beyond the last level there is
  // no depth to pass.
  const double variable = p.REType == 0 ? depth : particle.PathLength;
  const int level = particle.DepthSplits;
  const double threshold = level + 1 < levels ? hist.SplitDepths[level + 1] : kSplitDepthBeyondLast;
  if (threshold < variable && level < levels) {
    particle.DepthSplits += 1;
    particle.Weight *= 0.5;
    Split(p, particle);
  }
}

void TestAmorphization(Parameters& p, double depth) {
  const double u = Uniform(p.Random);
  Crystal& crystal = p.CurrentLayerState.crystal;
  if (!AmorphousAt(p.Damage, depth, u)) return;
  if (!NearSiteApproach(crystal, p.Step.LastMinImpact2)) return;
  ReorientForStep(crystal, p.Step.Current, p.Random, p.Step.LastPartners, p.Counters.Rotations);
  p.Step.DamageReoriented = true;
}

bool FollowStep(Parameters& p) {
  StepState& step = p.Step;
  Particle& current = step.Current;
  current = Head(p.Cascade);
  p.ImplantedAtom = current.element;
  const double depth = p.TargetOrientation.ProjectX(current.Abs);
  if (GiveUpUnphysical(p, depth)) return true;
  if (current.Status == kProjectile) {
    SplitRareEvent(p, depth);
  } else if (p.LevelOfSimulation == 1) {
    p.Cascade.DeleteAll();
    p.CurrentLayerState.crystal.ResetOrientation();
    return false;
  }
  TestAmorphization(p, depth);
  if (depth > p.MaxDepth) {
    AbandonBeyondMaxDepth(p);
    return true;
  }
  if (!FindLayer(p, depth)) return true;

  step.LastPartners = FindLayerPartners(p.CurrentLayerState, p.Transport.Candidates, current,
                                        step.LastMinImpact2, p.Random, p.Search());
  Head(p.Cascade) = current;
  const int finishedBefore = p.FinalList.NumberOfElements();
  const int inFlightBefore = p.Cascade.NumberOfElements();
  Move(p, step.LastPartners);
  ApplyLimits(p, finishedBefore);
  if (step.DamageReoriented) {
    EndDamageOrientation(p, finishedBefore, inFlightBefore);
    step.DamageReoriented = false;
  }
  return true;
}

void FollowIon(Parameters& p, StepObserver* observer) {
  StartIon(p);
  while (p.Cascade.NumberOfElements() != 0) {
    if (!FollowStep(p)) return;
    if (observer != nullptr) observer->Step(p.Step.Current, p.Step.LastPartners);
  }
}

}  // namespace ruvak
