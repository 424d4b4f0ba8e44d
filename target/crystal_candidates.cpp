// Candidate lists of the partner search. The pass over the ideal positions keeps a site when
// it may lie near the particle (for the electronic loss) or ahead of it within the
// interaction radius, both widened by the displacement bound. For a particle anywhere in a
// small box of positions, moving anywhere in a small cone of directions, the sites that can
// pass that test are known in advance: those within the near reach of the box, and those the
// widened cylinder can touch. The cylinder's axis starts in the box and points into the
// cone, so a site far from the box must lie within a cone around the box's centre whose
// half-angle adds the angle the box subtends, the angle of the cylinder's radius at the
// site's distance and the half-angle of the direction cone. A list is a bit set over the
// sites, read in ascending order, so the search examines the same sites in the same order as
// a pass over all of them and draws nothing different. A list is made the first time a
// particle needs it: a run visits only part of the cells and directions.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "target/crystal.h"

namespace ruvak {

// What one site needs for the tests of one cell: its unit direction from the cell's centre
// and the cosine of the widest angle from a cone's axis at which it may still be kept
// (below -1 when every direction keeps it).
struct CandidateView {
  double x = 0.0, y = 0.0, z = 0.0;
  double cosine = 0.0;
};
struct Crystal::CandidateTable {
  // What the lists were made for; a margin below zero: nothing made yet.
  double margin = -1.0;
  double maxImpact2 = 0.0;
  double ghiLimit = 0.0;
  int words = 0;              // 64-bit words of a list; 0: too many sites, every search scans all
  double reach = 0.0;         // the cells cover [-reach, reach] on each axis
  double inverseWidth = 0.0;  // cells per Angstrom
  double coneAngle = 0.0;     // largest half-angle of a direction cone
  std::vector<Vector> axes;   // axis of each direction cone
  // The sites of each cell, as the tests of that cell see them (made with its first list).
  std::vector<CandidateView> views;
  std::vector<uint8_t> viewsMade;
  // List of cell c and direction bin b: bits words * (b * cells + c) ..., made when listMade.
  // A particle keeps its direction bin over many steps while it crosses neighbouring
  // cells, so the lists of one bin lie together.
  std::vector<uint64_t> lists;
  std::vector<uint8_t> listMade;
};

namespace {

constexpr int kFaceBins = kCandidateFaceBins;
constexpr int kDirectionBins = 6 * kFaceBins * kFaceBins;
constexpr int kCells = kCandidateCells;
// Slack for the rounding of positions (Angstrom) and of angles (radian): the lists may only
// be too long, never too short.
constexpr double kLengthSlack = 1e-6;
constexpr double kAngleSlack = 1e-9;

// The direction bin of a unit vector: the face of the cube its largest component points at,
// and the square on that face its projection falls into. -1 for a vector without a
// largest positive magnitude (zero or not a number).
int DirectionBin(const Vector& D) {
  const double ax = std::fabs(D.x), ay = std::fabs(D.y), az = std::fabs(D.z);
  int axis = 0;
  double major = ax, u = D.y, v = D.z, sign = D.x;
  if (ay > major) {
    axis = 1, major = ay, u = D.z, v = D.x, sign = D.y;
  }
  if (az > major) {
    axis = 2, major = az, u = D.x, v = D.y, sign = D.z;
  }
  // The cones hold unit vectors; anything else (zero, not a number) is not binned.
  const double norm2 = D.x * D.x + D.y * D.y + D.z * D.z;
  if (!(std::fabs(norm2 - 1.0) < 1e-9)) return -1;
  const double scale = 0.5 * kFaceBins / major;
  const int iu = std::clamp(static_cast<int>((u + major) * scale), 0, kFaceBins - 1);
  const int iv = std::clamp(static_cast<int>((v + major) * scale), 0, kFaceBins - 1);
  const int face = 2 * axis + (sign < 0.0);
  return (face * kFaceBins + iu) * kFaceBins + iv;
}

// A point on the face of `bin`'s cube face at face coordinates (u, v).
Vector FacePoint(int face, double u, double v) {
  const double s = (face & 1) ? -1.0 : 1.0;
  switch (face / 2) {
    case 0:
      return Vector(s, u, v);
    case 1:
      return Vector(v, s, u);
    default:
      return Vector(u, v, s);
  }
}

// The axes of the direction cones, and the largest half-angle of any cone (the angle of its
// farthest corner: the square is convex, so no point of it is farther from the axis).
void DirectionCones(std::vector<Vector>& axes, double& halfAngle) {
  axes.assign(kDirectionBins, Vector());
  halfAngle = 0.0;
  const double w = 2.0 / kFaceBins;
  for (int face = 0; face < 6; ++face) {
    for (int iu = 0; iu < kFaceBins; ++iu) {
      for (int iv = 0; iv < kFaceBins; ++iv) {
        const double u0 = -1.0 + iu * w, v0 = -1.0 + iv * w;
        const Vector axis = Normalize(FacePoint(face, u0 + 0.5 * w, v0 + 0.5 * w));
        axes[(face * kFaceBins + iu) * kFaceBins + iv] = axis;
        for (double u : {u0, u0 + w}) {
          for (double v : {v0, v0 + w}) {
            const double c = Dot(axis, Normalize(FacePoint(face, u, v)));
            halfAngle = std::max(halfAngle, std::acos(std::clamp(c, -1.0, 1.0)));
          }
        }
      }
    }
  }
}

}  // namespace

const uint64_t* Crystal::CandidateSites(const Vector& R, const Vector& D, double margin) {
  if (!candidates_ || !(margin < kSearchUnset)) return nullptr;
  CandidateTable& table = *candidates_;
  if (table.margin != margin || table.maxImpact2 != maxImpact2_ || table.ghiLimit != ghiLimit_)
    StartCandidateTable(margin);
  if (table.words == 0) return nullptr;
  const double s = table.inverseWidth;
  const double cx = (R.x + table.reach) * s, cy = (R.y + table.reach) * s,
               cz = (R.z + table.reach) * s;
  // Outside the cells (or not a number): the whole list.
  if (!(cx >= 0.0 && cx < kCells && cy >= 0.0 && cy < kCells && cz >= 0.0 && cz < kCells))
    return nullptr;
  const int bin = DirectionBin(D);
  if (bin < 0) return nullptr;
  const int cell =
      (static_cast<int>(cx) * kCells + static_cast<int>(cy)) * kCells + static_cast<int>(cz);
  const size_t list = static_cast<size_t>(bin) * kCells * kCells * kCells + cell;
  if (!table.listMade[list]) MakeCandidateList(cell, bin);
  return table.lists.data() + list * table.words;
}

std::vector<int> Crystal::ExaminedSites(const Vector& R, const Vector& D, double margin) {
  std::vector<int> examined;
  const int count = static_cast<int>(searchSites_.size());
  const uint64_t* candidates = CandidateSites(R, D, margin);
  for (int i = 0; i < count; ++i) {
    if (candidates == nullptr || (candidates[i / 64] >> (i % 64) & 1) != 0) examined.push_back(i);
  }
  return examined;
}

void Crystal::ResetCandidates() {
  candidates_ = std::make_shared<CandidateTable>();
}

void Crystal::StartCandidateTable(double margin) {
  CandidateTable& table = *candidates_;
  table.margin = margin;
  table.maxImpact2 = maxImpact2_;
  table.ghiLimit = ghiLimit_;
  const size_t count = searchSites_.size();
  table.words =
      count > 0 && count <= 64 * kCandidateWords ? static_cast<int>((count + 63) / 64) : 0;
  const Vector& L = latticeParameter_;
  table.reach = kCandidateReach * std::max({L.x, L.y, L.z});
  table.inverseWidth = kCells / (2.0 * table.reach);
  double coneAngle = 0.0;
  DirectionCones(table.axes, coneAngle);
  table.coneAngle = coneAngle;
  const size_t cells = static_cast<size_t>(kCells) * kCells * kCells;
  table.views.assign(table.words == 0 ? 0 : cells * count, CandidateView());
  table.viewsMade.assign(table.words == 0 ? 0 : cells, 0);
  table.lists.assign(table.words == 0 ? 0 : cells * kDirectionBins * table.words, 0);
  table.listMade.assign(table.words == 0 ? 0 : cells * kDirectionBins, 0);
}

void Crystal::MakeCandidateViews(int cell) {
  CandidateTable& table = *candidates_;
  const size_t count = searchSites_.size();
  const double width = 1.0 / table.inverseWidth;
  const double h = 0.5 * width + kLengthSlack;  // half-size of a cell, with slack
  const double cellRadius = h * std::sqrt(3.0);
  // The tests of the search, widened by the margin: the near sphere, the cylinder's radius,
  // and how far behind the particle the cylinder may begin (the least forward distance
  // minus the margin, when that is negative).
  const double margin = table.margin;
  const double nearReach = kNearSiteRadius + margin + kLengthSlack;
  const double radius = std::sqrt(maxImpact2_) + margin;
  const double behind = std::max(0.0, margin - ghiLimit_ - kTransportTolerance);
  const double besideReach = std::sqrt(radius * radius + behind * behind) + kLengthSlack;
  const Vector centre(-table.reach + (cell / (kCells * kCells) + 0.5) * width,
                      -table.reach + (cell / kCells % kCells + 0.5) * width,
                      -table.reach + (cell % kCells + 0.5) * width);
  CandidateView* views = table.views.data() + static_cast<size_t>(cell) * count;
  for (size_t i = 0; i < count; ++i) {
    const SearchSite& site = searchSites_[i];
    const Vector v(site.x - centre.x, site.y - centre.y, site.z - centre.z);
    const double ex = std::max(std::fabs(v.x) - h, 0.0), ey = std::max(std::fabs(v.y) - h, 0.0),
                 ez = std::max(std::fabs(v.z) - h, 0.0);
    const double boxDistance = std::sqrt(ex * ex + ey * ey + ez * ez);
    const double r = Norm(v);
    CandidateView& view = views[i];
    view.cosine = -2.0;  // every direction
    if (boxDistance <= nearReach || boxDistance <= besideReach || r <= cellRadius) continue;
    // Farther than the cylinder's radius from every point of the cell: the site must lie
    // ahead, within asin(radius / distance) of the cylinder's axis.
    const double angle =
        std::asin(cellRadius / r) + std::asin(radius / boxDistance) + table.coneAngle + kAngleSlack;
    if (angle >= kPi) continue;
    view.x = v.x / r, view.y = v.y / r, view.z = v.z / r;
    view.cosine = std::cos(angle) - kAngleSlack;
  }
  table.viewsMade[cell] = 1;
}

void Crystal::MakeCandidateList(int cell, int bin) {
  CandidateTable& table = *candidates_;
  if (!table.viewsMade[cell]) MakeCandidateViews(cell);
  const size_t count = searchSites_.size();
  const CandidateView* views = table.views.data() + static_cast<size_t>(cell) * count;
  const size_t list = static_cast<size_t>(bin) * kCells * kCells * kCells + cell;
  uint64_t* bits = table.lists.data() + list * table.words;
  const Vector& A = table.axes[bin];
  for (size_t i = 0; i < count; ++i) {
    const CandidateView& view = views[i];
    const bool kept = view.x * A.x + view.y * A.y + view.z * A.z >= view.cosine;
    bits[i / 64] |= static_cast<uint64_t>(kept) << (i % 64);
  }
  table.listMade[list] = 1;
}

}  // namespace ruvak
