#include "target/geometry.h"

#include <algorithm>

namespace ruvak {

namespace {

// The part of the path's parameter range [enter, leave] inside the slab low <= x <= high of
// one axis, for a path x(t) = start + step t. A path parallel to the slab is inside it for
// every t or for none; one that runs along a face only touches it.
void ClipToSlab(double start, double step, double low, double high, double& enter, double& leave) {
  if (step == 0.0) {
    if (!(low < start && start < high)) leave = -kUnbounded;
    return;
  }
  double near = (low - start) / step, far = (high - start) / step;
  if (near > far) std::swap(near, far);
  enter = std::max(enter, near);
  leave = std::min(leave, far);
}

}  // namespace

double EntryDistance(const Region& region, double depth, double lateral, double depthStep,
                     double lateralStep) {
  double enter = 0.0, leave = kUnbounded;
  ClipToSlab(depth, depthStep, region.front, region.back, enter, leave);
  ClipToSlab(lateral, lateralStep, region.left, region.right, enter, leave);
  // A path that only touches a face or an edge does not go in.
  if (!(enter < leave)) return kUnbounded;
  return enter;
}

void AddMask(Geometry& geometry, int maskLayer, double window) {
  Region& mask = geometry.regions.at(static_cast<size_t>(maskLayer));
  mask.right = 0.0;
  geometry.planar = false;
  if (window > 0.0) {
    Region beyond = mask;
    beyond.left = window;
    beyond.right = kUnbounded;
    geometry.regions.push_back(beyond);
  }
}

int Geometry::Locate(double depth, double lateral) const {
  for (int index = 0; index < Count(); ++index) {
    if (regions[index].Holds(depth, lateral)) return index;
  }
  return kNoRegion;
}

Crossing Geometry::NextCrossing(double depth, double lateral, double depthStep, double lateralStep,
                                int from) const {
  Crossing next;
  for (int index = 0; index < Count(); ++index) {
    if (index == from) continue;
    const double distance = EntryDistance(regions[index], depth, lateral, depthStep, lateralStep);
    if (distance < next.distance) next = {distance, index};
  }
  return next;
}

}  // namespace ruvak
