#pragma once
// A message held in memory: the typed values of the Packer calls in native layout, each
// call preceded by its type and count, so the receiver's calls are checked against the
// sender's one by one. The local channel sends these bytes through a socket.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/channel.h"

namespace ruvak {

class MemoryMessage : public Packer, public Unpacker {
 public:
  // Empties the message for packing.
  void Clear();
  // Takes received bytes for unpacking from the start.
  void Assign(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& Data() const { return data_; }
  // True when every packed value has been unpacked.
  bool FullyRead() const { return read_ == data_.size(); }

  void Bytes(const uint8_t* values, int count) override { Put(kByte, values, count); }
  void Shorts(const int16_t* values, int count) override { Put(kShort, values, count); }
  void Ints(const int32_t* values, int count) override { Put(kInt, values, count); }
  void ULongs(const uint32_t* values, int count) override { Put(kULong, values, count); }
  void Floats(const float* values, int count) override { Put(kFloat, values, count); }
  void Doubles(const double* values, int count) override { Put(kDouble, values, count); }

  void Bytes(uint8_t* values, int count) override { Take(kByte, values, count); }
  void Shorts(int16_t* values, int count) override { Take(kShort, values, count); }
  void Ints(int32_t* values, int count) override { Take(kInt, values, count); }
  void ULongs(uint32_t* values, int count) override { Take(kULong, values, count); }
  void Floats(float* values, int count) override { Take(kFloat, values, count); }
  void Doubles(double* values, int count) override { Take(kDouble, values, count); }

 private:
  enum Kind : uint8_t { kByte = 1, kShort, kInt, kULong, kFloat, kDouble };

  template <class T>
  void Put(Kind kind, const T* values, int count) {
    PutRaw(kind, values, count, sizeof(T));
  }
  template <class T>
  void Take(Kind kind, T* values, int count) {
    TakeRaw(kind, values, count, sizeof(T));
  }
  void PutRaw(Kind kind, const void* values, int count, std::size_t size);
  void TakeRaw(Kind kind, void* values, int count, std::size_t size);

  std::vector<uint8_t> data_;
  std::size_t read_ = 0;
};

}  // namespace ruvak
