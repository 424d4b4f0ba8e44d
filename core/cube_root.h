#pragma once
// The cube root as the GNU C library computes it (frexp, a rational first guess, one
// Halley step, the exponent divided by three), written out inline with the same
// operations in the same order, so it gives the library's cbrt bit for bit. The
// electronic stopping takes one per point of every path (the one-electron radius of the
// local density), where the library call with its own frexp and ldexp calls is a tenth of
// the run time. Zero, subnormal, infinite and NaN arguments go to the library.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ruvak {

// 2^(-2/3), 2^(-1/3), 1, 2^(1/3), 2^(2/3): the factor of the exponent's remainder -2 .. 2
// after division by three.
inline constexpr double kCubeRootFactor[5] = {1.0 / 1.5874010519681994748,
                                              1.0 / 1.2599210498948731648, 1.0,
                                              1.2599210498948731648, 1.5874010519681994748};

inline double CubeRoot(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return std::cbrt(x);
  // frexp: x = xm 2^xe with |xm| in [0.5, 1).
  const int xe = biased - 1022;
  const uint64_t mantissa = (bits & 0x000fffffffffffffULL) | (uint64_t{1022} << 52);
  double xm;
  std::memcpy(&xm, &mantissa, sizeof xm);
  const double u =
      (0.354895765043919860 +
       ((1.50819193781584896 +
         ((-2.11499494167371287 +
           ((2.44693122563534430 +
             ((-1.83469277483613086 + (0.784932344976639262 - 0.145263899385486377 * xm) * xm) *
              xm)) *
            xm)) *
          xm)) *
        xm));
  const double t2 = u * u * u;
  const double ym = u * (t2 + 2.0 * xm) / (2.0 * t2 + xm) * kCubeRootFactor[2 + xe % 3];
  // ldexp by xe / 3: a power of two in the normal range, so the product is exact.
  const uint64_t scale_bits = static_cast<uint64_t>(1023 + xe / 3) << 52;
  double scale;
  std::memcpy(&scale, &scale_bits, sizeof scale);
  return (x > 0.0 ? ym : -ym) * scale;
}

// CubeRoot of each of `count` values, in place: four at a time with AVX2 where the
// processor has it, with the same operations lane by lane, so the same bits.
void CubeRoots(double* values, int count);

// For tests that compare the two ways: `vector` false takes the values one by one.
bool HaveVectorCubeRoots();
void CubeRootsWith(double* values, int count, bool vector);

}  // namespace ruvak
