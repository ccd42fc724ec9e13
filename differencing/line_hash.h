#ifndef DUOTEXT_DIFFERENCING_LINE_HASH_H_
#define DUOTEXT_DIFFERENCING_LINE_HASH_H_

#include <cstddef>
#include <cstdint>

namespace duotext {

// The 128-bit key of the keyed hashes: two little-endian words.
struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// SipHash with "compression" rounds a message word and "finalization"
// rounds at the end, as its authors define it: SipHash-2-4 is the
// original, SipHash-1-3 the faster form made for hash tables. A keyed
// hash: without the key, no input can be built whose lines collide more
// often than chance would have them.
template <int compression, int finalization>
uint64_t SipHash(const HashKey& key, const char* bytes, std::size_t length);

// The key of ProductHash: a seed and a word for each of its three lanes,
// all drawn at random, never chosen.
struct ProductKey {
  uint64_t seed = 0;
  uint64_t lanes[3] = {};
};

// The ProductKey that "key" stands for, drawn from it by SipHash.
ProductKey ProductKeyOf(const HashKey& key);

// A keyed hash made for hash tables, a few times faster than SipHash-1-3
// on the short texts of most lines: each 16 bytes of the message, mixed
// with the key's words, become the two halves of a 128-bit product, which
// are folded into one word by exclusive or; messages over 48 bytes run
// three such lanes at once. No byte outside the message is read.
uint64_t ProductHash(const ProductKey& key, const char* bytes,
                     std::size_t length);

// The key of the run's line hashes, drawn from the system's random source
// when the first comparison opens its files (SeedLineHashes). No report
// depends on it: a hash only ever picks the lines to compare.
extern constinit thread_local HashKey lineHashKey;

// Draws lineHashKey from the system's random source, once a thread;
// later calls do nothing. Where the source fails, a key is made from the
// clock and the process's addresses: the reports stay the same, only
// inputs built against a known key could then slow a search.
void SeedLineHashes();

// For tests: fixes the key; SeedLineHashes keeps it.
void FixLineHashKey(const HashKey& key);

// The hash of a line's compared text, ProductHash keyed by what
// lineHashKey stands for and folded to 32 bits: the one place
// where a line's text becomes its hash, so that whatever decides which
// lines are alike decides it here and in SameText together.
uint32_t LineHash(const char* text, std::size_t length);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_LINE_HASH_H_
