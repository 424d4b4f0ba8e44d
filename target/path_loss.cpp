#include "target/path_loss.h"

#include <cmath>
#include <limits>

#include "core/cube_root.h"
#include "core/error.h"

namespace ruvak {

PairScreenings::PairScreenings(const PairTypeTable& types)
    : types_(&types), tables_(static_cast<size_t>(kSlots) * kSlots) {}

const SSF& PairScreenings::Make(int z1, int z2) {
  std::unique_ptr<SSF>& table = tables_[z1 * kSlots + z2];
  table = std::make_unique<SSF>();
  table->Init(z1, z2, types_->TypeOf(z1, z2));
  return *table;
}

namespace {

// Potential energy (eV) of the moving atom at `point` in the field of the nearby sites:
// K sum phi(r/a)/r, counting only sites closer than the reach of the reduced screening
// table (5 screening lengths), i.e. the close encounter of the collision itself.
double SitePotential(const std::vector<Vector>& sites, const Vector& point, const SSF& screening,
                     double coupling) {
  const double reach = (kPathScreeningLastIndex + 1) * kScreeningGridStep * screening.a;
  double sum = 0.0;
  for (const Vector& site : sites) {
    const double r = Distance(site, point);
    if (r >= reach) continue;
    if (r == 0.0) return std::numeric_limits<double>::infinity();
    sum += screening.At(r).phi / r;
  }
  return coupling * sum;
}

// One-electron radius (Bohr radii) of an electron gas of density rho (electrons/A^3).
double WignerSeitzRadius(double rho) {
  return CubeRoot(kThreeOverFourPi / rho) * kAngstrom / kBohrRadiusMetres;
}

}  // namespace

double PathLoss(const EDT& table, int z1, double m1, const Vector& start, const Vector& direction,
                double e0, double e1, double length, int z2, const PathLossContext& context) {
  if (!(length > 0.0)) return 0.0;
  const SSF* screening = z2 != 0 ? &context.screenings.Pair(z1, z2) : nullptr;
  // e^2 / (4 pi eps0) Z1 Z2 in eV Angstrom.
  const double coupling = z1 * z2 * kElementaryCharge * kCoulombConstant / kAngstrom;
  // Velocity in atomic units is w sqrt(E), E in eV.
  const double w = std::sqrt(kVelocitySquaredPerEnergy / m1);
  const double step = length / kPathLossSubsteps;
  // The nuclear part of the step (e0 - e1) is spread evenly over the path, and the
  // electronic loss is taken off as it accumulates, so each point sees the kinetic energy
  // the particle has there.
  const double nuclear_per_step = (e0 - e1) / kPathLossSubsteps;
  // What depends on the position alone comes first: the points of the path and the
  // one-electron radius of the density at each. Their density cells are requested from
  // memory together before any is read, and then the stopping-table cells at about the
  // velocities the particle will have there.
  Vector points[kPathLossSubsteps];
  Vector point = start;
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    points[n] = point;
    point += step * direction;
  }
  static_assert(kPathLossSubsteps <= EDT::kMaxBatchPoints);
  double rs[kPathLossSubsteps];
  table.DensitiesAt(points, kPathLossSubsteps, rs);
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    RUVAK_ASSERT(rs[n] != 0.0);
    rs[n] = WignerSeitzRadius(rs[n]);
  }
  const int layer = context.Layer();
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    const double nuclear_energy = e0 - (n + 1) * nuclear_per_step;
    if (nuclear_energy > 0.0)
      context.stopping.Prefetch(w * std::sqrt(nuclear_energy), z1, rs[n], layer);
  }
  double stopping_sum = 0.0;  // eV/Angstrom, summed over the points so far
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    const double potential = screening != nullptr
                                 ? SitePotential(context.nearSites, points[n], *screening, coupling)
                                 : 0.0;
    const double energy = e0 - step * stopping_sum - potential - (n + 1) * nuclear_per_step;
    if (energy >= 0.0) {
      stopping_sum +=
          context.stopping.Stopping(w * std::sqrt(energy), z1, rs[n], layer, context.selection);
    }
  }
  return stopping_sum * step;
}

}  // namespace ruvak
