#pragma once
// Classical two-body trajectories behind the nuclear scattering tables. For every node
// (energy, impact parameter) of a pair table the two atoms are followed in time as point
// masses under the screened Coulomb force until they separate; the outgoing asymptotes,
// energies and recoil direction are then read off. SI units inside (m, kg, s, J); results
// in Angstrom and eV.

#include <memory>
#include <string>

#include "core/constants.h"
#include "physics/screening.h"
#include "physics/screening_table.h"

namespace ruvak {

// Mark of the current generation of the table files, at this offset in their 200-byte
// header: tables without it were made before the recoil cosines of distant passes were
// mended and are generated again.
inline constexpr char kTableFormatMark[] = "format 2";
inline constexpr int kTableFormatOffset = 24;

// Outcome of one collision, in the order of a table node.
struct CollisionOutcome {
  double x_p;           // Angstrom: projectile's outgoing asymptote meets its incoming line
  double x_t;           // Angstrom: recoil's outgoing line meets the axis through its start
  double cos_recoil;    // cosine of the recoil direction to the incoming direction
  double e_projectile;  // eV after the collision
  double e_recoil;      // eV after the collision
  double acc_energy;    // eV, energy accumulator (always 0)
  double acc_length;    // Angstrom, length accumulator (always 0)
};

class TC {
 public:
  // Sets up the pair: atomic numbers, masses in amu, the pair's screening type (a type read
  // from a file is looked for in `screeningFolder`), and a table for n energy indexes with
  // every entry 1.0.
  void Init(double Z1, double Z2, double W1, double W2, int n, int screening_type = kUniversal,
            const std::string& screeningFolder = "./");

  // Computes the 30 nodes of energy index iE and reports progress on standard error.
  void ComputeIndex(int iE);
  // Writes the table of the first n energy indexes as a text cache file.
  void SAVE_ASCII(const std::string& path, int n) const;

  // One collision: orientation of the collision plane (radians), then the projectile of
  // energy E (J) started at (x, y, z) (m, collision frame) towards +x with the target atom
  // at rest at the origin; Integrate follows it; Analyse reads off the outcome.
  void SetOrientation(double phi, double theta, double alpha);
  void StartTrajectory(double E, double x, double y, double z);
  void Integrate();
  CollisionOutcome Analyse() const;

  // Stored node values (single precision, as in the cache file): value k of node (iE, iS).
  float Node(int iE, int iS, int k) const {
    return table_[iE * N_S * kNodeValues + iS * kNodeValues + k];
  }
  // Angle (radians) between the projectile's final velocity and its incoming direction.
  double Deflection() const;
  // Integration steps of the last trajectory.
  long Steps() const { return steps_; }
  const SSF& Screening() const { return screening; }

 private:
  struct Vec3 {
    double x, y, z;
  };
  Vec3 ToIntegrationFrame(const Vec3& v) const;
  Vec3 ToCollisionFrame(const Vec3& v) const;
  // Positions, velocities and accelerations of both atoms, and their distance (m).
  struct Motion {
    Vec3 pos_p, vel_p, acc_p;
    Vec3 pos_t, vel_t, acc_t;
    double r;
  };
  // Accelerations of both atoms at the current positions, and their distance.
  void Accelerate(Motion& m) const;
  // Time step: the base step, shortened so that the relative move stays a small fraction
  // of the distance of the atoms.
  double StepLength(const Motion& m) const;
  // One velocity-Verlet step of length h.
  void Step(Motion& m, double h) const;
  // Free flight of receding atoms out of the potential's reach to the end of the collision;
  // the number of steps it stands for, 0 when the atoms still feel each other or approach.
  long FlyApart(Motion& m) const;
  void StoreNode(int index, int iE, int iS, CollisionOutcome outcome);

  double Z1 = 0, Z2 = 0;
  double m1 = 0, m2 = 0;  // kg
  double inv_m1 = 0, inv_m2 = 0;
  double K = 0;  // J m: Z1 Z2 e^2 / (4 pi eps0)
  double p = 0;  // m, impact parameter of the current trajectory
  double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // collision frame -> integration frame
  double Rt[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 pos_p{}, vel_p{}, acc_p{};
  Vec3 pos_t{}, vel_t{}, acc_t{};
  double r = 0;  // m, distance of the atoms
  double dt = 0, dt_half = 0, dt2_half = 0;
  double acc_energy = 0, acc_length = 0;
  SSF screening;
  std::unique_ptr<float[]> table_;
  int table_indexes_ = 0;
  long steps_ = 0;
};

}  // namespace ruvak
