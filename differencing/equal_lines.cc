#include "differencing/equal_lines.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DUOTEXT_EQUAL_LINES_X86 1
#endif

namespace duotext {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';

// The line ends found so far in the bytes both ranges agree on: "count"
// of them, the latest at offset "lastEnd" (-1 before the first), the
// first that closes a long line at "firstLongEnd" (-1 for none).
struct Scan {
  const char* text;
  bool lfLineEnds;
  int width;
  int64_t count = 0;
  std::ptrdiff_t lastEnd = -1;
  std::ptrdiff_t firstLongEnd = -1;
};

// Where the line after the latest end starts: a line feed right after a
// CR end belongs to that end.
inline std::ptrdiff_t NextLineStart(const Scan& scan) {
  std::ptrdiff_t start = scan.lastEnd + 1;
  if (scan.lastEnd >= 0 && !scan.lfLineEnds && scan.text[start] == kLineFeed) {
    ++start;
  }
  return start;
}

// Notes whether the line ending at "end" is long.
inline void CheckLine(Scan* scan, std::ptrdiff_t end) {
  std::ptrdiff_t length = end - NextLineStart(*scan);
  if (scan->lfLineEnds && length > 0 &&
      scan->text[end - 1] == kCarriageReturn) {
    --length;
  }
  if (length >= scan->width && scan->firstLongEnd < 0) {
    scan->firstLongEnd = end;
  }
}

inline void NoteEnd(Scan* scan, std::ptrdiff_t end) {
  CheckLine(scan, end);
  ++scan->count;
  scan->lastEnd = end;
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

// Notes the line ends of one block of "blockBytes" bytes at "at", given
// as the bit mask "ends" (bit i for byte at + i, not 0). A line that ends
// in the block of the end before it is shorter than the block, and the
// width is larger, so only the first end of a block can close a long line,
// and only when the latest end lies far enough back; the others are just
// counted.
inline void NoteBlockEnds(Scan* scan, Tally* tally, std::ptrdiff_t at,
                          uint64_t ends, int blockBytes) {
  if (at + blockBytes - tally->lastEnd > scan->width) {
    scan->lastEnd = tally->lastEnd;
    CheckLine(scan, at + __builtin_ctzll(ends));
  }
  tally->count += __builtin_popcountll(ends);
  tally->lastEnd = at + 63 - __builtin_clzll(ends);
}

// One byte at a time from "at" on; returns where the ranges first differ,
// or "size".
std::ptrdiff_t ScanBytes(Scan* scan, const char* b, std::ptrdiff_t at,
                         std::ptrdiff_t size) {
  const char terminator = scan->lfLineEnds ? kLineFeed : kCarriageReturn;
  for (; at < size && scan->text[at] == b[at] && b[at] != kCtrlZ; ++at) {
    if (scan->text[at] == terminator) {
      NoteEnd(scan, at);
    }
  }
  return at;
}

// The block scans below need lines of "width" characters to be longer
// than a block.
constexpr int kWidestBlock = 64;

// What a block scan learns of one block: bit i for byte i of the block.
struct BlockMasks {
  unsigned agree;  // both ranges hold the byte, and it is no Ctrl-Z
  unsigned ends;   // the first range holds the terminator
};

// From "at" on, one block of Blocks::kBytes bytes at a time while the
// ranges agree on the whole block; returns where they first differ within
// a block, or where the whole blocks end. Blocks(terminator) reads the
// masks of a block with Read(a, b).
template <typename Blocks>
std::ptrdiff_t ScanBlocks(Scan* scan, const char* b, std::ptrdiff_t at,
                          std::ptrdiff_t size) {
  constexpr int kBytes = Blocks::kBytes;
  constexpr unsigned kWhole = (1u << kBytes) - 1;
  const Blocks blocks(scan->lfLineEnds ? kLineFeed : kCarriageReturn);
  Tally tally = TallyOf(*scan);
  for (; at + kBytes <= size; at += kBytes) {
    BlockMasks masks = blocks.Read(scan->text + at, b + at);
    if (masks.agree != kWhole) {
      int agreed = __builtin_ctz(~masks.agree);
      masks.ends &= (1u << agreed) - 1;
      if (masks.ends != 0) {
        NoteBlockEnds(scan, &tally, at, masks.ends, kBytes);
      }
      Store(tally, scan);
      return at + agreed;
    }
    if (masks.ends != 0) {
      NoteBlockEnds(scan, &tally, at, masks.ends, kBytes);
    }
  }
  Store(tally, scan);
  return at;
}

// Eight bytes at a time in a 64-bit word, on any processor.
class WordBlocks {
 public:
  static constexpr int kBytes = 8;

  explicit WordBlocks(char terminator)
      : terminators_(kLowBits * static_cast<uint8_t>(terminator)) {}

  BlockMasks Read(const char* a, const char* b) const {
    uint64_t wordA = Load(a);
    uint64_t agree = ZeroBytes(wordA ^ Load(b)) & ~ZeroBytes(wordA ^ kCtrlZs);
    return BlockMasks{ByteBits(agree),
                      ByteBits(ZeroBytes(wordA ^ terminators_))};
  }

 private:
  static constexpr uint64_t kLowBits = 0x0101010101010101;
  static constexpr uint64_t kHighBits = 0x8080808080808080;
  static constexpr uint64_t kCtrlZs = kLowBits * static_cast<uint8_t>(kCtrlZ);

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

  uint64_t terminators_;
};

#if defined(__SSE2__)

// Sixteen bytes at a time, with the vectors every x86-64 processor has.
class Sse2Blocks {
 public:
  static constexpr int kBytes = 16;

  explicit Sse2Blocks(char terminator)
      : terminators_(_mm_set1_epi8(terminator)),
        ctrlZs_(_mm_set1_epi8(kCtrlZ)) {}

  BlockMasks Read(const char* a, const char* b) const {
    __m128i blockA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i blockB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    unsigned agree = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(
        _mm_cmpeq_epi8(blockA, ctrlZs_), _mm_cmpeq_epi8(blockA, blockB))));
    unsigned ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(blockA, terminators_)));
    return BlockMasks{agree, ends};
  }

 private:
  __m128i terminators_;
  __m128i ctrlZs_;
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

// Sixty-four bytes at a time with the widest vectors, then the narrow scan
// for the rest and for the block where the ranges part.
__attribute__((target("avx2,popcnt"))) std::ptrdiff_t ScanAvx2(
    Scan* scan, const char* b, std::ptrdiff_t at, std::ptrdiff_t size) {
  const char* a = scan->text;
  const __m256i terminators =
      _mm256_set1_epi8(scan->lfLineEnds ? kLineFeed : kCarriageReturn);
  int64_t count = scan->count;
  std::ptrdiff_t lastEnd = scan->lastEnd;
  const __m256i allSet = _mm256_set1_epi8(-1);
  const __m256i ctrlZs = _mm256_set1_epi8(kCtrlZ);
  // Sixty-four bytes a step while both agree, without a branch on the
  // line ends: the latest end moves only when the block has one.
  for (; at + 64 <= size; at += 64) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
    __m256i a1 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at + 32));
    // Where both agree, a Ctrl-Z in one is one in the other: it stops the
    // scan as a difference does.
    __m256i same0 = _mm256_andnot_si256(
        _mm256_cmpeq_epi8(a0, ctrlZs),
        _mm256_cmpeq_epi8(
            a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at))));
    __m256i same1 = _mm256_andnot_si256(
        _mm256_cmpeq_epi8(a1, ctrlZs),
        _mm256_cmpeq_epi8(
            a1,
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32))));
    __m256i same = _mm256_and_si256(same0, same1);
    if (!_mm256_testc_si256(same, allSet)) {
      break;
    }
    uint64_t ends =
        static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, terminators))) |
        static_cast<uint64_t>(static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, terminators))))
            << 32;
    if (at + 64 - lastEnd > scan->width && ends != 0) {
      scan->lastEnd = lastEnd;
      CheckLine(scan, at + __builtin_ctzll(ends));
    }
    count += __builtin_popcountll(ends);
    std::ptrdiff_t latest = at + 63 - __builtin_clzll(ends | 1);
    lastEnd = ends != 0 ? latest : lastEnd;
  }
  scan->count = count;
  scan->lastEnd = lastEnd;
  return ScanNarrow(scan, b, at, size);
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
                          bool lfLineEnds, int width) {
  Scan scan{a, lfLineEnds, width};
  std::ptrdiff_t end = static_cast<std::ptrdiff_t>(size);
  std::ptrdiff_t agreed = width > kWidestBlock ? scanRoutine(&scan, b, 0, end)
                                               : ScanBytes(&scan, b, 0, end);
  if (!lfLineEnds && scan.count > 0 && scan.lastEnd == agreed - 1) {
    // Whether a line feed follows this CR is not known: its line does
    // not count.
    if (scan.firstLongEnd == scan.lastEnd) {
      scan.firstLongEnd = -1;
    }
    --scan.count;
    const void* before =
        scan.lastEnd == 0 ? nullptr : memrchr(a, kCarriageReturn, scan.lastEnd);
    scan.lastEnd =
        before == nullptr ? -1 : static_cast<const char*>(before) - a;
  }
  EqualLines lines;
  lines.count = scan.count;
  lines.bytes = scan.count == 0 ? 0 : NextLineStart(scan);
  lines.longLine = scan.firstLongEnd >= 0;
  return lines;
}

void UseEqualLinesScan(EqualLinesScan scan) {
  chosenScan = scan;
  scanRoutine = ChooseScan();
}

namespace {

// The length of the line at "lf" when it is one text with an LF end there
// and a CR LF end at "crlf", -1 when it is not, -2 when the bytes up to
// either end run past the sizes given.
std::ptrdiff_t LfAgainstCrLfLine(const char* lf, std::size_t lfSize,
                                 const char* crlf, std::size_t crlfSize) {
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the LF ends, and before the first of them
  // the bytes that differ or that may not be in the text (CR, Ctrl-Z).
  const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
  const __m128i carriageReturn = _mm_set1_epi8(kCarriageReturn);
  const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
  for (; at + 16 <= lfSize && at + 16 <= crlfSize; at += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lf + at));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crlf + at));
    unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lineFeed)));
    unsigned bad =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(x, carriageReturn), _mm_cmpeq_epi8(x, ctrlZ)))) |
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
    if (at >= crlfSize || lf[at] != crlf[at] || lf[at] == kCarriageReturn ||
        lf[at] == kCtrlZ) {
      return at >= crlfSize ? -2 : -1;
    }
  }
  if (at >= lfSize || at + 2 > crlfSize) {
    return -2;
  }
  if (crlf[at] != kCarriageReturn || crlf[at + 1] != kLineFeed) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(at);
}

}  // namespace

EqualLines FindLfAgainstCrLfLines(const char* lf, std::size_t lfSize,
                                  const char* crlf, std::size_t crlfSize,
                                  int width) {
  EqualLines lines;
  std::size_t at = 0;  // in "lf"; crlf is "lines.count" bytes further
  for (;;) {
    std::size_t other = at + static_cast<std::size_t>(lines.count);
    if (other > crlfSize) {
      break;
    }
    std::ptrdiff_t length =
        LfAgainstCrLfLine(lf + at, lfSize - at, crlf + other, crlfSize - other);
    if (length < 0) {
      break;
    }
    if (length >= width) {
      lines.longLine = true;
    }
    ++lines.count;
    at += static_cast<std::size_t>(length) + 1;
  }
  lines.bytes = at;
  return lines;
}

}  // namespace duotext
