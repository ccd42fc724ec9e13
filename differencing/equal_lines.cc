#include "differencing/equal_lines.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DUOTEXT_EQUAL_LINES_X86 1
#endif

namespace duotext {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr std::ptrdiff_t kNoThreshold = PTRDIFF_MAX;

// What the scans look at in the lines that may matter to "watch": whether
// one is long, and with width 0 how long the longest are.
struct Looks {
  LineWatch* watch;
  // A line of fewer bytes needs no look.
  std::ptrdiff_t threshold = 0;
  // Where the first long line ends, -1 before one is met.
  std::ptrdiff_t longEnd = -1;
  // The latest raise of a longest length, undone when its line turns out
  // not to count: where that line ends, which length it raised and from
  // what.
  std::ptrdiff_t raisedEnd = -1;
  int raisedParity = 0;
  std::size_t raisedFrom = 0;
};

// The stored lengths of the lines are watched.
bool WatchesStored(const LineWatch& watch) {
  return watch.width == 0 || watch.wholeLines;
}

void SetThreshold(Looks* looks) {
  const LineWatch& watch = *looks->watch;
  std::ptrdiff_t threshold = kNoThreshold;
  if (watch.width > 0 && looks->longEnd < 0) {
    threshold = watch.width;
  }
  if (WatchesStored(watch)) {
    // A line end stored with the line adds at most two bytes to it.
    std::ptrdiff_t stored = static_cast<std::ptrdiff_t>(
        std::min(watch.longest[0], watch.longest[1]) + 1);
    if (watch.withLineEnd) {
      stored = std::max<std::ptrdiff_t>(stored - 2, 0);
    }
    threshold = std::min(threshold, stored);
  }
  looks->threshold = threshold;
}

Looks LooksFor(LineWatch* watch) {
  Looks looks{watch};
  SetThreshold(&looks);
  return looks;
}

// True when the line of "length" bytes at "content" has "width" or more
// characters.
// REQUIRES: "length" >= "width".
bool LongLine(const char* content, std::size_t length, const LineWatch& watch) {
  const std::size_t width = static_cast<std::size_t>(watch.width);
  if (watch.set != CharacterSet::MultiByte) {
    return true;
  }
  // Only a continuation byte (0x80 to 0xBF) can share a character with
  // the byte before it: without them there are as many characters as
  // bytes are left.
  std::size_t continuation = 0;
  for (std::size_t i = 0; i < length; ++i) {
    continuation += (static_cast<unsigned char>(content[i]) & 0xC0) == 0x80;
  }
  return length - continuation >= width ||
         CutCharacters(std::string_view(content, length), width, watch.set)
             .full;
}

// Looks at the line of "length" bytes at "content", the scan's line
// "index" (from 0), which ends at "end" and takes "lineBytes" with its
// line end (counted right with line-feed ends, the only ones a stored
// line end comes with).
void LookAtLine(Looks* looks, const char* content, std::size_t length,
                std::size_t lineBytes, int64_t index, std::ptrdiff_t end) {
  if (static_cast<std::ptrdiff_t>(length) < looks->threshold) {
    return;
  }
  LineWatch* watch = looks->watch;
  if (watch->width > 0 && looks->longEnd < 0 &&
      length >= static_cast<std::size_t>(watch->width) &&
      LongLine(content, length, *watch)) {
    looks->longEnd = end;
    SetThreshold(looks);
  }
  if (!WatchesStored(*watch)) {
    return;
  }
  const int parity = static_cast<int>(index & 1);
  std::size_t stored = watch->withLineEnd ? lineBytes : length;
  if (stored <= watch->longest[parity]) {
    return;
  }
  if (watch->stripTrailingBlanks && !watch->withLineEnd) {
    while (stored > 0 && content[stored - 1] == ' ') {
      --stored;
    }
  }
  if (stored > watch->longest[parity]) {
    looks->raisedEnd = end;
    looks->raisedParity = parity;
    looks->raisedFrom = watch->longest[parity];
    watch->longest[parity] = stored;
    SetThreshold(looks);
  }
}

// Forgets what was learnt of the line that ends at "end".
void UndoLine(Looks* looks, std::ptrdiff_t end) {
  if (looks->longEnd == end) {
    looks->longEnd = -1;
  }
  if (looks->raisedEnd == end) {
    looks->watch->longest[looks->raisedParity] = looks->raisedFrom;
  }
}

// The line ends found so far in the bytes both ranges agree on: "count"
// of them, the latest at offset "lastEnd" (-1 before the first).
struct Scan {
  const char* text;
  bool lfLineEnds;
  Looks looks;
  int64_t count = 0;
  std::ptrdiff_t lastEnd = -1;
};

// Where the line after the end at "lastEnd" starts: a line feed right
// after a CR end belongs to that end.
inline std::ptrdiff_t LineStartAfter(const Scan& scan, std::ptrdiff_t lastEnd) {
  std::ptrdiff_t start = lastEnd + 1;
  if (lastEnd >= 0 && !scan.lfLineEnds &&
      scan.text[lastEnd] == kCarriageReturn && scan.text[start] == kLineFeed) {
    ++start;
  }
  return start;
}

// The count and the latest end of a block scan, kept in registers by the
// scan and stored into its Scan when it ends.
struct Tally {
  int64_t count;
  std::ptrdiff_t lastEnd;
};

inline Tally TallyOf(const Scan& scan) {
  return Tally{scan.count, scan.lastEnd};
}

inline void Store(const Tally& tally, Scan* scan) {
  scan->count = tally.count;
  scan->lastEnd = tally.lastEnd;
}

// Looks at the line that ends at "end", the one after those of "tally".
inline void CheckLine(Scan* scan, const Tally& tally, std::ptrdiff_t end) {
  std::ptrdiff_t start = LineStartAfter(*scan, tally.lastEnd);
  std::ptrdiff_t length = end - start;
  if (scan->lfLineEnds && length > 0 &&
      scan->text[end - 1] == kCarriageReturn) {
    --length;
  }
  if (length >= scan->looks.threshold) {
    LookAtLine(&scan->looks, scan->text + start,
               static_cast<std::size_t>(length),
               static_cast<std::size_t>(end + 1 - start), tally.count, end);
  }
}

inline void NoteEnd(Scan* scan, std::ptrdiff_t end) {
  Tally tally = TallyOf(*scan);
  CheckLine(scan, tally, end);
  ++scan->count;
  scan->lastEnd = end;
}

// Notes the line ends of one block of "blockBytes" bytes at "at", given
// as the bit mask "ends" (bit i for byte at + i, not 0). A line that ends
// in the block of the end before it is shorter than the block, so where
// the lines worth a look are longer than a block only the first end of a
// block can close one, and only when the latest end lies far enough back;
// the others are just counted.
// Always inlined, so that the widest scan counts with its own popcnt.
__attribute__((always_inline)) inline void NoteBlockEnds(Scan* scan,
                                                         Tally* tally,
                                                         std::ptrdiff_t at,
                                                         uint64_t ends,
                                                         int blockBytes) {
  if (at + blockBytes - tally->lastEnd > scan->looks.threshold) {
    if (scan->looks.threshold > blockBytes) {
      CheckLine(scan, *tally, at + __builtin_ctzll(ends));
    } else {
      Tally each = *tally;
      for (uint64_t rest = ends; rest != 0; rest &= rest - 1) {
        std::ptrdiff_t end = at + __builtin_ctzll(rest);
        CheckLine(scan, each, end);
        ++each.count;
        each.lastEnd = end;
      }
    }
  }
  tally->count += __builtin_popcountll(ends);
  tally->lastEnd = at + 63 - __builtin_clzll(ends);
}

// The line ends among the bytes of a block: with LF ends its line feeds;
// with CR ends its CRs and each line feed that follows no CR ("crBefore":
// the byte before the block is one).
template <bool kLfEnds>
inline uint64_t EndsOf(uint64_t lf, uint64_t cr, bool crBefore) {
  if constexpr (kLfEnds) {
    return lf;
  } else {
    return cr | (lf & ~(cr << 1 | static_cast<uint64_t>(crBefore)));
  }
}

// One byte at a time from "at" on; returns where the ranges first differ,
// or "size".
std::ptrdiff_t ScanBytes(Scan* scan, const char* b, std::ptrdiff_t at,
                         std::ptrdiff_t size) {
  const char* a = scan->text;
  for (; at < size && a[at] == b[at]; ++at) {
    bool end = scan->lfLineEnds
                   ? a[at] == kLineFeed
                   : a[at] == kCarriageReturn ||
                         (a[at] == kLineFeed &&
                          (at == 0 || a[at - 1] != kCarriageReturn));
    if (end) {
      NoteEnd(scan, at);
    }
  }
  return at;
}

// What a block scan learns of one block: bit i for byte i of the block.
struct BlockMasks {
  unsigned agree;  // both ranges hold the byte
  unsigned lf;     // the first range holds a line feed
  unsigned cr;     // the first range holds a carriage return
};

// From "at" on, one block of Blocks::kBytes bytes at a time while the
// ranges agree on the whole block; returns where they first differ within
// a block, or where the whole blocks end. Blocks reads the masks of a
// block with Read(a, b).
template <typename Blocks, bool kLfEnds>
std::ptrdiff_t ScanBlocksOf(Scan* scan, const char* b, std::ptrdiff_t at,
                            std::ptrdiff_t size) {
  constexpr int kBytes = Blocks::kBytes;
  constexpr unsigned kWhole = (1u << kBytes) - 1;
  const Blocks blocks;
  Tally tally = TallyOf(*scan);
  bool crBefore = at > 0 && scan->text[at - 1] == kCarriageReturn;
  for (; at + kBytes <= size; at += kBytes) {
    BlockMasks masks = blocks.Read(scan->text + at, b + at);
    uint64_t ends = EndsOf<kLfEnds>(masks.lf, masks.cr, crBefore) & kWhole;
    crBefore = (masks.cr >> (kBytes - 1)) != 0;
    if (masks.agree != kWhole) {
      int agreed = __builtin_ctz(~masks.agree);
      ends &= (1u << agreed) - 1;
      if (ends != 0) {
        NoteBlockEnds(scan, &tally, at, ends, kBytes);
      }
      Store(tally, scan);
      return at + agreed;
    }
    if (ends != 0) {
      NoteBlockEnds(scan, &tally, at, ends, kBytes);
    }
  }
  Store(tally, scan);
  return at;
}

template <typename Blocks>
std::ptrdiff_t ScanBlocks(Scan* scan, const char* b, std::ptrdiff_t at,
                          std::ptrdiff_t size) {
  return scan->lfLineEnds ? ScanBlocksOf<Blocks, true>(scan, b, at, size)
                          : ScanBlocksOf<Blocks, false>(scan, b, at, size);
}

// Eight bytes at a time in a 64-bit word, on any processor.
class WordBlocks {
 public:
  static constexpr int kBytes = 8;

  BlockMasks Read(const char* a, const char* b) const {
    uint64_t wordA = Load(a);
    return BlockMasks{ByteBits(ZeroBytes(wordA ^ Load(b))),
                      ByteBits(ZeroBytes(wordA ^ kLineFeeds)),
                      ByteBits(ZeroBytes(wordA ^ kCarriageReturns))};
  }

 private:
  static constexpr uint64_t kLowBits = 0x0101010101010101;
  static constexpr uint64_t kHighBits = 0x8080808080808080;
  static constexpr uint64_t kLineFeeds =
      kLowBits * static_cast<uint8_t>(kLineFeed);
  static constexpr uint64_t kCarriageReturns =
      kLowBits * static_cast<uint8_t>(kCarriageReturn);

  // The word at "p", its first byte lowest.
  static uint64_t Load(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
      word = __builtin_bswap64(word);
    }
    return word;
  }
  // The high bit of every byte of "word" that is zero, and no other bit:
  // no carry crosses from one byte into the next.
  static uint64_t ZeroBytes(uint64_t word) {
    return ~(((word & ~kHighBits) + ~kHighBits) | word | ~kHighBits);
  }
  // The high bits of the bytes gathered into bits 0 to 7, byte i to bit i.
  static unsigned ByteBits(uint64_t highBits) {
    return static_cast<unsigned>(((highBits >> 7) * 0x0102040810204080) >> 56);
  }
};

#if defined(__SSE2__)

// Sixteen bytes at a time, with the vectors every x86-64 processor has.
class Sse2Blocks {
 public:
  static constexpr int kBytes = 16;

  Sse2Blocks()
      : lineFeeds_(_mm_set1_epi8(kLineFeed)),
        carriageReturns_(_mm_set1_epi8(kCarriageReturn)) {}

  BlockMasks Read(const char* a, const char* b) const {
    __m128i blockA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i blockB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    auto mask = [](__m128i bytes) {
      return static_cast<unsigned>(_mm_movemask_epi8(bytes));
    };
    return BlockMasks{mask(_mm_cmpeq_epi8(blockA, blockB)),
                      mask(_mm_cmpeq_epi8(blockA, lineFeeds_)),
                      mask(_mm_cmpeq_epi8(blockA, carriageReturns_))};
  }

 private:
  __m128i lineFeeds_;
  __m128i carriageReturns_;
};

#endif

// Words, then bytes.
std::ptrdiff_t ScanWords(Scan* scan, const char* b, std::ptrdiff_t at,
                         std::ptrdiff_t size) {
  at = ScanBlocks<WordBlocks>(scan, b, at, size);
  return ScanBytes(scan, b, at, size);
}

// The narrow vectors where the target has them, then words and bytes.
std::ptrdiff_t ScanNarrow(Scan* scan, const char* b, std::ptrdiff_t at,
                          std::ptrdiff_t size) {
#if defined(__SSE2__)
  at = ScanBlocks<Sse2Blocks>(scan, b, at, size);
#endif
  return ScanWords(scan, b, at, size);
}

#if DUOTEXT_EQUAL_LINES_X86

// The bit mask of the bytes set in "low" (bits 0 to 31) and "high".
__attribute__((target("avx2"))) inline uint64_t Mask64(__m256i low,
                                                       __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(
             static_cast<uint32_t>(_mm256_movemask_epi8(high)))
             << 32;
}

// Sixty-four bytes at a time with the widest vectors, then the narrow scan
// for the rest and for the block where the ranges part.
template <bool kLfEnds>
__attribute__((target("avx2,popcnt"))) std::ptrdiff_t ScanAvx2Of(
    Scan* scan, const char* b, std::ptrdiff_t at, std::ptrdiff_t size) {
  const char* a = scan->text;
  const __m256i lineFeeds = _mm256_set1_epi8(kLineFeed);
  const __m256i carriageReturns = _mm256_set1_epi8(kCarriageReturn);
  const __m256i allSet = _mm256_set1_epi8(-1);
  Tally tally = TallyOf(*scan);
  bool crBefore = at > 0 && a[at - 1] == kCarriageReturn;
  // Sixty-four bytes a step while both agree; only a block with a line
  // end goes further.
  for (; at + 64 <= size; at += 64) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
    __m256i a1 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at + 32));
    __m256i same = _mm256_and_si256(
        _mm256_cmpeq_epi8(
            a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at))),
        _mm256_cmpeq_epi8(
            a1,
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32))));
    if (!_mm256_testc_si256(same, allSet)) {
      break;
    }
    uint64_t lf = Mask64(_mm256_cmpeq_epi8(a0, lineFeeds),
                         _mm256_cmpeq_epi8(a1, lineFeeds));
    uint64_t ends;
    if constexpr (kLfEnds) {
      ends = lf;
    } else {
      uint64_t cr = Mask64(_mm256_cmpeq_epi8(a0, carriageReturns),
                           _mm256_cmpeq_epi8(a1, carriageReturns));
      ends = EndsOf<false>(lf, cr, crBefore);
      crBefore = (cr >> 63) != 0;
    }
    if (ends != 0) {
      NoteBlockEnds(scan, &tally, at, ends, 64);
    }
  }
  Store(tally, scan);
  return ScanNarrow(scan, b, at, size);
}

__attribute__((target("avx2,popcnt"))) std::ptrdiff_t ScanAvx2(
    Scan* scan, const char* b, std::ptrdiff_t at, std::ptrdiff_t size) {
  return scan->lfLineEnds ? ScanAvx2Of<true>(scan, b, at, size)
                          : ScanAvx2Of<false>(scan, b, at, size);
}

#endif

using ScanRoutine = std::ptrdiff_t (*)(Scan*, const char*, std::ptrdiff_t,
                                       std::ptrdiff_t);

EqualLinesScan chosenScan = EqualLinesScan::kWidest;

ScanRoutine ChooseScan() {
  switch (chosenScan) {
    case EqualLinesScan::kWords:
      return ScanWords;
    case EqualLinesScan::kNarrow:
      return ScanNarrow;
    case EqualLinesScan::kWidest:
      break;
  }
#if DUOTEXT_EQUAL_LINES_X86
  // The choice is made while static data is initialised, perhaps before
  // the run-time library has asked the processor.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    return ScanAvx2;
  }
#endif
  return ScanNarrow;
}

ScanRoutine scanRoutine = ChooseScan();

}  // namespace

EqualLines FindEqualLines(const char* a, const char* b, std::size_t size,
                          bool lfLineEnds, LineWatch* watch) {
  assert(lfLineEnds || !watch->withLineEnd);
  Scan scan{a, lfLineEnds, LooksFor(watch)};
  std::ptrdiff_t end = static_cast<std::ptrdiff_t>(size);
  std::ptrdiff_t agreed = scanRoutine(&scan, b, 0, end);
  if (!lfLineEnds && scan.count > 0 && scan.lastEnd == agreed - 1 &&
      a[scan.lastEnd] == kCarriageReturn) {
    // Whether a line feed follows this CR is not known: its line does
    // not count.
    UndoLine(&scan.looks, scan.lastEnd);
    --scan.count;
    std::ptrdiff_t before = scan.lastEnd - 1;
    while (before >= 0 && a[before] != kCarriageReturn &&
           (a[before] != kLineFeed ||
            (before > 0 && a[before - 1] == kCarriageReturn))) {
      --before;
    }
    scan.lastEnd = before;
  }
  EqualLines lines;
  lines.count = scan.count;
  lines.bytes =
      scan.count == 0
          ? 0
          : static_cast<std::size_t>(LineStartAfter(scan, scan.lastEnd));
  lines.otherBytes = lines.bytes;
  lines.longLine = scan.looks.longEnd >= 0;
  return lines;
}

void UseEqualLinesScan(EqualLinesScan scan) {
  chosenScan = scan;
  scanRoutine = ChooseScan();
}

namespace {

// The length of the line at "lf" when it is one text with an LF end there
// and a CR LF or a bare LF end at "cr", -1 when it is not, -2 when the
// bytes up to either end run past the sizes given. "crEnd" is the length
// of the end in "cr".
std::ptrdiff_t LfAgainstCrLfLine(const char* lf, std::size_t lfSize,
                                 const char* cr, std::size_t crSize,
                                 std::size_t* crEnd) {
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the LF ends, and before the first of them
  // the bytes that differ or that may not be in the text (a CR).
  const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
  const __m128i carriageReturn = _mm_set1_epi8(kCarriageReturn);
  for (; at + 16 <= lfSize && at + 16 <= crSize; at += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lf + at));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + at));
    unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lineFeed)));
    unsigned bad =
        static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(x, carriageReturn))) |
        (~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) &
         0xFFFFu);
    if (ends != 0) {
      unsigned before = (ends & (0u - ends)) - 1;
      if ((bad & before) != 0) {
        return -1;
      }
      at += static_cast<std::size_t>(__builtin_ctz(ends));
      break;
    }
    if (bad != 0) {
      return -1;
    }
  }
#endif
  for (; at < lfSize && lf[at] != kLineFeed; ++at) {
    if (at >= crSize || lf[at] != cr[at] || lf[at] == kCarriageReturn) {
      return at >= crSize ? -2 : -1;
    }
  }
  if (at >= lfSize || at >= crSize) {
    return -2;
  }
  if (cr[at] == kLineFeed) {
    *crEnd = 1;
    return static_cast<std::ptrdiff_t>(at);
  }
  if (at + 2 > crSize) {
    return -2;
  }
  if (cr[at] != kCarriageReturn || cr[at + 1] != kLineFeed) {
    return -1;
  }
  *crEnd = 2;
  return static_cast<std::ptrdiff_t>(at);
}

}  // namespace

EqualLines FindLfAgainstCrLfLines(const char* lf, std::size_t lfSize,
                                  const char* cr, std::size_t crSize,
                                  LineWatch* watch) {
  assert(!watch->withLineEnd);
  EqualLines lines;
  Looks looks = LooksFor(watch);
  std::size_t at = 0;     // in "lf"
  std::size_t other = 0;  // in "cr"
  while (other <= crSize) {
    std::size_t crEnd = 0;
    std::ptrdiff_t length = LfAgainstCrLfLine(lf + at, lfSize - at, cr + other,
                                              crSize - other, &crEnd);
    if (length < 0) {
      break;
    }
    std::size_t end = at + static_cast<std::size_t>(length);
    LookAtLine(&looks, lf + at, static_cast<std::size_t>(length),
               static_cast<std::size_t>(length) + 1, lines.count,
               static_cast<std::ptrdiff_t>(end));
    ++lines.count;
    at = end + 1;
    other += static_cast<std::size_t>(length) + crEnd;
  }
  lines.bytes = at;
  lines.otherBytes = other;
  lines.longLine = looks.longEnd >= 0;
  return lines;
}

}  // namespace duotext
