#pragma once
// The physics tables a run needs, prepared once by the master before any worker starts:
// the density table of every layer, the nuclear scattering table of every pair of a moving
// and a target element, their local electronic stopping, and the non-local stopping of
// every moving element in every layer at each simulation's RS0. The workers then only read
// them, instead of building the same tables at the same time.

#include <vector>

namespace ruvak {

struct Parameters;

// Atom numbers (1-based) of the elements that move (the projectiles of every simulation,
// and every target element when recoils are followed) and of the target elements.
struct RunElements {
  std::vector<int> moving;
  std::vector<int> target;
};

RunElements ElementsOfRun(const Parameters& p);

// After SetUpRun: builds what is not cached yet; reads what is.
void PrepareTables(Parameters& p);

}  // namespace ruvak
