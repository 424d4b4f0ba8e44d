#include "physics/inel_local.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"
#include "physics/screening.h"

namespace ruvak {
namespace {

static_assert(std::endian::native == std::endian::little,
              "cache files hold little-endian IEEE-754 doubles, written as they sit in memory");

constexpr size_t kTableBytes = sizeof(double) * kInelGridSize;

// Velocity (atomic units) around which the electrons stop following the colliding atoms.
constexpr double kElectronFollowVelocity = 0.7;

// Velocity factor of the loss at velocity v (atomic units), given the crossover weight
// g = exp(-v^2 / 0.49). A slow atom feels friction proportional to its velocity; beyond
// kElectronFollowVelocity the electrons can no longer follow and the factor turns to 1/v.
// The two are joined by w = 1/cosh(v^2 / 0.49) = 2 g / (1 + g^2):
//   fast (1 - w) + slow w = (0.7 (1 - g)^2 / s + 2 g s) / (1 + g^2),  s = v v_Bohr,
// written with one division, every term positive.
double JoinedFactor(double v, double g) {
  // At rest there is no friction (the limit of the formula; it would be infinity minus
  // infinity if evaluated as written).
  if (!(v > 0.0)) return 0.0;
  const double s = v * kBohrVelocity;
  const double apart = (1.0 - g) * (1.0 - g);
  return (kElectronFollowVelocity * apart + 2.0 * g * s * s) / (s * (1.0 + g * g));
}

double CrossoverWeight(double v) {
  return std::exp(-v * v / (kElectronFollowVelocity * kElectronFollowVelocity));
}

double VelocityFactor(double v) {
  return JoinedFactor(v, CrossoverWeight(v));
}

// Velocity in atomic units at energy e (eV), with c = sqrt(kVelocitySquaredPerEnergy / m1);
// a (non-physical) negative energy counts as rest.
double AtomicVelocity(double c, double e) {
  return e > 0.0 ? c * std::sqrt(e) : 0.0;
}

}  // namespace

std::string Inel::FileName(int za, int zb) {
  char name[64];
  std::snprintf(name, sizeof name, "InelLocal_%02d_%02d.dat", za >= zb ? za : zb,
                za >= zb ? zb : za);
  return name;
}

const double* Inel::SetUp(int big, int small) {
  RUVAK_ASSERT(small >= 1 && big <= kInelMaxAtomicNumber);
  Table table(new (std::nothrow) double[kInelGridSize]);
  if (!table) Fail(kStatusNoMemory, "Inel::FFF", "No memory");
  const std::string path = folder_ + FileName(big, small);
  if (ReadCacheTable(path, table.get(), kInelGridSize) == CacheRead::kRead) {
    LogErrorf("# Reading %s\n", path.c_str());
  } else {
    LogErrorf("# Generating     local inelastic stopping table, Z1 = %g, Z2 = %g : ",
              static_cast<double>(big), static_cast<double>(small));
    Generate(table.get(), big, small);
    LogErrorf("%d\n", kInelGridSize);
    const bool written = WriteCacheFile(path, [&](std::FILE* file) {
      return std::fwrite(table.get(), 1, kTableBytes, file) == kTableBytes;
    });
    if (!written) Fail(kStatusCannotWrite, "Inel::FFF", "Can't write in " + path);
  }
  tables_[big][small] = std::move(table);
  return tables_[big][small].get();
}

void Inel::Generate(double* table, int big, int small) {
  UseScreeningOf(big, small);
  double d = kInelGridStart;
  for (int i = 0; i < kInelGridSize; ++i, d += kInelGridStep) table[i] = Firsov(d, big, small);
}

double Inel::Beyond(double d, double big, double small) {
  RUVAK_EXPECT(d >= 0.0);
  UseScreeningOf(static_cast<int>(big), static_cast<int>(small));
  return Firsov(d, big, small);
}

void Inel::UseScreeningOf(int big, int small) {
  if (screening_big_ == big && screening_small_ == small) return;
  screening_.Init(big, small, kUniversal, "");
  screening_big_ = big;
  screening_small_ = small;
}

double Inel::FirsovIntegral(double x0) const {
  if (x0 >= kFirsovIntegralEnd) return kFirsovIntegralTail;
  // phi is read from the radial table at r = x a; the table ends (phi = 0) at 4.99 A.
  const double a = screening_.a;
  double sum = 0.0;
  for (double x = x0; x < kFirsovIntegralEnd; x += kFirsovIntegralStep) {
    const double u = x * a / kScreeningGridStep;
    const int j = static_cast<int>(u);
    if (j > kScreeningGridSize - 3) break;  // phi = 0 from here outwards
    const double phi = screening_.phi[j] + (screening_.phi[j + 1] - screening_.phi[j]) * (u - j);
    sum += kFirsovIntegralStep * phi * phi / x;
  }
  return sum;
}

double Inel::Firsov(double d, double big, double small) const {
  // The internuclear distance is shared between the atoms at the Firsov plane.
  const double alpha = 1.0 / (1.0 + std::pow(small / big, 1.0 / 6.0));
  const double x_big = std::cbrt(big) * alpha * d / kFirsovScreeningLength;
  const double x_small = std::cbrt(small) * (1.0 - alpha) * d / kFirsovScreeningLength;
  return kFirsovPrefactor *
         (big * big * FirsovIntegral(x_big) + small * small * FirsovIntegral(x_small));
}

double LocalLoss(Inel& inel, double z1, double m1, const Vector& p0, const Vector& dir_in,
                 double e_start, double e_end, double length, double z2, const Vector& t0,
                 const Vector& t1, const Vector& dir_rec, const Vector& dir_out) {
  if (!(length > 0.0)) return 0.0;
  const double h = length / kLocalLossSubsteps;
  const Vector target_step = (t1 - t0) / kLocalLossSubsteps;
  const double c = std::sqrt(kVelocitySquaredPerEnergy / m1);
  const Inel::PairFriction friction = inel.Pair(z1, z2);
  Vector p = p0;
  Vector t = t0;
  double sum = 0.0;
  // The outgoing leg keeps the velocity factor of the start, which the incoming leg's first
  // point has too.
  const double v_start = AtomicVelocity(c, e_start);
  const double g_start = CrossoverWeight(v_start);
  const double outgoing = JoinedFactor(v_start, g_start);
  // Along the incoming leg the energy, and with it v^2, falls by the same amount from point
  // to point, so the crossover weights exp(-v^2 / 0.49) form a geometric sequence: one more
  // exponential gives them all. A start so fast that its weight is no longer a normal
  // number (v above about 18 atomic units) cannot carry the sequence; then, as for energies
  // that are not numbers, each point takes its own.
  constexpr double kPerSubstep = 1.0 / kLocalLossSubsteps;
  const double e_step = (e_end - e_start) / kLocalLossSubsteps;
  const double ratio =
      std::exp(-c * c * e_step / (kElectronFollowVelocity * kElectronFollowVelocity));
  const bool sequence = g_start >= std::numeric_limits<double>::min() && std::isfinite(ratio);
  double g = g_start;
  // Incoming leg: the energy falls linearly from e_start to e_end, the target atom
  // moves from t0 to t1.
  for (int k = 0; k < kLocalLossSubsteps; ++k) {
    double factor = outgoing;
    if (k > 0) {
      g *= ratio;
      const double e = e_start + (e_end - e_start) * (k * kPerSubstep);
      const double v = AtomicVelocity(c, e);
      factor = sequence ? JoinedFactor(v, g) : VelocityFactor(v);
    }
    sum += friction.At(Distance(p, t)) * factor;
    p += dir_in * h;
    t += target_step;
  }
  // Outgoing leg: the target atom recoils at the pace it had during the incoming leg.
  const Vector recoil_step = Normalize(dir_rec) * Norm(target_step);
  for (int k = 0; k < kLocalLossSubsteps; ++k) {
    sum += friction.At(Distance(p, t)) * outgoing;
    p += dir_out * h;
    t += recoil_step;
  }
  // F v integrated over Angstrom steps gives joules per 1e10; convert to eV.
  return sum * h * kAngstrom / kElementaryCharge;
}

}  // namespace ruvak
