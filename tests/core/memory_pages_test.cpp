// Asking for pages ahead of their first write never changes what the memory holds.

#include "core/memory_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruvak {
namespace {

TEST(MemoryPages, PrefaultKeepsContents) {
  // Ranges that start and end inside a page, span less than one, or are empty.
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t bytes;
  } cases[] = {{"whole buffer", 0, 1 << 20},
               {"unaligned ends", 123, (1 << 20) - 4000},
               {"inside one page", 10, 100},
               {"empty", 5000, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> before = buffer;
    PrefaultPages(buffer.data() + c.offset, c.bytes);
    EXPECT_EQ(buffer, before) << c.name;
  }
  PrefaultPages(nullptr, 0);
}

TEST(MemoryPages, PrefaultedFreshMemoryReadsZero) {
  const std::size_t bytes = 64 * 4096;
  void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  PrefaultPages(region, bytes);
  const auto* bytesRead = static_cast<const std::uint8_t*>(region);
  std::size_t nonZero = 0;
  for (std::size_t i = 0; i < bytes; ++i) nonZero += bytesRead[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  ::munmap(region, bytes);
}

}  // namespace
}  // namespace ruvak
