#include "differencing/line_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace duotext {
namespace {

// The bytes 0, 1, 2 and so on: the messages of the published vectors.
std::string Counting(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    bytes += static_cast<char>(i);
  }
  return bytes;
}

// The vectors of SipHash-2-4's definition: key 00 01 ... 0f, messages of
// the counting bytes.
TEST(SipHashTest, PublishedVectorsOfSipHash24) {
  const HashKey key{0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
  EXPECT_EQ(0x726FDB47DD0E0E31ull, (SipHash<2, 4>(key, "", 0)));
  const std::string fifteen = Counting(15);
  EXPECT_EQ(0xA129CA6149BE45E5ull,
            (SipHash<2, 4>(key, fifteen.data(), fifteen.size())));
}

// SipHash-1-3 under the zero key, as another implementation (the one of
// an interpreter's string hashes) gives it, for messages that end on a
// word, inside one, and after several.
TEST(SipHashTest, VectorsOfSipHash13) {
  static const struct {
    std::string message;
    uint64_t hash;
  } kCases[] = {
      {"a", 4644417185603328019ull},
      {"abc", 13851880170939887858ull},
      {Counting(15), 17514137373579004394ull},
      {Counting(16), 9904005486622393783ull},
      {Counting(63), 4061470857350050649ull},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.hash,
              (SipHash<1, 3>(HashKey{}, c.message.data(), c.message.size())))
        << c.message.size();
  }
}

// The line hash follows its key: another key, other hashes.
TEST(SipHashTest, LineHashFollowsTheKey) {
  const HashKey saved = lineHashKey;
  int same = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string line = "line " + std::to_string(i);
    FixLineHashKey(HashKey{1, 2});
    const uint32_t first = LineHash(line.data(), line.size());
    FixLineHashKey(HashKey{3, 4});
    same += first == LineHash(line.data(), line.size());
  }
  FixLineHashKey(saved);
  EXPECT_LT(same, 2);
}

}  // namespace
}  // namespace duotext
