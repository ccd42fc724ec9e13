/*
 * Hashes bytes with SHA-256, writes bytes as base64, and joins the two into a quoted hash source.
 * Sha256 splits its input into 64-byte chunks and passes them in order to Compress, which folds
 * each into the same eight-word state; the padded end of the input goes last. CspHashSource
 * encodes the 32 raw digest bytes, not their hex form. Nothing is kept between calls.
 */
#include "support/digest.h"

namespace duotext {
namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// "n" must lie in 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateRight(uint32_t x, int n) { return x >> n | x << (32 - n); }

void Compress(uint32_t* state, const uint8_t* chunk) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{chunk[4 * i]} << 24 | uint32_t{chunk[4 * i + 1]} << 16 |
           uint32_t{chunk[4 * i + 2]} << 8 | uint32_t{chunk[4 * i + 3]};
  }
  // Each word draws on words 2, 7, 15 and 16 places back, so the schedule has to be filled in
  // rising order.
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 =
        RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ w[i - 15] >> 3;
    uint32_t s1 =
        RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t v[8];
  for (int i = 0; i < 8; ++i) {
    v[i] = state[i];
  }
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 =
        RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
    uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    uint32_t t1 = v[7] + s1 + choice + kRoundConstants[i] + w[i];
    uint32_t s0 =
        RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
    uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    uint32_t t2 = s0 + majority;
    // Both sums are taken before this shift because they read the old words. Running from the top
    // down keeps each word until it is copied; afterwards v[4] holds the old v[3], to which t1 is
    // added.
    for (int j = 7; j > 0; --j) {
      v[j] = v[j - 1];
    }
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (int i = 0; i < 8; ++i) {
    state[i] += v[i];
  }
}

}  // namespace

std::array<uint8_t, 32> Sha256(std::string_view data) {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::size_t whole = data.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64) {
    Compress(state, reinterpret_cast<const uint8_t*>(data.data() + at));
  }
  // The rest, a 1 bit, zeros up to 8 bytes short of a chunk's end, and
  // the length in bits: one chunk or two.
  uint8_t tail[128] = {};
  std::size_t rest = data.size() - whole;
  for (std::size_t i = 0; i < rest; ++i) {
    tail[i] = static_cast<uint8_t>(data[whole + i]);
  }
  tail[rest] = 0x80;
  // The marker and the length take 9 bytes: a rest of 55 still fits one chunk, 56 needs two. Empty
  // input gives one chunk of padding.
  std::size_t tailSize = rest + 9 <= 64 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) {
    // Big-endian: the lowest byte of the length goes last.
    tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  for (std::size_t at = 0; at < tailSize; at += 64) {
    Compress(state, tail + at);
  }
  std::array<uint8_t, 32> digest;
  for (int i = 0; i < 32; ++i) {
    // High byte of each word first: byte 5 is state[1] >> 16.
    digest[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  }
  return digest;
}

std::string Base64(std::string_view data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < data.size(); at += 3) {
    // Without the cast to uint8_t, a byte from 0x80 up could be sign-extended where char is signed
    // and spoil the group.
    uint32_t group = uint32_t{static_cast<uint8_t>(data[at])} << 16;
    if (at + 1 < data.size()) {
      group |= uint32_t{static_cast<uint8_t>(data[at + 1])} << 8;
    }
    if (at + 2 < data.size()) {
      group |= static_cast<uint8_t>(data[at + 2]);
    }
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    // '=' stands for each missing byte: "A" alone gives the group 0x410000 and so "QQ==".
    out += at + 1 < data.size() ? kAlphabet[group >> 6 & 63] : '=';
    out += at + 2 < data.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::string CspHashSource(std::string_view data) {
  std::array<uint8_t, 32> digest = Sha256(data);
  // The single quotes belong to the result. 32 digest bytes make 44 base64 characters, the last
  // one '='.
  return "'sha256-" +
         Base64(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                 digest.size())) +
         "'";
}

}  // namespace duotext
