#pragma once
// The electronic stopping a moving particle meets in the transport: the local loss of each
// close nuclear encounter (Firsov friction) and the non-local loss of the electron gas
// along every path, integrated through the layer's electron density table.

#include "core/function_ref.h"
#include "core/vector.h"
#include "physics/inel_local.h"
#include "target/path_loss.h"
#include "target/random_stopping.h"

namespace ruvak {

// The process's stopping tables, as the transport uses them. A null member switches its
// part of the loss off (tests of the pure kinematics use that).
struct ElectronicLoss {
  Inel* local = nullptr;                  // Firsov friction tables of the element pairs
  const PathLossContext* path = nullptr;  // stopping tables, models, the sites near the path
  double local_factor = 1.0;              // weights of the two parts
  double path_factor = 1.0;
  // When set ("ChannelStopping 1"), the random stopping shared between the path and the
  // collisions takes the place of both parts; `layer` is the live index of the current layer.
  SharedStopping* shared = nullptr;
  const int* layer = nullptr;
  // eV, the losses of each part handed out so far (for measurements of the stopping)
  double spentLocal = 0.0, spentPath = 0.0;

  // Local loss in eV of one collision (see LocalLoss): the particle (z1, m1) starts the
  // incoming leg at p0 along dirIn with energy eStart and ends it with eEnd; the partner
  // (z2) goes from t0 to t1 and then along dirRecoil; the particle leaves along dirOut.
  double Local(double z1, double m1, const Vector& p0, const Vector& dirIn, double eStart,
               double eEnd, double length, double z2, const Vector& t0, const Vector& t1,
               const Vector& dirRecoil, const Vector& dirOut) {
    if (local == nullptr) return 0.0;
    const double loss = local_factor * LocalLoss(*local, z1, m1, p0, dirIn, eStart, eEnd, length,
                                                 z2, t0, t1, dirRecoil, dirOut);
    spentLocal += loss;
    return loss;
  }

  // Non-local loss in eV along a straight path of `length` from `start` along unit
  // `direction`, in density table `density`, for the particle (z1, m1) going from energy e0
  // to e1 by its nuclear collisions; z2 is the atomic number of its first partner or 0.
  double Path(const EDT& density, double z1, double m1, const Vector& start,
              const Vector& direction, double e0, double e1, double length, double z2) {
    auto nothing = [] {};
    return Path(density, z1, m1, start, direction, e0, e1, length, z2, nothing);
  }

  // The same, running `meanwhile` once while the density cells of the path come from
  // memory (see PathLoss), or at once when the non-local loss is off.
  double Path(const EDT& density, double z1, double m1, const Vector& start,
              const Vector& direction, double e0, double e1, double length, double z2,
              FunctionRef<void()> meanwhile) {
    if (path == nullptr) {
      meanwhile();
      return 0.0;
    }
    const double loss =
        path_factor * PathLoss(density, static_cast<int>(z1), m1, start, direction, e0, e1, length,
                               static_cast<int>(z2), *path, meanwhile);
    spentPath += loss;
    return loss;
  }

  // The shared stopping's part along a path of `length` at `energy`, and its part for a
  // collision with an atom z2 at impact parameter p.
  double SharedPath(double z1, double m1, double energy, double length) {
    const double loss =
        path_factor * shared->Path(static_cast<int>(z1), m1, energy, length, *layer);
    spentPath += loss;
    return loss;
  }
  double SharedCollision(double z1, double m1, double z2, double p, double energy) {
    const double loss = local_factor * shared->Collision(static_cast<int>(z1), m1,
                                                         static_cast<int>(z2), p, energy, *layer);
    spentLocal += loss;
    return loss;
  }
};

}  // namespace ruvak
