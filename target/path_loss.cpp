#include "target/path_loss.h"

#include <algorithm>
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

// The repulsion of the nearby sites on the moving atom: K sum phi(r/a)/r, counting only
// sites closer than the reach of the reduced screening table (5 screening lengths), i.e.
// the close encounter of the collision itself. The sites that can come within reach of
// any point of the path are picked once per path, in their original order, so each point
// sums the same terms in the same order as a test of every site would.
class SiteRepulsion {
 public:
  static constexpr int kMaxSites = 64;
  static constexpr double kMargin = 1e-6;  // Angstrom

  SiteRepulsion(const std::vector<Vector>& sites, const SSF* screening, double coupling,
                const Vector& from, const Vector& direction, double length)
      : screening_(screening), coupling_(coupling) {
    if (screening == nullptr) return;
    reach_ = (kPathScreeningLastIndex + 1) * kScreeningGridStep * screening->a;
    for (const Vector& site : sites) {
      // Distance of the site from the segment [from, from + length direction].
      const Vector offset = site - from;
      const double along = std::clamp(Dot(offset, direction), 0.0, length);
      const Vector nearest = from + along * direction;
      // The margin covers the rounding of the points' positions.
      if (!(Distance(site, nearest) < reach_ + kMargin)) continue;
      if (count_ == kMaxSites) {  // more than the path can hold: test every site
        all_ = &sites;
        return;
      }
      near_[count_++] = site;
    }
  }

  // Potential energy (eV) at `point`.
  double At(const Vector& point) const {
    if (screening_ == nullptr) return 0.0;
    if (all_ != nullptr) return Sum(all_->data(), static_cast<int>(all_->size()), point);
    return Sum(near_, count_, point);
  }

 private:
  double Sum(const Vector* sites, int count, const Vector& point) const {
    double sum = 0.0;
    for (int s = 0; s < count; ++s) {
      const double r = Distance(sites[s], point);
      if (r >= reach_) continue;
      if (r == 0.0) return std::numeric_limits<double>::infinity();
      sum += screening_->At(r).phi / r;
    }
    return coupling_ * sum;
  }

  const SSF* screening_;
  double coupling_;
  double reach_ = 0.0;
  const std::vector<Vector>* all_ = nullptr;
  Vector near_[kMaxSites];
  int count_ = 0;
};

// One-electron radius (Bohr radii) of an electron gas of density rho (electrons/A^3).
double WignerSeitzRadius(double rho) {
  return CubeRoot(kThreeOverFourPi / rho) * kAngstrom / kBohrRadiusMetres;
}

// What a path's points share: the particle, its velocity scale, the repulsion, the tables.
struct PathSetting {
  int z1;
  double w;  // velocity in atomic units is w sqrt(E), E in eV
  int layer;
  const PathLossContext* context;
};

PathSetting MakeSetting(int z1, double m1, const PathLossContext& context) {
  return {z1, std::sqrt(kVelocitySquaredPerEnergy / m1), context.Layer(), &context};
}

// The one-electron radius at each point, the density cells requested together, and the
// stopping-table cells at about the velocities the particle will have there.
void RadiiAt(const EDT& table, const Vector* points, int count, double* rs) {
  table.DensitiesAt(points, count, rs);
  for (int n = 0; n < count; ++n) {
    RUVAK_ASSERT(rs[n] != 0.0);
    rs[n] = WignerSeitzRadius(rs[n]);
  }
}

}  // namespace

double PathLoss(const EDT& table, int z1, double m1, const Vector& start, const Vector& direction,
                double e0, double e1, double length, int z2, const PathLossContext& context) {
  if (!(length > 0.0)) return 0.0;
  const double step = length / kPathLossSubsteps;
  // The nuclear part of the step (e0 - e1) is spread evenly over the path, and the
  // electronic loss is taken off as it accumulates, so each point sees the kinetic energy
  // the particle has there.
  const double nuclear_per_step = (e0 - e1) / kPathLossSubsteps;
  Vector points[kPathLossSubsteps];
  Vector point = start;
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    points[n] = point;
    point += step * direction;
  }
  double rs[kPathLossSubsteps];
  RadiiAt(table, points, kPathLossSubsteps, rs);
  const PathSetting s = MakeSetting(z1, m1, context);
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    const double nuclear_energy = e0 - (n + 1) * nuclear_per_step;
    if (nuclear_energy > 0.0)
      context.stopping.Prefetch(s.w * std::sqrt(nuclear_energy), z1, rs[n], s.layer);
  }
  const SSF* screening = z2 != 0 ? &context.screenings.Pair(z1, z2) : nullptr;
  const double coupling = z1 * z2 * kElementaryCharge * kCoulombConstant / kAngstrom;
  const SiteRepulsion repulsion(context.nearSites, screening, coupling, start, direction, length);
  double stopping_sum = 0.0;  // eV/Angstrom, summed over the points so far
  for (int n = 0; n < kPathLossSubsteps; ++n) {
    const double energy =
        e0 - step * stopping_sum - repulsion.At(points[n]) - (n + 1) * nuclear_per_step;
    if (energy >= 0.0) {
      stopping_sum +=
          context.stopping.Stopping(s.w * std::sqrt(energy), z1, rs[n], s.layer, context.selection);
    }
  }
  return stopping_sum * step;
}

}  // namespace ruvak
