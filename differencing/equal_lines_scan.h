#ifndef DUOTEXT_DIFFERENCING_EQUAL_LINES_SCAN_H_
#define DUOTEXT_DIFFERENCING_EQUAL_LINES_SCAN_H_

// The block scan behind FindEqualLines, shared by the portable scans
// (equal_lines.cc) and the x86 vector ones (equal_lines_x86.cc): what a
// scan keeps of the lines it passes, and the loop that passes equal
// blocks of any width. Nothing else includes it.

#include <cstddef>
#include <cstdint>

#include "differencing/equal_lines.h"

// The x86 scans need SSE2, which every x86-64 processor has.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define DUOTEXT_EQUAL_LINES_X86 1
#include <emmintrin.h>
#endif

namespace duotext {
namespace equal_lines_scan {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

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

// Looks at the line of "length" bytes at "content", the scan's line
// "index" (from 0), which ends at "end" and takes "lineBytes" with its
// line end (counted right with line-feed ends, the only ones a stored
// line end comes with).
void LookAtLine(Looks* looks, const char* content, std::size_t length,
                std::size_t lineBytes, int64_t index, std::ptrdiff_t end);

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

// A scan from "at" on: returns where the ranges first differ, or "size",
// having noted the line ends before.
using ScanRoutine = std::ptrdiff_t (*)(Scan*, const char*, std::ptrdiff_t,
                                       std::ptrdiff_t);

// Words, then bytes: on any processor.
std::ptrdiff_t ScanWords(Scan* scan, const char* b, std::ptrdiff_t at,
                         std::ptrdiff_t size);

#if DUOTEXT_EQUAL_LINES_X86

// Sixteen bytes at a time with SSE2, then words and bytes.
std::ptrdiff_t ScanSse2(Scan* scan, const char* b, std::ptrdiff_t at,
                        std::ptrdiff_t size);

// The widest scan this processor runs: sixty-four bytes at a time with
// AVX2 where it has AVX2 and POPCNT, else ScanSse2.
ScanRoutine WidestX86Scan();

// The first sixteen-byte blocks of a line that FindLfAgainstCrLfLines
// tries, "lf" against "cr": returns where the byte scan goes on (the
// first LF of "lf", or the end of the blocks that hold none), or -1 when
// a byte before that LF differs or is a CR. Inline, unlike the scans
// above: it runs once a line, and a call would cost as much as a short
// line's bytes.
inline std::ptrdiff_t LfAgainstCrLfBlocks(const char* lf, std::size_t lfSize,
                                          const char* cr, std::size_t crSize) {
  std::size_t at = 0;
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
  return static_cast<std::ptrdiff_t>(at);
}

#endif

}  // namespace equal_lines_scan
}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_EQUAL_LINES_SCAN_H_
