#pragma once
// Where a point of the target is: the region holding it, and how far a straight path runs
// before it crosses into another one. A region is a block of one layer's material bounded
// by two planes of constant depth and, across the surface, by two planes of constant
// lateral coordinate (the second axis of the target frame). The layer stack is the planar
// case: one region per layer, unbounded across the surface. A mask on the surface adds
// regions of the mask's material that cover only part of the lateral axis; what no region
// holds in front of the wafer is the gas, through which a particle flies untouched.

#include <limits>
#include <vector>

namespace ruvak {

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();
inline constexpr int kNoRegion = -1;

// A region of the target, depths and lateral coordinates in Angstrom. Its faces belong to
// it: the partner search offers the sites with front <= depth <= back and left <= lateral
// <= right.
struct Region {
  double front = -kUnbounded;
  double back = kUnbounded;
  double left = -kUnbounded;
  double right = kUnbounded;
  int layer = 0;  // 0-based position of the layer whose material fills the region

  bool LaterallyBounded() const { return left != -kUnbounded || right != kUnbounded; }
  // Strictly inside, as the layer lookup has always tested depths: a point on a face lies
  // in no region it is not already in.
  bool Holds(double depth, double lateral) const {
    return front < depth && depth < back && left < lateral && lateral < right;
  }
};

// The next region a straight path enters: how far along the path (Angstrom) and which.
struct Crossing {
  double distance = kUnbounded;
  int region = kNoRegion;
};

// The regions of the target. With a planar geometry region i is layer i and every region
// spans the whole surface; the transport then keeps to the layer lookup of the stack, which
// is this geometry's own 1-D form.
struct Geometry {
  std::vector<Region> regions;
  bool planar = true;

  int Count() const { return static_cast<int>(regions.size()); }
  // The first region (in order) strictly holding the point, or kNoRegion.
  int Locate(double depth, double lateral) const;
  // The nearest region, other than `from`, that a path from (depth, lateral) going
  // (depthStep, lateralStep) per unit length enters at a positive distance; a region the
  // point already lies in is entered at distance 0. kNoRegion when the path meets none.
  Crossing NextCrossing(double depth, double lateral, double depthStep, double lateralStep,
                        int from) const;
};

// Puts a mask of layer `maskLayer`'s material (its region in a planar geometry, between the
// layer's own depth faces) over the lateral half-plane y < 0 only: its side face, the edge
// of the mask, is the plane y = 0. With a window width w > 0 the mask also covers y > w, so
// that the opening 0 < y < w lies between two edges.
void AddMask(Geometry& geometry, int maskLayer, double window);

// The distance along a path from (depth, lateral) going (depthStep, lateralStep) per unit
// length at which it enters `region`, kUnbounded when it never does (0 when it starts
// inside or on a face and goes in).
double EntryDistance(const Region& region, double depth, double lateral, double depthStep,
                     double lateralStep);

}  // namespace ruvak
