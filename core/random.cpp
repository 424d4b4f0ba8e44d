#include "core/random.h"

#include <cmath>
#include <iostream>

#include "core/constants.h"
#include "core/log.h"

namespace ruvak {

void InitRandom(RandomState& state, int ij, int kl) {
  // The first seed is compared unsigned, so a negative value is out of range as well.
  if (static_cast<unsigned>(ij) > static_cast<unsigned>(kRanmarMaxSeed1) || kl < 0 ||
      kl > kRanmarMaxSeed2) {
    LogErr() << "\nThe first SEED must have a value beetwen 0 and 31328"
             << "\nThe second SEED beetwen 0 and 30081" << std::endl;
  }
  int i = (ij / 177) % 177 + 2;
  int j = ij % 177 + 2;
  int k = (kl / 169) % 178 + 1;
  int l = kl % 169;
  for (int lag = 0; lag < kRanmarLags; ++lag) {
    int32_t s = 0;
    int32_t t = kRanmarModulus;
    for (int bit = 0; bit < 24; ++bit) {
      int m = ((i * j) % 179) * k % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      t /= 2;
      if ((l * m) % 64 >= 32) s += t;
    }
    state.u[lag] = s;
  }
  state.i97 = kRanmarLags - 1;
  state.j97 = 32;
  state.c = kRanmarSequenceStart;
}

double Uniform(RandomState& state) {
  int32_t v = state.u[state.i97] - state.u[state.j97];
  if (v < 0) v += kRanmarModulus;
  state.u[state.i97] = v;
  if (--state.i97 < 0) state.i97 = kRanmarLags - 1;
  if (--state.j97 < 0) state.j97 = kRanmarLags - 1;
  state.c -= kRanmarSequenceStep;
  if (state.c < 0) state.c += kRanmarSequenceModulus;
  v -= state.c;
  if (v < 0) v += kRanmarModulus;
  return v / static_cast<double>(kRanmarModulus);
}

int TestRandom() {
  // Reference draws of the published generator after seeding with 1802, 9373 and
  // discarding 20000 numbers, as integers k of k / 2^24.
  static const int32_t kExpected[6] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  RandomState state;
  InitRandom(state, 1802, 9373);
  for (int n = 0; n < 20000; ++n) Uniform(state);
  for (int n = 0; n < 6; ++n) {
    if (Uniform(state) * kRanmarModulus != kExpected[n]) return -1;
    LogErr() << "TEST " << n << " OK" << std::endl;
  }
  return 0;
}

namespace {

// cos and sin of an angle uniform over (-pi, pi], without trigonometric calls: a point
// drawn uniformly in the quarter disc gives the half angle, a last draw the sign of the
// sine. A pair at the very origin has no angle and is drawn again like one outside.
void DrawAzimuth(RandomState& state, double& cosine, double& sine) {
  double a, b, r2;
  do {
    a = Uniform(state);
    b = Uniform(state);
    r2 = a * a + b * b;
  } while (r2 > 1.0 || r2 == 0.0);
  cosine = (a * a - b * b) / r2;
  sine = 2.0 * a * b / r2;
  if (Uniform(state) > 0.5) sine = -sine;
}

}  // namespace

Rotation RandomRotation(RandomState& state) {
  double cphi, sphi, cpsi, spsi;
  DrawAzimuth(state, cphi, sphi);
  // cos(theta) uniform in (-1, 1) makes the polar axis uniform over the sphere.
  double x = Uniform(state);
  double ctheta = Uniform(state) > 0.5 ? -x : x;
  double stheta = std::sqrt(1.0 - ctheta * ctheta);
  DrawAzimuth(state, cpsi, spsi);
  return Rotation(
      Vector(ctheta * cphi * cpsi - sphi * spsi, -sphi * cpsi - ctheta * cphi * spsi,
             stheta * cphi),
      Vector(cphi * spsi + ctheta * sphi * cpsi, cpsi * cphi - ctheta * sphi * spsi, stheta * sphi),
      Vector(-stheta * cpsi, spsi * stheta, ctheta));
}

namespace {

// The factor s of cos(theta) = s (1 - cos(delta)) + cos(delta) for the divergence type.
double DrawPolarFactor(RandomState& state, int type) {
  if (type == 0) return Uniform(state);
  if (type == 1) {
    // g with density proportional to 1 + cos(g) on (-pi, pi), by rejection.
    double g, h;
    do {
      g = (2.0 * Uniform(state) - 1.0) * kPi;
      h = Uniform(state);
    } while (2.0 * h > 1.0 + std::cos(g));
    return std::cos(g);
  }
  return 0.0;
}

}  // namespace

int Diverge(RandomState& state, Vector& direction, int type, double angle) {
  if (type == 1 || type == 2) angle *= kDivergenceScale;
  double cmu = std::cos(angle * kPi / 180.0);
  double cphi, sphi;
  DrawAzimuth(state, cphi, sphi);
  double ctheta = DrawPolarFactor(state, type) * (1.0 - cmu) + cmu;
  double stheta2 = 1.0 - ctheta * ctheta;
  // Two axes perpendicular to the direction, built on a reference axis not parallel to it.
  const Vector& d = direction;
  Vector e = (1.0 - std::fabs(d.x) >= kReferenceAxisTolerance) ? Vector(1.0, 0.0, 0.0)
                                                               : Vector(0.0, 0.0, 1.0);
  Vector p = Cross(e, d);
  Vector q = d * Dot(d, e) - e;
  Vector deflected = ctheta * d + std::sqrt(stheta2 / Dot(q, q)) * sphi * q +
                     std::sqrt(stheta2 / Dot(p, p)) * cphi * p;
  direction = deflected.Normalized();
  return type;
}

double SpreadEnergy(RandomState& state, double energy, double sigma, double percentage,
                    int spreadType) {
  if (percentage != 0.0) sigma = percentage * energy / 100.0;
  if (spreadType == 1) return (Uniform(state) - 0.5) * sigma + energy;
  if (spreadType == 2) {
    // Polar method; r = 0 has no direction and is drawn again.
    double g, h, r;
    do {
      g = 2.0 * Uniform(state) - 1.0;
      h = 2.0 * Uniform(state) - 1.0;
      r = g * g + h * h;
    } while (r >= 1.0 || r == 0.0);
    return g * std::sqrt(-2.0 * std::log(r) / r) * sigma + energy;
  }
  return energy;
}

int DrawSeed(RandomState& state) {
  return static_cast<int>(Uniform(state) * kWorkerSeedRange);
}

}  // namespace ruvak
