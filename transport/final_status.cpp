#include "transport/final_status.h"

#include <cstdio>

#include "core/log.h"

namespace ruvak {

void SetFinalStatus(Particle& particle, int ionStatus, int recoilStatus, const char* report) {
  if (particle.Status == kProjectile) {
    particle.Status = ionStatus;
  } else if (particle.Status == kSecondaryProj) {
    particle.Status = recoilStatus;
  } else {
    // The run goes on: the particle still finishes, with the status it had.
    LogErrorf("%s%s %d\n", report, StatusName(particle), particle.Status);
  }
}

void Retire(const Particle& particle, List<Particle>& finalList, List<Particle>& cascade) {
  finalList.Add(particle);
  cascade.DeleteAt(1);
}

}  // namespace ruvak
