// The collision step: the moving particle meets its simultaneous partners, loses energy to
// the electrons on the way, shares what is left with the partners by momentum conservation,
// sets the partners that received enough energy in motion and takes its new state.

#include <algorithm>
#include <cmath>

#include "target/layer_spec.h"
#include "transport/final_status.h"
#include "transport/target.h"

namespace ruvak {
namespace {

// Damage event kinds: the struck atom left its site, or it stayed.
constexpr char kDisplaced = 'B';
constexpr char kStayed = 'I';

// Displacement energy of the lattice atom a partner record stands for: that of its element
// on its basis atom of the layer.
double DisplacementEnergy(const LayerSpec& layer, const Particle& partner) {
  int index = 0;
  for (const BasisAtom& atom : layer.basis) {
    if (index++ == partner.basis) {
      return partner.element == partner.elementA ? atom.energyA : atom.energyB;
    }
  }
  RUVAK_EXPECT(partner.basis < layer.basis.NumberOfElements());
  return 0.0;
}

}  // namespace

int Target::CollisionStep(List<Particle>& finalList, List<Particle>& cascade,
                          CollisionEnvironment& environment) {
  Incoming = Head(cascade);
  const Phase1Result step = Phase1(environment.record);
  if (step.n == 0) return -1;
  NeighbourSum += step.n;

  const double e1 = Incoming.Energy * step.ratio;  // after the nuclear collisions alone
  const double loss =
      StepEnergyLoss(e1, step.advance, step.direction, environment.density, environment.electronic);
  const double f = ShareEnergy(step.ratio, step.share, loss);
  SetRecoils(f, cascade, environment.layer, environment.damage, environment.orientation);
  Makecollision(finalList, cascade, step.advance, step.direction);
  Partners.DeleteAll();
  return step.n;
}

double Target::StepEnergyLoss(double e1, const Vector& advance, const Vector& direction,
                              const EDT& density, ElectronicLoss& electronic) {
  const double length = Norm(advance);
  const Vector along = Normalize(advance);
  const double z1 = species.Z[Incoming.element];
  const double m1 = species.W[Incoming.element];
  double firstPartnerZ = 0.0;
  for (const Particle& P : Partners) {
    if (P.element == 0) continue;
    firstPartnerZ = species.Z[P.element];
    break;
  }
  double loss = 0.0;
  auto localLosses = [&] {
    for (const Particle& P : Partners) {
      if (P.element == 0) continue;
      loss += electronic.Local(z1, m1, Incoming.Abs, along, Incoming.Energy, e1, length,
                               species.Z[P.element], P.Org, P.Abs, P.Dir, direction);
    }
  };
  if (electronic.shared != nullptr) {
    localLosses();
    return loss + SharedStepLoss(length, electronic);
  }
  // The local losses do not depend on the path: they are worked out while the density
  // cells of its points come from memory, and added first as before.
  const double path = electronic.Path(density, z1, m1, Incoming.Abs, along, Incoming.Energy, e1,
                                      length, firstPartnerZ, localLosses);
  return loss + path;
}

double Target::SharedStepLoss(double length, ElectronicLoss& electronic) const {
  const double z1 = species.Z[Incoming.element];
  const double m1 = species.W[Incoming.element];
  double loss = 0.0;
  for (const Particle& P : Partners) {
    if (P.element == 0) continue;
    loss += electronic.SharedCollision(z1, m1, species.Z[P.element], P.ImpactParameter,
                                       Incoming.Energy);
  }
  return loss + electronic.SharedPath(z1, m1, Incoming.Energy, length);
}

double Target::ShareEnergy(double ratio, double share, double loss) {
  const double E = Incoming.Energy;
  // The particle's fraction, the partners' fractions and the electronic fraction are
  // rescaled to add up to 1.
  const double g = 1.0 / (ratio + share + loss / E);
  const double transferred = E * share * g + loss * g;  // to partners and electrons
  if (transferred <= E) {
    Outgoing.Energy = E - transferred;
    return g;
  }
  Outgoing.Energy = 0.0;
  return g * E / transferred;
}

void Target::SetRecoils(double f, List<Particle>& cascade, const LayerSpec& layer,
                        DamageSink& damage, const Rotation& orientation) {
  // Damage is recorded at the depth of the moving particle at the start of the step.
  const double depth = orientation.ProjectX(Outgoing.Abs);
  const double weight = Incoming.Weight;
  for (Particle& P : Partners) {
    if (P.element == 0) continue;
    P.Energy = f * P.Energy * Incoming.Energy;  // the fraction becomes eV
    P.Dir = Normalize(P.Dir);
    const double ed = DisplacementEnergy(layer, P);
    if (P.Energy > ThresholdEnergy + ed) {
      P.R = Fold(P.R);
      P.Energy -= ed;
      P.Ghi = GhiLimit;
      P.Status = kSecondaryProj;
      P.Weight = weight;
      P.BirthTime = P.Time = Incoming.Time;
      P.LateralMean = P.LateralMax = 0.0;
      damage.Deposit(depth, (ed + P.Energy) * weight, kDisplaced, weight, Temperature);
      cascade.Add(P);
    } else {
      damage.Deposit(depth, P.Energy * weight, kStayed, weight, Temperature);
    }
  }
}

void Target::Makecollision(List<Particle>& finalList, List<Particle>& cascade,
                           const Vector& advance, const Vector& direction) {
  // A particle that did not get past its last forward distance keeps the rest of it, as
  // far as its new direction still points forward.
  const double forward = Dot(advance, Incoming.Dir);
  double extra = 0.0;
  if (forward < Incoming.Ghi) extra = Dot(direction, Incoming.Dir) * (Incoming.Ghi - forward);
  if (extra < 0.0) extra = 0.0;

  Outgoing.Dir = direction;
  Outgoing.R = Fold(Incoming.R + advance);
  Outgoing.Abs = Incoming.Abs + advance;

  // The next partner search looks beyond the farthest partner just hit.
  double farthest = kNoPartnerAhead;
  for (const Particle& P : Partners) {
    if (P.element != 0) farthest = std::max(farthest, Dot(P.Org - Outgoing.Abs, direction));
  }
  Outgoing.Ghi = std::max(GhiLimit, farthest) + extra;

  const double length = Norm(advance);
  Outgoing.FreeFlights = 0;
  Outgoing.Collisions += 1;
  Outgoing.PathLength += length;
  if (std::isnan(Incoming.Energy)) Incoming.Energy = Outgoing.Energy = 0.0;
  Clock(Outgoing, length, Incoming.Energy);

  if (Outgoing.Energy > ThresholdEnergy) {
    Head(cascade) = Outgoing;
    return;
  }
  SetFinalStatus(Outgoing, kImplantedIon, kInterstitial,
                 "# Error: Target::Makecollision, Wrong status ");
  Retire(Outgoing, finalList, cascade);
}

}  // namespace ruvak
