#include "core/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RUVAK_FOLDING_CRC 1
#endif

namespace ruvak {

namespace {

// The reflected CRC-32 (polynomial 0xEDB88320) of every byte value, and in row k the CRC of
// that byte followed by k zero bytes: eight rows let the sum take eight bytes per step
// ("slicing by eight") with the same result as one byte at a time.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xffu];
  return tables;
}

// The register of the sum (the CRC before its final inversion) after `size` more bytes.
uint32_t SliceByEight(const unsigned char* bytes, size_t size, uint32_t state) {
  static const CrcTables t = MakeCrcTables();
  for (; size >= 8; size -= 8, bytes += 8) {
    // Bytes taken one by one into the low word, so the result does not depend on the
    // machine's byte order.
    const uint32_t low = state ^ (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                  uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
    state = t[7][low & 0xffu] ^ t[6][(low >> 8) & 0xffu] ^ t[5][(low >> 16) & 0xffu] ^
            t[4][low >> 24] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
  }
  for (; size > 0; --size, ++bytes) state = t[0][(state ^ *bytes) & 0xffu] ^ (state >> 8);
  return state;
}

#if defined(RUVAK_FOLDING_CRC)

bool HaveFolding() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

#pragma GCC push_options
#pragma GCC target("pclmul,sse4.1")

// Folding constants of the reflected polynomial: x^(k) mod P(x) for the distances of one
// fold (four blocks of 16 bytes, then one block), the last 64 and 32 bits, and the
// Barrett reduction (the polynomial P' and mu' = x^64 / P), each bit-reflected.
constexpr uint64_t kFold4Low = 0x154442bd4, kFold4High = 0x1c6e41596;
constexpr uint64_t kFold1Low = 0x1751997d0, kFold1High = 0x0ccaa009e;
constexpr uint64_t kFold32 = 0x163cd6124;
constexpr uint64_t kPolynomial = 0x1db710641, kMu = 0x1f7011641;

inline __m128i Load(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// x times x^(distance) mod P, folded onto the block `distance` further on.
inline __m128i Fold(__m128i x, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                       _mm_clmulepi64_si128(x, constants, 0x11));
}

// The register after a whole number of 16-byte blocks, at least four of them.
uint32_t FoldBlocks(const unsigned char* bytes, size_t size, uint32_t state) {
  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = Load(bytes + 16), x3 = Load(bytes + 32), x4 = Load(bytes + 48);
  bytes += 64;
  size -= 64;
  const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
  for (; size >= 64; size -= 64, bytes += 64) {
    x1 = _mm_xor_si128(Fold(x1, fold4), Load(bytes));
    x2 = _mm_xor_si128(Fold(x2, fold4), Load(bytes + 16));
    x3 = _mm_xor_si128(Fold(x3, fold4), Load(bytes + 32));
    x4 = _mm_xor_si128(Fold(x4, fold4), Load(bytes + 48));
  }
  const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
  x1 = _mm_xor_si128(Fold(x1, fold1), x2);
  x1 = _mm_xor_si128(Fold(x1, fold1), x3);
  x1 = _mm_xor_si128(Fold(x1, fold1), x4);
  for (; size >= 16; size -= 16, bytes += 16) x1 = _mm_xor_si128(Fold(x1, fold1), Load(bytes));
  // 128 bits to 64 (with 32 zero bits appended), then to 32.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(fold1, x1, 0x01));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32),
                                                                 _mm_set_epi64x(0, kFold32), 0x00));
  // Barrett reduction to the 32-bit register.
  const __m128i barrett = _mm_set_epi64x(kMu, kPolynomial);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

#pragma GCC pop_options

#else

bool HaveFolding() {
  return false;
}
uint32_t FoldBlocks(const unsigned char* bytes, size_t size, uint32_t state) {
  return SliceByEight(bytes, size, state);
}

#endif

}  // namespace

bool HaveFoldingCrc32() {
  return HaveFolding();
}

uint32_t Crc32With(const void* data, size_t size, uint32_t crc, bool folding) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t state = ~crc;
  if (folding && HaveFolding() && size >= 64) {
    const size_t blocks = size & ~size_t{15};
    state = FoldBlocks(bytes, blocks, state);
    bytes += blocks;
    size -= blocks;
  }
  return ~SliceByEight(bytes, size, state);
}

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  return Crc32With(data, size, crc, true);
}

}  // namespace ruvak
