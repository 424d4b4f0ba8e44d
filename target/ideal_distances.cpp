#include "target/ideal_distances.h"

#include <cstring>

#include "core/error.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RUVAK_IDEAL_QUADS 1
#endif

namespace ruvak {

namespace {

// Two doubles in one SSE register; a comparison gives a lane of all ones where it holds.
using DoublePair = double __attribute__((vector_size(16)));
using MaskPair = int64_t __attribute__((vector_size(16)));

// Bit 0 set when lane 0 of a comparison holds, bit 1 for lane 1.
inline uint64_t LaneBits(MaskPair holds) {
#if defined(__SSE2__)
  return static_cast<uint64_t>(_mm_movemask_pd(reinterpret_cast<__m128d>(holds)));
#else
  return static_cast<uint64_t>((holds[0] & 1) | (holds[1] & 2));
#endif
}

DoublePair Both(double v) {
  return DoublePair{v, v};
}

}  // namespace

void IdealDistancesPairs(const IdealPass& pass) {
  const DoublePair Rx = Both(pass.R.x), Ry = Both(pass.R.y), Rz = Both(pass.R.z);
  const DoublePair Dx = Both(pass.D.x), Dy = Both(pass.D.y), Dz = Both(pass.D.z);
  const DoublePair nearReach2 = Both(pass.reach.nearReach2);
  const DoublePair xiReach = Both(pass.reach.xiReach);
  const DoublePair radiusReach2 = Both(pass.reach.radiusReach2);
  for (int base = 0; base < pass.padded; base += 64) {
    const int end = pass.padded < base + 64 ? pass.padded : base + 64;
    uint64_t nearWord = 0, aheadWord = 0;
    for (int i = base; i < end; i += 2) {
      DoublePair x, y, z;
      std::memcpy(&x, pass.siteX + i, sizeof x);
      std::memcpy(&y, pass.siteY + i, sizeof y);
      std::memcpy(&z, pass.siteZ + i, sizeof z);
      const DoublePair dx = x - Rx, dy = y - Ry, dz = z - Rz;
      const DoublePair d2 = dx * dx + dy * dy + dz * dz;
      const DoublePair xi = dx * Dx + dy * Dy + dz * Dz;
      std::memcpy(pass.d2 + i, &d2, sizeof d2);
      std::memcpy(pass.xi + i, &xi, sizeof xi);
      nearWord |= LaneBits(d2 <= nearReach2) << (i - base);
      aheadWord |= LaneBits((xi > xiReach) & (d2 - xi * xi < radiusReach2)) << (i - base);
    }
    pass.nearBits[base / 64] = nearWord;
    pass.aheadBits[base / 64] = aheadWord;
  }
}

#if defined(RUVAK_IDEAL_QUADS)

bool HaveIdealDistancesQuads() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// The same arithmetic four sites at a time. The products and sums are separate
// instructions (no fused multiply-add: the target enables AVX2 only), so every lane rounds
// exactly as the pairs do.
__attribute__((target("avx2"))) void IdealDistancesQuads(const IdealPass& pass) {
  const __m256d Rx = _mm256_set1_pd(pass.R.x), Ry = _mm256_set1_pd(pass.R.y),
                Rz = _mm256_set1_pd(pass.R.z);
  const __m256d Dx = _mm256_set1_pd(pass.D.x), Dy = _mm256_set1_pd(pass.D.y),
                Dz = _mm256_set1_pd(pass.D.z);
  const __m256d nearReach2 = _mm256_set1_pd(pass.reach.nearReach2);
  const __m256d xiReach = _mm256_set1_pd(pass.reach.xiReach);
  const __m256d radiusReach2 = _mm256_set1_pd(pass.reach.radiusReach2);
  for (int base = 0; base < pass.padded; base += 64) {
    const int end = pass.padded < base + 64 ? pass.padded : base + 64;
    uint64_t nearWord = 0, aheadWord = 0;
    for (int i = base; i < end; i += 4) {
      const __m256d dx = _mm256_sub_pd(_mm256_loadu_pd(pass.siteX + i), Rx);
      const __m256d dy = _mm256_sub_pd(_mm256_loadu_pd(pass.siteY + i), Ry);
      const __m256d dz = _mm256_sub_pd(_mm256_loadu_pd(pass.siteZ + i), Rz);
      const __m256d d2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                       _mm256_mul_pd(dz, dz));
      const __m256d xi = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, Dx), _mm256_mul_pd(dy, Dy)),
                                       _mm256_mul_pd(dz, Dz));
      _mm256_storeu_pd(pass.d2 + i, d2);
      _mm256_storeu_pd(pass.xi + i, xi);
      const __m256d near = _mm256_cmp_pd(d2, nearReach2, _CMP_LE_OQ);
      const __m256d across2 = _mm256_sub_pd(d2, _mm256_mul_pd(xi, xi));
      const __m256d ahead = _mm256_and_pd(_mm256_cmp_pd(xi, xiReach, _CMP_GT_OQ),
                                          _mm256_cmp_pd(across2, radiusReach2, _CMP_LT_OQ));
      nearWord |= static_cast<uint64_t>(_mm256_movemask_pd(near)) << (i - base);
      aheadWord |= static_cast<uint64_t>(_mm256_movemask_pd(ahead)) << (i - base);
    }
    pass.nearBits[base / 64] = nearWord;
    pass.aheadBits[base / 64] = aheadWord;
  }
}

#else

bool HaveIdealDistancesQuads() {
  return false;
}
void IdealDistancesQuads(const IdealPass& pass) {
  IdealDistancesPairs(pass);
}

#endif

void IdealDistances(const IdealPass& pass) {
  RUVAK_ASSERT(pass.padded % kIdealLanes == 0);
  if (HaveIdealDistancesQuads()) {
    IdealDistancesQuads(pass);
  } else {
    IdealDistancesPairs(pass);
  }
}

namespace {

void OrderByInsertion(const int* listed, int count, const double* xi, int* order, double* orderXi) {
  for (int n = 0; n < count; ++n) {
    const double key = xi[listed[n]];
    int at = n;
    for (; at > 0 && orderXi[at - 1] > key; --at) {
      orderXi[at] = orderXi[at - 1];
      order[at] = order[at - 1];
    }
    orderXi[at] = key;
    order[at] = listed[n];
  }
}

}  // namespace

void OrderByRanksScalar(const int* listed, int count, const double* xi, int* order,
                        double* orderXi) {
  RUVAK_ASSERT(count <= kRankedSites);
  double key[kRankedSites];
  for (int n = 0; n < count; ++n) key[n] = xi[listed[n]];
  for (int a = 0; a < count; ++a) {
    int rank = 0;
    for (int b = 0; b < a; ++b) rank += key[b] <= key[a];
    for (int b = a + 1; b < count; ++b) rank += key[b] < key[a];
    order[rank] = listed[a];
    orderXi[rank] = key[a];
  }
}

#if defined(RUVAK_IDEAL_QUADS)

// The ranks eight keys at a time: each comparison of a vector of keys with one key gives a
// byte of bits, the bits of the whole set make one word, and a rank is the number of bits
// set among the keys before (not larger) and after (smaller). Comparisons are exact, so
// this is the scalar order.
__attribute__((target("avx512f,popcnt"))) void OrderByRanksOctets(const int* listed, int count,
                                                                  const double* xi, int* order,
                                                                  double* orderXi) {
  RUVAK_ASSERT(count <= kRankedSites);
  constexpr int kVectors = kRankedSites / 8;
  alignas(64) double key[kRankedSites];
  for (int n = 0; n < count; ++n) key[n] = xi[listed[n]];
  const int vectors = (count + 7) / 8;
  __m512d keys[kVectors];
  for (int v = 0; v < vectors; ++v) {
    const int left = count - 8 * v;
    const __mmask8 lanes = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
    keys[v] = _mm512_maskz_loadu_pd(lanes, key + 8 * v);
  }
  const uint32_t present = count == 32 ? ~0u : (1u << count) - 1;
  for (int a = 0; a < count; ++a) {
    const __m512d k = _mm512_set1_pd(key[a]);
    uint32_t smaller = 0, notLarger = 0;
    for (int v = 0; v < vectors; ++v) {
      smaller |= static_cast<uint32_t>(_mm512_cmp_pd_mask(keys[v], k, _CMP_LT_OQ)) << (8 * v);
      notLarger |= static_cast<uint32_t>(_mm512_cmp_pd_mask(keys[v], k, _CMP_LE_OQ)) << (8 * v);
    }
    const uint32_t before = (1u << a) - 1;
    const int rank =
        __builtin_popcount(notLarger & before) + __builtin_popcount(smaller & present & ~before);
    order[rank] = listed[a];
    orderXi[rank] = key[a];
  }
}

bool HaveOrderByRanksOctets() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
  return have;
}

#else

void OrderByRanksOctets(const int* listed, int count, const double* xi, int* order,
                        double* orderXi) {
  OrderByRanksScalar(listed, count, xi, order, orderXi);
}
bool HaveOrderByRanksOctets() {
  return false;
}

#endif

// A step has a dozen or so sites ahead, in an order the branch predictor cannot guess: an
// insertion sort mispredicts about once per site. Counting each site's rank, the sites
// before it with a forward distance not larger and the sites after it with a smaller one,
// takes more comparisons but no branch on them, and gives the same order. Beyond
// kRankedSites the comparisons would grow too many, and the insertion sort takes over.
void OrderByForwardDistance(const int* listed, int count, const double* xi, int* order,
                            double* orderXi) {
  if (count > kRankedSites) {
    OrderByInsertion(listed, count, xi, order, orderXi);
  } else if (HaveOrderByRanksOctets()) {
    OrderByRanksOctets(listed, count, xi, order, orderXi);
  } else {
    OrderByRanksScalar(listed, count, xi, order, orderXi);
  }
}

}  // namespace ruvak
