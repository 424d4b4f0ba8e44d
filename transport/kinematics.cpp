#include "transport/kinematics.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"

namespace ruvak {

void PrepareCollisions(CollisionRecord& record, const List<Atom>& atoms,
                       const PairTypeTable& pairTypes, const TableFolders& folders) {
  record.species.Fill(atoms);
  record.tables.Prepare(atoms, pairTypes, folders);
}

Approach Approaching(CollisionRecord& record, const Particle& Q, const Particle& P) {
  const Vector delta = P.R - Q.R;
  double xi = Dot(delta, Q.Dir);
  // The impact parameter of a partner straight ahead can come out as the square root of
  // a rounding error below zero; it is zero.
  const double p = std::sqrt(std::max(Dot(delta, delta) - xi * xi, 0.0));
  // A partner level with or behind the particle collides just ahead of it.
  if (xi <= 0.0) xi = kPartnerBehindDistance;
  const TBL::Cell cell = record.tables.Locate(Q.element, P.element, Q.Energy, p);
  return {delta, xi, p, cell, xi + cell.x_p};
}

void BinaryCollision(CollisionRecord& record, Particle& Q, Particle& P, const Approach& approach) {
  record.accumulatedEnergy = 0.0;
  record.element1 = Q.element;
  record.element2 = P.element;
  record.partnerPosition = P.R;
  record.particlePosition = Q.R;
  record.direction = Q.Dir;
  record.E = Q.Energy;

  const Vector& direction = record.direction;
  const Vector& delta = approach.delta;
  record.delta = delta;
  const double xi = approach.xi;
  const double p = approach.p;
  record.xi = xi;
  record.p = p;

  const CollisionOutcome out = TBL::Outcome(approach.cell);
  record.accumulatedEnergy = out.acc_energy;
  const double x_t = std::max(out.x_t, kTransportTolerance);
  const double c = std::clamp(out.cos_recoil, -1.0, 1.0);
  const double s = std::sqrt(1.0 - c * c);
  const double x = approach.x;

  // Recoil direction: at angle arccos(c) from the path, in the plane of the path and the
  // partner, towards the partner.
  Vector u = direction;
  if (p > kHeadOnImpactParameter) u = (c - xi * s / p) * direction + (s / p) * delta;

  // Partner momentum over the particle's incoming momentum: sqrt(M2 E2 / (M1 E)).
  const double k = std::sqrt((out.e_recoil / Q.Energy) * record.species.W[record.element2] /
                             record.species.W[record.element1]);

  P.Energy = out.e_recoil / Q.Energy;
  P.Ghi = x;
  P.ImpactParameter = p;
  P.Dir = DropTinyComponents(k * u);
  P.R = record.partnerPosition + x_t * direction;
  P.PartnerEnergy = record.accumulatedEnergy;

  Q.Energy = out.e_projectile;
  Q.R = record.particlePosition + x * direction;
  Q.ImpactParameter = p;
}

void BinaryCollision(CollisionRecord& record, Particle& Q, Particle& P, double& xmin) {
  const Approach approach = Approaching(record, Q, P);
  if (approach.x < xmin) xmin = approach.x;
  BinaryCollision(record, Q, P, approach);
}

}  // namespace ruvak
