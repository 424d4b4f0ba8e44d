#pragma once
// SHA-256 digests (FIPS 180-4), used to tie a result to the exact input file it came from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruvak {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t bytes);
  // The digest as 64 lowercase hexadecimal digits. Ends the computation: call once.
  std::string HexDigest();

 private:
  void Compress(const uint8_t block[64]);

  uint32_t state_[8];
  uint8_t block_[64] = {};
  size_t blockFill_ = 0;
  uint64_t totalBytes_ = 0;
};

// Digest of a byte string.
std::string Sha256Hex(std::string_view bytes);

// Digest of the contents of file `path`; empty text when it cannot be read.
std::string Sha256OfFile(const std::string& path);

}  // namespace ruvak
