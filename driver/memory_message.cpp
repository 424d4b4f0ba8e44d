#include "driver/memory_message.h"

#include <cstring>
#include <utility>

#include "core/error.h"

namespace ruvak {

namespace {

// Every call is preceded by one kind byte and its count as an int32.
constexpr std::size_t kCallHeader = 1 + sizeof(int32_t);

}  // namespace

void MemoryMessage::Clear() {
  data_.clear();
  read_ = 0;
}

void MemoryMessage::Assign(std::vector<uint8_t> bytes) {
  data_ = std::move(bytes);
  read_ = 0;
}

void MemoryMessage::PutRaw(Kind kind, const void* values, int count, std::size_t size) {
  RUVAK_ASSERT(count >= 0);
  const std::size_t start = data_.size();
  const std::size_t length = size * static_cast<std::size_t>(count);
  data_.resize(start + kCallHeader + length);
  data_[start] = kind;
  const int32_t count32 = count;
  std::memcpy(&data_[start + 1], &count32, sizeof count32);
  if (length > 0) std::memcpy(&data_[start + kCallHeader], values, length);
}

// Sender and receiver run the same program, so a call that does not match the packed one
// is a programming error.
void MemoryMessage::TakeRaw(Kind kind, void* values, int count, std::size_t size) {
  const std::size_t length = size * static_cast<std::size_t>(count);
  RUVAK_ASSERT(read_ + kCallHeader <= data_.size());
  int32_t packed = 0;
  std::memcpy(&packed, &data_[read_ + 1], sizeof packed);
  RUVAK_ASSERT(data_[read_] == kind && packed == count);
  RUVAK_ASSERT(read_ + kCallHeader + length <= data_.size());
  if (length > 0) std::memcpy(values, &data_[read_ + kCallHeader], length);
  read_ += kCallHeader + length;
}

}  // namespace ruvak
