#include "physics/trajectory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"
#include "core/terminal.h"
#include "physics/indexes.h"

namespace ruvak {
namespace {

// Metres to Angstrom, as a factor (the force loop multiplies rather than divides).
constexpr double kMetresToAngstrom = 1.0 / kAngstrom;

// Prints a progress text on standard error and backs the cursor over it, so that the next
// text overwrites it. Only a terminal shows that; in a file or a pipe the backspaces would
// pile up, and the table generation says when it starts and ends instead.
void ShowProgress(const char* text) {
  if (!StandardErrorIsTerminal()) return;
  const std::string back(std::string(text).size(), '\b');
  LogErr() << text;
  LogErr() << back.c_str();
  LogErr().flush();
}

}  // namespace

void TC::Init(double Z1_, double Z2_, double W1, double W2, int n, int screening_type,
              const std::string& screeningFolder) {
  Z1 = Z1_;
  Z2 = Z2_;
  m1 = W1 * kAtomicMassUnit;
  m2 = W2 * kAtomicMassUnit;
  inv_m1 = 1.0 / m1;
  inv_m2 = 1.0 / m2;
  K = Z1 * kCoulombConstant * Z2 * kElementaryCharge * kElementaryCharge;
  screening.Init(static_cast<int>(std::lround(Z1)), static_cast<int>(std::lround(Z2)),
                 screening_type, screeningFolder);
  const long entries = static_cast<long>(n) * N_S * kNodeValues;
  table_.reset(new (std::nothrow) float[entries]);
  if (table_ == nullptr) {
    FailRaw(kStatusNoMemory, "\n# Error: TC::Init, Can not allocate " +
                                 std::to_string(entries * static_cast<long>(sizeof(float))) +
                                 " bytes\n\n");
  }
  std::fill(table_.get(), table_.get() + entries, 1.0f);
  table_indexes_ = n;
}

void TC::SetOrientation(double phi, double theta, double alpha) {
  // Turn about z by phi, about y by theta, then about x (the incoming direction) by alpha.
  const double cf = std::cos(phi), sf = std::sin(phi);
  const double ct = std::cos(theta), st = std::sin(theta);
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double rotation[3][3] = {{cf * ct, cf * st * sa - sf * ca, cf * st * ca + sf * sa},
                                 {sf * ct, sf * st * sa + cf * ca, sf * st * ca - cf * sa},
                                 {-st, ct * sa, ct * ca}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R[i][j] = rotation[i][j];
      Rt[j][i] = rotation[i][j];
    }
  }
}

TC::Vec3 TC::ToIntegrationFrame(const Vec3& v) const {
  return {R[0][0] * v.x + R[0][1] * v.y + R[0][2] * v.z,
          R[1][0] * v.x + R[1][1] * v.y + R[1][2] * v.z,
          R[2][0] * v.x + R[2][1] * v.y + R[2][2] * v.z};
}

TC::Vec3 TC::ToCollisionFrame(const Vec3& v) const {
  return {Rt[0][0] * v.x + Rt[0][1] * v.y + Rt[0][2] * v.z,
          Rt[1][0] * v.x + Rt[1][1] * v.y + Rt[1][2] * v.z,
          Rt[2][0] * v.x + Rt[2][1] * v.y + Rt[2][2] * v.z};
}

void TC::StartTrajectory(double E, double x, double y, double z) {
  p = std::sqrt(y * y + z * z);
  pos_p = ToIntegrationFrame({x, y, z});
  pos_t = {0, 0, 0};
  // The base step lets the projectile cover 0.001 Angstrom at its initial speed.
  const double speed0 = std::sqrt(2.0 * E / m1);
  dt = kTrajectoryStepTravel * kAngstrom / speed0;
  dt_half = dt / 2;
  dt2_half = dt * dt / 2;
  const Vec3 direction = ToIntegrationFrame({1, 0, 0});
  vel_p = {speed0 * direction.x, speed0 * direction.y, speed0 * direction.z};
  vel_t = {0, 0, 0};
  acc_p = acc_t = {0, 0, 0};
  acc_energy = acc_length = 0;
}

void TC::Accelerate(Motion& m) const {
  const Vec3 d{m.pos_p.x - m.pos_t.x, m.pos_p.y - m.pos_t.y, m.pos_p.z - m.pos_t.z};
  const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
  m.r = std::sqrt(r2);
  const double inv_r = 1.0 / m.r;
  // V = K phi(r) / r, cut off from 4.99 Angstrom on; F = -dV/dr, positive when repulsive.
  // The force along d is (F / r) d, with (dV/dr) / r = K / r^2 (phi' - phi / r).
  const SSF::Value screen = screening.At(m.r * kMetresToAngstrom);
  const double dV_dr_over_r =
      K * inv_r * inv_r * (screen.dphi * kMetresToAngstrom - screen.phi * inv_r);
  const double along_p = -dV_dr_over_r * inv_m1;
  const double along_t = dV_dr_over_r * inv_m2;
  m.acc_p = {along_p * d.x, along_p * d.y, along_p * d.z};
  m.acc_t = {along_t * d.x, along_t * d.y, along_t * d.z};
}

double TC::StepLength(const Motion& m) const {
  // Near the closest approach of a fast, close collision the base step would carry the
  // atoms across a good part of their distance; there the step is cut so that neither the
  // relative velocity nor the relative acceleration moves them by more than 2 % of it.
  const double limit = kTrajectoryMaxRelativeStep * m.r;
  double h = dt;
  const Vec3 v{m.vel_p.x - m.vel_t.x, m.vel_p.y - m.vel_t.y, m.vel_p.z - m.vel_t.z};
  const double v2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (v2 * h * h > limit * limit) h = limit / std::sqrt(v2);
  const Vec3 a{m.acc_p.x - m.acc_t.x, m.acc_p.y - m.acc_t.y, m.acc_p.z - m.acc_t.z};
  const double a2 = a.x * a.x + a.y * a.y + a.z * a.z;
  if (0.25 * a2 * h * h * h * h > limit * limit) h = std::sqrt(2.0 * limit / std::sqrt(a2));
  return h;
}

long TC::FlyApart(Motion& m) const {
  // Beyond the reach of the potential the atoms move on straight lines, and the steps
  // would carry them along exactly so. Once they recede there, jump to the first step at
  // which they are more than 10 Angstrom apart: the same end, without some 5000 steps.
  if (m.acc_p.x != 0 || m.acc_p.y != 0 || m.acc_p.z != 0) return 0;
  const Vec3 d{m.pos_p.x - m.pos_t.x, m.pos_p.y - m.pos_t.y, m.pos_p.z - m.pos_t.z};
  const Vec3 v{m.vel_p.x - m.vel_t.x, m.vel_p.y - m.vel_t.y, m.vel_p.z - m.vel_t.z};
  const double approach = d.x * v.x + d.y * v.y + d.z * v.z;
  if (approach <= 0) return 0;
  const double v2 = v.x * v.x + v.y * v.y + v.z * v.z;
  const double end = kTrajectoryEnd * kAngstrom;
  const double reach = m.r * m.r - end * end;
  const double time = (-approach + std::sqrt(approach * approach - v2 * reach)) / v2;
  const long steps = static_cast<long>(std::floor(time / dt)) + 1;
  const double flight = steps * dt;
  m.pos_p = {m.pos_p.x + m.vel_p.x * flight, m.pos_p.y + m.vel_p.y * flight,
             m.pos_p.z + m.vel_p.z * flight};
  m.pos_t = {m.pos_t.x + m.vel_t.x * flight, m.pos_t.y + m.vel_t.y * flight,
             m.pos_t.z + m.vel_t.z * flight};
  Accelerate(m);
  return steps;
}

void TC::Step(Motion& m, double h) const {
  // Velocity Verlet: positions advance with the acceleration at the old positions, the
  // force is evaluated again at the new positions, and the velocities advance with the
  // mean of the old and the new accelerations. This conserves the energy of the pair.
  const double h2_half = (h == dt) ? dt2_half : h * h / 2;
  const double h_half = (h == dt) ? dt_half : h / 2;
  m.pos_p = {m.pos_p.x + m.vel_p.x * h + m.acc_p.x * h2_half,
             m.pos_p.y + m.vel_p.y * h + m.acc_p.y * h2_half,
             m.pos_p.z + m.vel_p.z * h + m.acc_p.z * h2_half};
  m.pos_t = {m.pos_t.x + m.vel_t.x * h + m.acc_t.x * h2_half,
             m.pos_t.y + m.vel_t.y * h + m.acc_t.y * h2_half,
             m.pos_t.z + m.vel_t.z * h + m.acc_t.z * h2_half};
  const Vec3 old_p = m.acc_p, old_t = m.acc_t;
  Accelerate(m);
  m.vel_p = {m.vel_p.x + (old_p.x + m.acc_p.x) * h_half, m.vel_p.y + (old_p.y + m.acc_p.y) * h_half,
             m.vel_p.z + (old_p.z + m.acc_p.z) * h_half};
  m.vel_t = {m.vel_t.x + (old_t.x + m.acc_t.x) * h_half, m.vel_t.y + (old_t.y + m.acc_t.y) * h_half,
             m.vel_t.z + (old_t.z + m.acc_t.z) * h_half};
}

void TC::Integrate() {
  // The state lives in a local record during the loop so that it stays in registers.
  Motion m{pos_p, vel_p, acc_p, pos_t, vel_t, acc_t, r};
  // Farther than any start, so that the first steps never count as receding.
  double r_prev = 10 * kTrajectoryEnd * kAngstrom;
  Accelerate(m);
  long steps = 0;
  while (steps < kTrajectoryMaxSteps) {
    // Over when the atoms recede from each other and are more than 10 Angstrom apart.
    if (m.r > r_prev && m.r > kTrajectoryEnd * kAngstrom) break;
    r_prev = m.r;
    const long flown = FlyApart(m);
    if (flown > 0) {
      steps += flown;
      continue;
    }
    Step(m, StepLength(m));
    ++steps;
  }
  pos_p = m.pos_p, vel_p = m.vel_p, acc_p = m.acc_p;
  pos_t = m.pos_t, vel_t = m.vel_t, acc_t = m.acc_t;
  r = m.r;
  steps_ = steps;
  acc_energy /= kElementaryCharge;
  acc_length *= 1.0 / kAngstrom;
}

CollisionOutcome TC::Analyse() const {
  CollisionOutcome out{};
  const auto norm2 = [](const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
  out.e_projectile = 0.5 * m1 * norm2(vel_p) / kElementaryCharge;
  out.e_recoil = 0.5 * m2 * norm2(vel_t) / kElementaryCharge;

  // Projectile: the outgoing asymptote, followed back to where it crosses the incoming
  // line at distance p from the axis through the target's start.
  const Vec3 e0 = ToIntegrationFrame({1, 0, 0});
  const double tan_chi = std::tan(Deflection());
  const double s = pos_p.x * e0.x + pos_p.y * e0.y + pos_p.z * e0.z;
  const double d = std::sqrt(std::max(norm2(pos_p) - s * s, 0.0));
  out.x_p = std::abs(tan_chi) <= kTrajectoryFlatSlope ? 0.0 : s - (d - p) / tan_chi;

  // Recoil: its outgoing line in the collision frame, crossed with the axis z = 0.
  const Vec3 U = ToCollisionFrame(vel_t);
  const Vec3 w = ToCollisionFrame(pos_t);
  double t;
  if (std::abs(U.x) >= kTrajectoryFlatSlope) {
    t = U.z / U.x;
  } else {
    t = U.z > 0 ? kTrajectorySteepSlope : -kTrajectorySteepSlope;
  }
  out.x_t = std::abs(t) <= kTrajectoryFlatSlope ? w.x : w.x - w.z / t;
  out.cos_recoil = U.x / std::max(std::sqrt(norm2(U)), kTrajectorySmallSpeed);

  out.x_p /= kAngstrom;
  out.x_t /= kAngstrom;
  out.acc_energy = acc_energy;
  out.acc_length = acc_length;
  return out;
}

double TC::Deflection() const {
  const Vec3 e0 = ToIntegrationFrame({1, 0, 0});
  const double speed = std::sqrt(vel_p.x * vel_p.x + vel_p.y * vel_p.y + vel_p.z * vel_p.z);
  return std::acos(
      std::clamp((vel_p.x * e0.x + vel_p.y * e0.y + vel_p.z * e0.z) / speed, -1.0, 1.0));
}

void TC::StoreNode(int index, int iE, int iS, CollisionOutcome o) {
  RUVAK_ASSERT(index >= 0 && index < table_indexes_);
  // The trajectories start a few Angstrom before the target atom and so miss part of the
  // forward push of the approach: the slowly separating recoil of a distant pass can come
  // out slightly backwards. An elastic collision never sends the recoil backwards; such a
  // node takes the cosine of the two-body kinematics, sin(theta / 2) = sqrt(T / (gamma E)).
  if (o.cos_recoil <= 0.0) {
    const double gamma = 4.0 * m1 * m2 / ((m1 + m2) * (m1 + m2));
    const double ratio = std::max(o.e_recoil, 0.0) / (gamma * EnergyCell(iE).low);
    o.cos_recoil = std::sqrt(std::min(ratio, 1.0));
  }
  float* node = &table_[index * N_S * kNodeValues + iS * kNodeValues];
  const double values[kNodeValues] = {o.x_p,      o.x_t,        o.cos_recoil, o.e_projectile,
                                      o.e_recoil, o.acc_energy, o.acc_length};
  for (int k = 0; k < kNodeValues; ++k) node[k] = static_cast<float>(values[k]);
}

void TC::ComputeIndex(int iE) {
  const std::time_t start = std::time(nullptr);
  const double E = EnergyCell(iE).low * kElementaryCharge;
  for (int i_phi = 0; i_phi < N_PHI; ++i_phi) {
    for (int i_theta = 0; i_theta < N_THETA; ++i_theta) {
      for (int i_alpha = 0; i_alpha < N_ALPHA; ++i_alpha) {
        SetOrientation(PhiCell(i_phi).low, ThetaCell(i_theta).low, AlphaCell(i_alpha).low);
        for (int iS = 0; iS < N_S; ++iS) {
          // The projectile starts 3 Angstrom before the target atom, already inside the
          // potential, offset sideways by the impact parameter.
          StartTrajectory(E, -kTrajectoryStart * kAngstrom, 0.0, ImpactCell(iS).low * kAngstrom);
          Integrate();
          StoreNode(iE + i_phi + i_theta + i_alpha, iE, iS, Analyse());
        }
      }
    }
  }
  char text[128];
  std::snprintf(text, sizeof text, "(%3d:%3d) %lf seconds", iE, 0,
                std::difftime(std::time(nullptr), start));
  ShowProgress(text);
  std::snprintf(text, sizeof text, "# Index %3d/%3d calculated in %.2lf seconds", iE, N_ENERGY - 1,
                std::difftime(std::time(nullptr), start));
  ShowProgress(text);
}

void TC::SAVE_ASCII(const std::string& path, int n) const {
  char header[200];
  std::fill(header, header + sizeof header, '%');
  header[199] = '\n';
  std::snprintf(header, 17, "nE=%2d,nS=%2d,nV=%1d", N_ENERGY, N_S, kNodeValues);
  std::memcpy(header + kTableFormatOffset, kTableFormatMark, sizeof kTableFormatMark - 1);
  const bool written = WriteCacheFile(path, [&](std::FILE* file) {
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;
    for (int iE = 0; iE < n; ++iE) {
      for (int iS = 0; iS < N_S; ++iS) {
        for (int k = 0; k < kNodeValues; ++k) {
          const char* separator = k + 1 < kNodeValues ? " " : "\n";
          if (std::fprintf(file, "%15.6f%s", Node(iE, iS, k), separator) < 0) return false;
        }
      }
    }
    return true;
  });
  if (!written) Fail(kStatusCannotRead, "TC::SAVE_ASCII", "Can't open file " + path);
}

}  // namespace ruvak
