#include "transport/target.h"

#include <cmath>

namespace ruvak {
namespace {

// Removes from `candidates` every record whose undisplaced absolute position
// origin + Org is one of `struck`; returns how many went.
int64_t RemoveStruck(List<Particle>& candidates, const List<Vector>& struck, const Vector& origin) {
  return candidates.RemoveIf([&](const Particle& candidate) {
    const Vector site = origin + candidate.Org;
    for (const Vector& s : struck) {
      if (site == s) return true;
    }
    return false;
  });
}

}  // namespace

void SetUpTarget(Target& target, const Vector& latticeConstants, double interactionRadius,
                 double ghiLimit, double thresholdEnergy, double sd2, double temperature,
                 const List<Atom>& atoms) {
  target.UseCell(
      latticeConstants == NullVector
          ? Vector(kSiliconLatticeParameter, kSiliconLatticeParameter, kSiliconLatticeParameter)
          : latticeConstants);
  target.InteractionRadius = interactionRadius;
  target.GhiLimit = ghiLimit + kTransportTolerance;
  target.ThresholdEnergy = thresholdEnergy;
  target.SD2 = sd2;
  target.Temperature = temperature;
  target.species.Fill(atoms);
}

Phase1Result Target::Phase1(CollisionRecord& record) {
  RUVAK_ASSERT(Partners.NumberOfElements() == 0);
  Phase1Result result;
  // Absolute position of the current lattice origin.
  const Vector origin = Incoming.Abs - Incoming.R;

  // The atoms the last step hit are not hit again right away.
  if (StruckSites.NumberOfElements() != 0) {
    SimultaneousCollisions += RemoveStruck(Candidates, StruckSites, origin);
  }
  if (Candidates.NumberOfElements() == 0) return result;

  // Where each collision would take place: the partners whose collision points lie within
  // SD2 behind the first collide at once. The others do not collide in this step, so only
  // the collisions inside the window are worked out in full.
  double xmin = kUnsetDistance;
  approaches_.clear();
  for (const Particle& candidate : Candidates) {
    const Approach& approach = approaches_.emplace_back(Approaching(record, Incoming, candidate));
    if (approach.x < xmin) xmin = approach.x;
  }
  double window = xmin + SD2;
  window += std::fabs(window * kTransportTolerance);
  auto approach = approaches_.begin();
  for (const Particle& candidate : Candidates) {
    Particle& P = Partners.Emplace(candidate);
    P.Org = candidate.R + origin;  // absolute position before the collision
    if (approach->x < window) {
      Outgoing = Incoming;
      BinaryCollision(record, Outgoing, P, *approach);
      P.Abs = P.R + origin;  // absolute position after the collision
    } else {
      P.Ghi = approach->x;
    }
    ++approach;
  }
  // The particle's state keeps the impact parameter of the last candidate, collided or not.
  Outgoing.ImpactParameter = approaches_.back().p;
  StruckSites.DeleteAll();
  int n = Partners.NumberOfElements();
  double xmax = -kUnsetDistance;
  Vector momentum;
  auto candidate = Candidates.begin();
  for (Particle& P : Partners) {
    if (P.Ghi < window) {
      StruckSites.Add(origin + candidate->Org);
      if (P.Ghi > xmax) xmax = P.Ghi;
      result.share += P.Energy;
      momentum += P.Dir;
    } else {
      P.element = 0;  // not collided in this step
      --n;
    }
    ++candidate;
  }

  // Momentum conservation over all simultaneous collisions, relative to the incoming
  // momentum: what is left is the particle's, and its square the energy fraction.
  const Vector v = DropTinyComponents(Incoming.Dir - momentum);
  result.n = n;
  result.ratio = Dot(v, v);
  result.direction = Normalize(v);
  result.advance = xmax * Incoming.Dir;
  return result;
}

}  // namespace ruvak
