#include "core/cube_root.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RUVAK_VECTOR_CUBE_ROOT 1
#endif

namespace ruvak {

namespace {

void CubeRootsOneByOne(double* values, int count) {
  for (int n = 0; n < count; ++n) values[n] = CubeRoot(values[n]);
}

#if defined(RUVAK_VECTOR_CUBE_ROOT)

bool HaveVector() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// The vector code below is compiled for AVX2 and runs only where the processor has it. AVX2
// has no fused multiply-add (that is a target of its own), so every product and sum rounds
// on its own, as in CubeRoot.
#pragma GCC push_options
#pragma GCC target("avx2")

// An integer-valued double n with |n| < 2^51 plus 2^52 holds n + 2^52 exactly: its low
// mantissa bits are then n (for n >= 0), which is how the lanes convert between integers and
// doubles without the 64-bit conversions AVX2 lacks.
constexpr double kTwoTo52 = 4503599627370496.0;

inline __m256d mul(__m256d a, __m256d b) {
  return _mm256_mul_pd(a, b);
}
inline __m256d add(__m256d a, __m256d b) {
  return _mm256_add_pd(a, b);
}
inline __m256d constant(double c) {
  return _mm256_set1_pd(c);
}

// CubeRoot of four values whose exponent field is neither 0 nor 0x7ff, with the operations of
// CubeRoot in the same order.
__m256d CubeRootLanes(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  // frexp: xm in [0.5, 1) from the mantissa, xe from the biased exponent.
  const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7ff));
  const __m256d two52 = _mm256_set1_pd(kTwoTo52);
  const __m256d xe = _mm256_sub_pd(
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_castpd_si256(two52))),
                    two52),
      _mm256_set1_pd(1022.0));
  const __m256i mantissa =
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL)),
                      _mm256_set1_epi64x(int64_t{1022} << 52));
  const __m256d xm = _mm256_castsi256_pd(mantissa);
  const __m256d p6 =
      _mm256_sub_pd(constant(0.784932344976639262), mul(constant(0.145263899385486377), xm));
  const __m256d p5 = add(constant(-1.83469277483613086), mul(p6, xm));
  const __m256d p4 = add(constant(2.44693122563534430), mul(p5, xm));
  const __m256d p3 = add(constant(-2.11499494167371287), mul(p4, xm));
  const __m256d p2 = add(constant(1.50819193781584896), mul(p3, xm));
  const __m256d u = add(constant(0.354895765043919860), mul(p2, xm));
  const __m256d t2 = mul(mul(u, u), u);
  const __m256d halley =
      _mm256_div_pd(mul(u, add(t2, mul(constant(2.0), xm))), add(mul(constant(2.0), t2), xm));
  // xe / 3 and xe % 3 as C computes them (towards zero): xe / 3.0 is never within rounding
  // of an integer it does not equal, so truncating it gives the quotient exactly.
  const __m256d third =
      _mm256_round_pd(_mm256_div_pd(xe, constant(3.0)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d remainder = _mm256_sub_pd(xe, mul(constant(3.0), third));
  __m256d factor = constant(1.0);
  for (int r = -2; r <= 2; ++r) {
    const __m256d here = _mm256_cmp_pd(remainder, constant(r), _CMP_EQ_OQ);
    factor = _mm256_blendv_pd(factor, constant(kCubeRootFactor[r + 2]), here);
  }
  __m256d ym = mul(halley, factor);
  const __m256d negative = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_NGT_UQ);
  ym = _mm256_blendv_pd(ym, _mm256_xor_pd(ym, constant(-0.0)), negative);
  // 2^(xe / 3): the biased exponent 1023 + xe / 3 (between 682 and 1364) shifted into place.
  const __m256i exponent = _mm256_castpd_si256(add(third, constant(kTwoTo52 + 1023.0)));
  return mul(ym, _mm256_castsi256_pd(_mm256_slli_epi64(exponent, 52)));
}

void CubeRootsVector(double* values, int count) {
  int n = 0;
  for (; n + 4 <= count; n += 4) {
    const __m256d x = _mm256_loadu_pd(values + n);
    const __m256i biased =
        _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(x), 52), _mm256_set1_epi64x(0x7ff));
    // Zero, subnormal, infinite and NaN values go to the library, as in CubeRoot.
    const __m256i special = _mm256_or_si256(_mm256_cmpeq_epi64(biased, _mm256_setzero_si256()),
                                            _mm256_cmpeq_epi64(biased, _mm256_set1_epi64x(0x7ff)));
    if (!_mm256_testz_si256(special, special)) {
      CubeRootsOneByOne(values + n, 4);
      continue;
    }
    _mm256_storeu_pd(values + n, CubeRootLanes(x));
  }
  CubeRootsOneByOne(values + n, count - n);
}

#pragma GCC pop_options

#else

bool HaveVector() {
  return false;
}
void CubeRootsVector(double* values, int count) {
  CubeRootsOneByOne(values, count);
}

#endif

}  // namespace

bool HaveVectorCubeRoots() {
  return HaveVector();
}

void CubeRootsWith(double* values, int count, bool vector) {
  if (vector && HaveVector()) {
    CubeRootsVector(values, count);
  } else {
    CubeRootsOneByOne(values, count);
  }
}

void CubeRoots(double* values, int count) {
  CubeRootsWith(values, count, true);
}

}  // namespace ruvak
