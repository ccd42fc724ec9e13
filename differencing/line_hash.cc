#include "differencing/line_hash.h"

#include <sys/random.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace duotext {

constinit thread_local HashKey lineHashKey{};

namespace {

constinit thread_local bool keySeeded = false;

// What lineHashKey stands for, as LineHash uses it.
constinit thread_local ProductKey lineProductKey{};

inline uint64_t RotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = RotateLeft(v1, 13);
    v1 ^= v0;
    v0 = RotateLeft(v0, 32);
    v2 += v3;
    v3 = RotateLeft(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = RotateLeft(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = RotateLeft(v1, 17);
    v1 ^= v2;
    v2 = RotateLeft(v2, 32);
  }
};

// The message's words are little-endian, as on the hosts this runs on.
static_assert(std::endian::native == std::endian::little);
inline uint64_t LoadWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}
inline uint64_t LoadHalfWord(const char* bytes) {
  uint32_t half;
  std::memcpy(&half, bytes, 4);
  return half;
}

__extension__ using Product = unsigned __int128;

// The 128-bit product of "a" and "b", its halves folded into one word.
inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
  const Product product = static_cast<Product>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Fills "words" from the system's random source; false when it fails.
bool RandomWords(uint64_t* words, std::size_t count) {
  char* at = reinterpret_cast<char*>(words);
  std::size_t left = count * sizeof(uint64_t);
  while (left > 0) {
    // Never waits for the source to be ready (early in a boot): the key
    // made from the clock serves then.
    ssize_t got = getrandom(at, left, GRND_NONBLOCK);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    at += got;
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

template <int compression, int finalization>
uint64_t SipHash(const HashKey& key, const char* bytes, std::size_t length) {
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
             key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
  const std::size_t whole = length & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) {
    const uint64_t word = LoadWord(bytes + at);
    s.v3 ^= word;
    for (int i = 0; i < compression; ++i) {
      s.Round();
    }
    s.v0 ^= word;
  }
  // The last 0 to 7 bytes, little-endian, under the length's low byte.
  uint64_t last = static_cast<uint64_t>(length) << 56;
  for (std::size_t at = whole; at < length; ++at) {
    last |= uint64_t{static_cast<uint8_t>(bytes[at])} << (8 * (at - whole));
  }
  s.v3 ^= last;
  for (int i = 0; i < compression; ++i) {
    s.Round();
  }
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int i = 0; i < finalization; ++i) {
    s.Round();
  }
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template uint64_t SipHash<1, 3>(const HashKey&, const char*, std::size_t);
template uint64_t SipHash<2, 4>(const HashKey&, const char*, std::size_t);

ProductKey ProductKeyOf(const HashKey& key) {
  uint64_t words[4];
  for (uint64_t i = 0; i < 4; ++i) {
    words[i] = SipHash<2, 4>(key, reinterpret_cast<const char*>(&i), sizeof i);
  }
  return ProductKey{words[0], {words[1], words[2], words[3]}};
}

namespace {

// ProductHash, made part of LineHash too rather than a call of its own.
[[gnu::always_inline]] inline uint64_t HashByProducts(const ProductKey& key,
                                                      const char* bytes,
                                                      std::size_t length) {
  uint64_t seed = key.seed;
  uint64_t a;
  uint64_t b;
  if (length <= 16) {
    if (length >= 4) {
      // Four half words, overlapping when the length is not 8 or 16,
      // cover every byte: the first and last four, and four each from the
      // middle once there are 8.
      const std::size_t step = (length >> 3) << 2;
      a = LoadHalfWord(bytes) << 32 | LoadHalfWord(bytes + step);
      b = LoadHalfWord(bytes + length - 4) << 32 |
          LoadHalfWord(bytes + length - 4 - step);
    } else if (length > 0) {
      // The first, middle and last byte: every byte of 1 to 3.
      a = uint64_t{static_cast<uint8_t>(bytes[0])} << 16 |
          uint64_t{static_cast<uint8_t>(bytes[length >> 1])} << 8 |
          static_cast<uint8_t>(bytes[length - 1]);
      b = 0;
    } else {
      a = b = 0;
    }
  } else {
    std::size_t left = length;
    if (left > 48) {
      // Three lanes of 16 bytes at a time, so that their multiplies
      // overlap.
      uint64_t second = seed;
      uint64_t third = seed;
      do {
        seed = FoldedProduct(LoadWord(bytes) ^ key.lanes[0],
                             LoadWord(bytes + 8) ^ seed);
        second = FoldedProduct(LoadWord(bytes + 16) ^ key.lanes[1],
                               LoadWord(bytes + 24) ^ second);
        third = FoldedProduct(LoadWord(bytes + 32) ^ key.lanes[2],
                              LoadWord(bytes + 40) ^ third);
        bytes += 48;
        left -= 48;
      } while (left > 48);
      seed ^= second ^ third;
    }
    while (left > 16) {
      seed = FoldedProduct(LoadWord(bytes) ^ key.lanes[0],
                           LoadWord(bytes + 8) ^ seed);
      bytes += 16;
      left -= 16;
    }
    // The last 16 bytes, some read before when fewer were left.
    a = LoadWord(bytes + left - 16);
    b = LoadWord(bytes + left - 8);
  }
  const Product product = static_cast<Product>(a ^ key.lanes[0]) * (b ^ seed);
  return FoldedProduct(static_cast<uint64_t>(product) ^ key.lanes[1] ^ length,
                       static_cast<uint64_t>(product >> 64) ^ key.lanes[0]);
}

}  // namespace

uint64_t ProductHash(const ProductKey& key, const char* bytes,
                     std::size_t length) {
  return HashByProducts(key, bytes, length);
}

void SeedLineHashes() {
  if (keySeeded) {
    return;
  }
  keySeeded = true;
  uint64_t words[2];
  if (!RandomWords(words, 2)) {
    // No random source: a key that at least differs from run to run.
    const uint64_t clock = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    HashKey mix{0x243F6A8885A308D3ull, 0x13198A2E03707344ull};
    uint64_t seed[3] = {clock, static_cast<uint64_t>(getpid()),
                        reinterpret_cast<uintptr_t>(&words)};
    words[0] =
        SipHash<2, 4>(mix, reinterpret_cast<const char*>(seed), sizeof seed);
    mix.k0 = words[0];
    words[1] =
        SipHash<2, 4>(mix, reinterpret_cast<const char*>(seed), sizeof seed);
  }
  lineHashKey = HashKey{words[0], words[1]};
  lineProductKey = ProductKeyOf(lineHashKey);
}

void FixLineHashKey(const HashKey& key) {
  lineHashKey = key;
  lineProductKey = ProductKeyOf(key);
  keySeeded = true;
}

uint32_t LineHash(const char* text, std::size_t length) {
  const uint64_t hash = HashByProducts(lineProductKey, text, length);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace duotext
