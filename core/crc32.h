#pragma once
// CRC-32 with the polynomial of IEEE 802.3 (zlib's), the checksum of the table caches.

#include <cstddef>
#include <cstdint>

namespace ruvak {

// CRC-32 of `size` bytes, continuing from `crc` (0 to start).
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

// For tests that compare the two ways: Crc32 folds long buffers 64 bytes at a time with
// carry-less multiplication (PCLMULQDQ) where the processor has it; `folding` false takes
// eight bytes at a time from tables.
bool HaveFoldingCrc32();
uint32_t Crc32With(const void* data, size_t size, uint32_t crc, bool folding);

}  // namespace ruvak
