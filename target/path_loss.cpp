#include "target/path_loss.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/cube_root.h"
#include "core/error.h"

namespace ruvak {

PairScreenings::PairScreenings(const PairTypeTable& types, std::string folder)
    : types_(&types), folder_(std::move(folder)), tables_(static_cast<size_t>(kSlots) * kSlots) {}

const SSF& PairScreenings::Make(int z1, int z2) {
  std::unique_ptr<SSF>& table = tables_[z1 * kSlots + z2];
  table = std::make_unique<SSF>();
  table->Init(z1, z2, types_->TypeOf(z1, z2), folder_);
  return *table;
}

namespace {

// Reduced radius up to which the path loss reads a pair's screening table (5 screening
// lengths): beyond it a site's repulsion counts as nothing.
double RepulsionReach(const SSF& screening) {
  return (kPathScreeningLastIndex + 1) * kScreeningGridStep * screening.a;
}

}  // namespace

double PairScreenings::LongestReach(const List<Atom>& atoms) {
  double reach = 0.0;
  for (const Atom& moving : atoms) {
    for (const Atom& partner : atoms)
      reach = std::max(reach, RepulsionReach(Pair(moving.Z, partner.Z)));
  }
  return reach;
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
    reach_ = RepulsionReach(*screening);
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
      near_[count_++] = &site;
    }
  }

  // Site s of those picked (all of them when there were too many to pick).
  const Vector& Site(int s) const { return all_ != nullptr ? (*all_)[s] : *near_[s]; }
  int Count() const { return all_ != nullptr ? static_cast<int>(all_->size()) : count_; }

  // Potential energy (eV) at `point`.
  double At(const Vector& point) const {
    if (screening_ == nullptr) return 0.0;
    double sum = 0.0;
    const int count = Count();
    for (int s = 0; s < count; ++s) {
      const double r = Distance(Site(s), point);
      if (r >= reach_) continue;
      if (r == 0.0) return std::numeric_limits<double>::infinity();
      sum += screening_->At(r).phi / r;
    }
    return coupling_ * sum;
  }

 private:
  const SSF* screening_;
  double coupling_;
  double reach_ = 0.0;
  const std::vector<Vector>* all_ = nullptr;
  const Vector* near_[kMaxSites];  // into the caller's list; only the first count_ are set
  int count_ = 0;
};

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

// The one-electron radius r_s (Bohr radii) at each point, 4/3 pi r_s^3 = 1 / rho for the
// density rho (electrons/A^3), the density cells requested together and the cube roots
// taken together. `meanwhile` runs while the cells come from memory.
void RadiiAt(const EDT& table, const Vector* points, int count, double* rs,
             FunctionRef<void()> meanwhile) {
  EDT::Cell cells[kPathLossSubsteps];
  table.RequestCells(points, count, cells);
  meanwhile();
  table.DensitiesIn(cells, count, rs);
  for (int n = 0; n < count; ++n) {
    RUVAK_EXPECT(rs[n] != 0.0);
    rs[n] = kThreeOverFourPi / rs[n];
  }
  CubeRoots(rs, count);
  for (int n = 0; n < count; ++n) rs[n] = rs[n] * kAngstrom / kBohrRadiusMetres;
}

// Where the path passes a site closely, its repulsion and the atom's core density vary on
// the scale of the impact parameter; there the path keeps the evenly spaced points. This
// marks the points around the closest approach to each site as long as the repulsion there
// exceeds kRepulsionShare of the energy; `potential` receives their repulsion. Returns the
// marks as bits, bit n for point n.
constexpr double kRepulsionShare = 1e-3;
static_assert(kPathLossSubsteps <= 32, "the marks of a path are the bits of one word");

bool IsMarked(uint32_t marked, int n) {
  return ((marked >> n) & 1u) != 0;
}

uint32_t MarkCloseEncounters(const SiteRepulsion& repulsion, const Vector& start,
                             const Vector& direction, double h, double e0, double* potential) {
  const double floor = kRepulsionShare * std::max(e0, 0.0);
  uint32_t marked = 0;
  auto marks = [&](int n) {
    if (n < 0 || n >= kPathLossSubsteps) return false;
    if (!IsMarked(marked, n)) {
      const double u = repulsion.At(start + (n * h) * direction);
      if (!(u >= floor)) return false;
      marked |= uint32_t{1} << n;
      potential[n] = u;
    }
    return true;
  };
  for (int s = 0; s < repulsion.Count(); ++s) {
    const double closest = Dot(repulsion.Site(s) - start, direction) / h;
    const int centre = std::clamp(static_cast<int>(std::lround(closest)), 0, kPathLossSubsteps - 1);
    if (!marks(centre)) continue;
    for (int n = centre - 1; marks(n); --n) {
    }
    for (int n = centre + 1; marks(n); ++n) {
    }
  }
  return marked;
}

// The positions of a path's points, left unset until a path fills the ones it uses (a
// Vector would be zeroed first; the union skips that).
union PathPoints {
  PathPoints() {}
  Vector at[kPathLossSubsteps];
};

// The points of a path and their weights: t along the path, w the length each stands for.
struct Nodes {
  double t[kPathLossSubsteps];
  double w[kPathLossSubsteps];
  bool even[kPathLossSubsteps];  // an evenly spaced point, index in `index`
  int index[kPathLossSubsteps];
  int count = 0;

  void Add(double at, double weight, bool evenly, int n) {
    t[count] = at;
    w[count] = weight;
    even[count] = evenly;
    index[count] = n;
    ++count;
  }
};

// The cells [first, last] of the evenly spaced points, together [(first - 1/2) h,
// (last + 1/2) h], by two-point Gauss rules on panels of at most kPathLossPanel, or by the
// evenly spaced points themselves where they are no more.
void AddStretch(Nodes& nodes, int first, int last, double h) {
  const int cells = last - first + 1;
  const double length = cells * h;
  const int panels = static_cast<int>(std::ceil(length / kPathLossPanel));
  if (2 * panels >= cells) {
    for (int n = first; n <= last; ++n) nodes.Add(n * h, h, true, n);
    return;
  }
  // Gauss-Legendre abscissae +-1/sqrt(3) of the panel's half width about its centre.
  constexpr double kNode = 0.57735026918962576451;
  const double panel = length / panels;
  const double from = (first - 0.5) * h;
  for (int p = 0; p < panels; ++p) {
    const double centre = from + (p + 0.5) * panel;
    nodes.Add(centre - kNode * 0.5 * panel, 0.5 * panel, false, -1);
    nodes.Add(centre + kNode * 0.5 * panel, 0.5 * panel, false, -1);
  }
}

}  // namespace

// The loss is the integral of the stopping power S(v(t), r_s(t)) over the path, the
// particle's energy at distance t being e0 less the nuclear loss spread evenly over the
// path, the electronic loss so far and the repulsion of the nearby sites. Evenly spaced
// points every h = length / 30, each standing for the stretch of length h around it, are
// the midpoint rule of that integral over [-h/2, length - h/2]. Away from the atoms' cores
// r_s varies smoothly, and two-point Gauss rules on panels of up to kPathLossPanel take
// the integral with a fraction of the points; where the path passes a site closely, the
// evenly spaced points are kept.
double PathLoss(const EDT& table, int z1, double m1, const Vector& start, const Vector& direction,
                double e0, double e1, double length, int z2, const PathLossContext& context) {
  auto nothing = [] {};
  return PathLoss(table, z1, m1, start, direction, e0, e1, length, z2, context, nothing);
}

double PathLoss(const EDT& table, int z1, double m1, const Vector& start, const Vector& direction,
                double e0, double e1, double length, int z2, const PathLossContext& context,
                FunctionRef<void()> meanwhile) {
  if (!(length > 0.0)) {
    meanwhile();
    return 0.0;
  }
  const double h = length / kPathLossSubsteps;
  const SSF* screening = z2 != 0 ? &context.screenings.Pair(z1, z2) : nullptr;
  // e^2 / (4 pi eps0) Z1 Z2 in eV Angstrom.
  const double coupling = z1 * z2 * kElementaryCharge * kCoulombConstant / kAngstrom;
  const SiteRepulsion repulsion(context.nearSites, screening, coupling,
                                start - (0.5 * h) * direction, direction, length);
  double potential[kPathLossSubsteps];
  const uint32_t marked = MarkCloseEncounters(repulsion, start, direction, h, e0, potential);
  Nodes nodes;
  for (int n = 0; n < kPathLossSubsteps;) {
    if (IsMarked(marked, n)) {
      nodes.Add(n * h, h, true, n);
      ++n;
      continue;
    }
    // The stretch of unmarked points up to the next marked one.
    const uint32_t after = marked >> n;
    const int last = after == 0 ? kPathLossSubsteps - 1 : n + std::countr_zero(after) - 1;
    AddStretch(nodes, n, last, h);
    n = last + 1;
  }
  PathPoints points;
  for (int k = 0; k < nodes.count; ++k) points.at[k] = start + nodes.t[k] * direction;
  double rs[kPathLossSubsteps];
  RadiiAt(table, points.at, nodes.count, rs, meanwhile);

  const PathSetting s = MakeSetting(z1, m1, context);
  const double nuclear = e0 - e1;
  for (int k = 0; k < nodes.count; ++k) {
    const double nuclear_energy = e0 - nuclear * (nodes.t[k] + h) / length;
    if (nuclear_energy > 0.0)
      context.stopping.Prefetch(s.w * std::sqrt(nuclear_energy), z1, rs[k], s.layer);
  }
  // Electronic loss before a point: the mean stopping power over the points before it
  // times the distance, integral * t / covered. The lengths covered are known before the
  // loop, so the ratio t / covered is too, and the loop's chain from one point to the next
  // (each point's energy needs the loss before it) carries no division.
  double share[kPathLossSubsteps];
  double covered = 0.0;  // Angstrom, the length the points before k stand for
  for (int k = 0; k < nodes.count; ++k) {
    share[k] = covered > 0.0 ? std::max(nodes.t[k], 0.0) / covered : 0.0;
    covered += nodes.w[k];
  }
  double integral = 0.0;  // eV, over the points so far
  for (int k = 0; k < nodes.count; ++k) {
    const double electronic = integral * share[k];
    const bool known = nodes.even[k] && IsMarked(marked, nodes.index[k]);
    const double u = known ? potential[nodes.index[k]] : repulsion.At(points.at[k]);
    const double energy = e0 - electronic - u - nuclear * (nodes.t[k] + h) / length;
    if (energy >= 0.0) {
      integral += nodes.w[k] * context.stopping.Stopping(s.w * std::sqrt(energy), z1, rs[k],
                                                         s.layer, context.selection);
    }
  }
  return integral;
}

double PathLossEvenlySampled(const EDT& table, int z1, double m1, const Vector& start,
                             const Vector& direction, double e0, double e1, double length, int z2,
                             const PathLossContext& context) {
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
  auto nothing = [] {};
  RadiiAt(table, points, kPathLossSubsteps, rs, nothing);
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
