#include "differencing/line_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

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

// The lengths where the product hash changes how it reads a message:
// round its half words, words, 16-byte pieces and three-lane rounds.
constexpr std::size_t kLengths[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  11,
                                    12, 15, 16, 17, 23, 24, 31, 32, 33, 47,
                                    48, 49, 50, 63, 64, 96, 97, 145};

const ProductKey kKey = ProductKeyOf(HashKey{0x0123456789ABCDEFull, 42});

// A message of "length" bytes that differs from its neighbours'.
std::string Message(std::size_t length, uint32_t seed) {
  std::mt19937 random(seed * 1000003u + static_cast<uint32_t>(length));
  std::string bytes(length, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random());
  }
  return bytes;
}

// The hash reads the message's bytes and nothing around them: the same
// bytes anywhere, with other bytes before and after, hash alike, and a
// change of any bit of any byte, or of the length, changes the hash.
TEST(ProductHashTest, EveryByteOfTheMessageAndNoOtherCounts) {
  std::set<uint64_t> ofLength;
  for (std::size_t length : kLengths) {
    SCOPED_TRACE(length);
    const std::string message = Message(length, 1);
    const uint64_t hash = ProductHash(kKey, message.data(), length);
    for (std::size_t offset = 0; offset < 8; ++offset) {
      std::string placed = Message(length + 32, static_cast<uint32_t>(offset));
      placed.replace(offset + 8, length, message);
      ASSERT_EQ(hash, ProductHash(kKey, placed.data() + offset + 8, length))
          << offset;
    }
    std::string changed = message;
    for (std::size_t at = 0; at < length; ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
        ASSERT_NE(hash, ProductHash(kKey, changed.data(), length))
            << "byte " << at << " bit " << bit;
        changed[at] = message[at];
      }
    }
    // Zero bytes of every length: the length itself is hashed.
    const std::string zeros(length, '\0');
    EXPECT_TRUE(
        ofLength.insert(ProductHash(kKey, zeros.data(), length)).second);
  }
}

// The key picks the hash: another key gives other hashes of the same
// messages, and keys that differ in a single bit are as far apart.
TEST(ProductHashTest, AnotherKeyOtherHashes) {
  const HashKey base{0x0123456789ABCDEFull, 42};
  for (std::size_t length : kLengths) {
    const std::string message = Message(length, 2);
    std::set<uint64_t> hashes;
    for (int bit = 0; bit < 128; ++bit) {
      HashKey key = base;
      (bit < 64 ? key.k0 : key.k1) ^= uint64_t{1} << (bit % 64);
      hashes.insert(ProductHash(ProductKeyOf(key), message.data(), length));
    }
    hashes.insert(ProductHash(ProductKeyOf(base), message.data(), length));
    EXPECT_EQ(129u, hashes.size()) << length;
  }
}

// A rough check of the mix, as the tables use the line hash: a bit
// flipped in the message flips each bit of the 32-bit hash about half the
// time, and lines that differ little spread evenly over buckets taken
// from the hash's low bits and from its high bits.
TEST(ProductHashTest, LineHashesAvalancheAndSpread) {
  const HashKey saved = lineHashKey;
  FixLineHashKey(HashKey{0xFEDCBA9876543210ull, 7});
  for (std::size_t length : kLengths) {
    if (length == 0) {
      continue;
    }
    SCOPED_TRACE(length);
    int flips[32] = {};
    int trials = 0;
    for (uint32_t seed = 0; seed < 40; ++seed) {
      std::string message = Message(length, seed);
      const uint32_t hash = LineHash(message.data(), length);
      for (std::size_t bit = 0; bit < 8 * length; bit += 1 + length / 8) {
        message[bit / 8] =
            static_cast<char>(message[bit / 8] ^ (1 << (bit % 8)));
        const uint32_t flipped = hash ^ LineHash(message.data(), length);
        message[bit / 8] =
            static_cast<char>(message[bit / 8] ^ (1 << (bit % 8)));
        for (int out = 0; out < 32; ++out) {
          flips[out] += (flipped >> out) & 1;
        }
        ++trials;
      }
    }
    for (int out = 0; out < 32; ++out) {
      const double share = static_cast<double>(flips[out]) / trials;
      EXPECT_GT(share, 0.4) << "bit " << out << " of " << trials;
      EXPECT_LT(share, 0.6) << "bit " << out << " of " << trials;
    }
  }
  // Numbered lines into 1024 buckets: each should get about 64 of 65536.
  constexpr int kBuckets = 1024;
  constexpr int kLines = 64 * kBuckets;
  std::vector<int> low(kBuckets);
  std::vector<int> high(kBuckets);
  for (int i = 0; i < kLines; ++i) {
    const std::string line = "line " + std::to_string(i);
    const uint32_t hash = LineHash(line.data(), line.size());
    ++low[hash % kBuckets];
    ++high[hash >> 22];
  }
  for (const std::vector<int>* buckets : {&low, &high}) {
    double chiSquare = 0;
    for (int count : *buckets) {
      chiSquare += (count - 64.0) * (count - 64.0) / 64.0;
    }
    // 1023 degrees of freedom: a sound mix lies near 1023, far under 1300.
    EXPECT_LT(chiSquare, 1300) << (buckets == &low ? "low" : "high");
  }
  FixLineHashKey(saved);
}

}  // namespace
}  // namespace duotext
