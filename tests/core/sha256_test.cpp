// SHA-256 against the published test vectors (FIPS 180-4 examples and NIST's long messages),
// fed whole and in uneven pieces that straddle the 64-byte blocks and the padding boundary.
#include "core/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace ruvak {
namespace {

struct Vector {
  std::string message;
  const char* digest;
};

std::string Repeated(char c, size_t n) {
  return std::string(n, c);
}

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {Repeated('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, PublishedVectorsWholeAndInPieces) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Sha256Hex(v.message), v.digest) << v.message.size() << " bytes";
    for (size_t piece : {1u, 55u, 63u, 64u, 65u}) {
      Sha256 hash;
      for (size_t at = 0; at < v.message.size(); at += piece) {
        hash.Update(v.message.data() + at, std::min(piece, v.message.size() - at));
      }
      EXPECT_EQ(hash.HexDigest(), v.digest) << v.message.size() << " bytes by " << piece;
    }
  }
}

TEST(Sha256Test, FileDigestIsTheDigestOfItsBytesAndEmptyWhenUnreadable) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/input.in";
  testing::WriteWholeFile(path, "abc");
  EXPECT_EQ(Sha256OfFile(path), kVectors[1].digest);
  EXPECT_EQ(Sha256OfFile(dir.path() + "/missing.in"), "");
}

}  // namespace
}  // namespace ruvak
