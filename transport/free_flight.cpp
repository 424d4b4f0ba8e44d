// Free flight: a particle with no lattice atom close ahead flies straight on to the next
// place where one could be, losing energy to the electron gas, and may leave the target.
// Also the bookkeeping every step shares: time of flight, lateral spread and the folding of
// the lattice-relative position.

#include <algorithm>
#include <cmath>

#include "transport/final_status.h"
#include "transport/target.h"

namespace ruvak {

void Target::IncrementPosition(List<Particle>& finalList, List<Particle>& cascade,
                               const Rotation& orientation, double front, double back,
                               const EDT& density, ElectronicLoss& electronic) {
  Particle P = Head(cascade);
  const Vector start = P.Abs;
  const Vector delta = std::max(GhiLimit, P.Ghi) * P.Dir;
  const double length = Norm(delta);
  P.Abs += delta;
  P.R = Fold(P.R + delta);
  P.FreeFlights += 1;
  P.PathLength += length;
  if (std::isnan(P.Energy)) P.Energy = 0.0;
  Clock(P, length, P.Energy);
  const double depth = orientation.ProjectX(P.Abs);
  Head(cascade) = P;

  // An ion that has not collided yet (impact parameter 0) in front of the surface is still
  // on its way in.
  if (depth < front - InteractionRadius && P.ImpactParameter != 0.0) {
    SetFinalStatus(P, kBackScattered, kSputtered,
                   "# Error: Target::IncrementPosition1, Wrong status ");
  } else if (depth > back + InteractionRadius) {
    SetFinalStatus(P, kOutsideIon, kOutsideAtom,
                   "Error: Target::IncrementPosition2, Wrong status ");
  } else {
    P.Energy -= FlightEnergyLoss(P, start, Normalize(delta), length, density, electronic);
    if (P.Energy > ThresholdEnergy) {
      Head(cascade) = P;
      return;
    }
    SetFinalStatus(P, kImplantedIon, kInterstitial,
                   "# Error: Target::IncrementPosition, Wrong status ");
  }
  Retire(P, finalList, cascade);
}

void Target::GasFlight(Particle& P, double length) const {
  // The path length stays the path through matter: the damage cross-section and the
  // path-length splitting variable are per length of matter crossed.
  P.Abs += length * P.Dir;
  Clock(P, length, P.Energy);
}

double Target::FlightEnergyLoss(const Particle& P, const Vector& start, const Vector& direction,
                                double length, const EDT& density, ElectronicLoss& electronic) {
  if (electronic.shared != nullptr) {
    return electronic.SharedPath(species.Z[P.element], species.W[P.element], P.Energy, length);
  }
  // No nuclear collision on the way: the energy after it is the energy before.
  return electronic.Path(density, species.Z[P.element], species.W[P.element], start, direction,
                         P.Energy, P.Energy, length, 0.0);
}

void Target::Clock(Particle& Q, double length, double energy) const {
  const double mass = species.W[Q.element];
  const double dt = energy > 0.0 ? kFlightTimeFactor * length / std::sqrt(energy / mass) : 0.0;
  Q.Time += dt;
  // Distance from the beam axis through the particle's start position.
  const Vector D = Q.Abs - Q.Org;
  const double r = Norm(D - Dot(D, BeamDirection) * BeamDirection);
  if (Q.Time != Q.BirthTime) {
    const double tau = Q.Time - Q.BirthTime;
    Q.LateralMean = ((tau - dt) * Q.LateralMean + r * Q.Weight * dt) / tau;
  }
  if (r > Q.LateralMax) Q.LateralMax = r;
}

Vector Target::Fold(const Vector& R) const {
  return Vector(R.x - std::trunc(R.x / HalfCell.x) * Cell.x,
                R.y - std::trunc(R.y / HalfCell.y) * Cell.y,
                R.z - std::trunc(R.z / HalfCell.z) * Cell.z);
}

}  // namespace ruvak
