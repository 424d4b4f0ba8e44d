#pragma once
// The end of a moving particle's life: the status it finishes with, and the report of a
// particle that was not moving as an ion or a recoil when its end came.

#include "core/atom.h"
#include "core/list.h"

namespace ruvak {

// The particle at the head of `cascade` (which must not be empty).
inline Particle& Head(List<Particle>& cascade) {
  RUVAK_ASSERT(cascade.NumberOfElements() != 0);
  return *cascade.begin();
}

// Gives a finishing particle its final status: an ion (status 1) gets `ionStatus`, a recoil
// (status 4) `recoilStatus`. Any other status is kept and reported on standard error as
// `report` followed by the status name, a blank, its number and a line end.
void SetFinalStatus(Particle& particle, int ionStatus, int recoilStatus, const char* report);

// Moves `particle` to the end of `finalList` and removes the head of `cascade`.
void Retire(const Particle& particle, List<Particle>& finalList, List<Particle>& cascade);

}  // namespace ruvak
