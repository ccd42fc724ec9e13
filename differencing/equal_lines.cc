#include "differencing/equal_lines.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

#include "differencing/equal_lines_scan.h"
#include "differencing/run_state.h"

namespace duotext {
namespace equal_lines_scan {
namespace {

constexpr std::ptrdiff_t kNoThreshold = PTRDIFF_MAX;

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

}  // namespace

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

namespace {

// Forgets what was learnt of the line that ends at "end".
void UndoLine(Looks* looks, std::ptrdiff_t end) {
  if (looks->longEnd == end) {
    looks->longEnd = -1;
  }
  if (looks->raisedEnd == end) {
    looks->watch->longest[looks->raisedParity] = looks->raisedFrom;
  }
}

inline void NoteEnd(Scan* scan, std::ptrdiff_t end) {
  Tally tally = TallyOf(*scan);
  CheckLine(scan, tally, end);
  ++scan->count;
  scan->lastEnd = end;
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

}  // namespace

std::ptrdiff_t ScanWords(Scan* scan, const char* b, std::ptrdiff_t at,
                         std::ptrdiff_t size) {
  at = ScanBlocks<WordBlocks>(scan, b, at, size);
  return ScanBytes(scan, b, at, size);
}

namespace {

// The routine of "scan". The widest is chosen on the first scan, once
// the processor's features are known, and kept.
ScanRoutine RoutineFor(EqualLinesScan scan) {
  switch (scan) {
    case EqualLinesScan::kWords:
      return ScanWords;
    case EqualLinesScan::kNarrow:
#if DUOTEXT_EQUAL_LINES_X86
      return ScanSse2;
#else
      return ScanWords;
#endif
    case EqualLinesScan::kWidest:
      break;
  }
#if DUOTEXT_EQUAL_LINES_X86
  static const ScanRoutine widest = WidestX86Scan();
  return widest;
#else
  return ScanWords;
#endif
}

// The length of the line at "lf" when it is one text with an LF end there
// and a CR LF or a bare LF end at "cr", -1 when it is not, -2 when the
// bytes up to either end run past the sizes given. "crEnd" is the length
// of the end in "cr".
std::ptrdiff_t LfAgainstCrLfLine(const char* lf, std::size_t lfSize,
                                 const char* cr, std::size_t crSize,
                                 std::size_t* crEnd) {
  std::size_t at = 0;
#if DUOTEXT_EQUAL_LINES_X86
  std::ptrdiff_t blocks = LfAgainstCrLfBlocks(lf, lfSize, cr, crSize);
  if (blocks < 0) {
    return -1;
  }
  at = static_cast<std::size_t>(blocks);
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
}  // namespace equal_lines_scan

using equal_lines_scan::kCarriageReturn;
using equal_lines_scan::kLineFeed;
using equal_lines_scan::LfAgainstCrLfLine;
using equal_lines_scan::LineStartAfter;
using equal_lines_scan::LookAtLine;
using equal_lines_scan::Looks;
using equal_lines_scan::LooksFor;
using equal_lines_scan::RoutineFor;
using equal_lines_scan::Scan;
using equal_lines_scan::UndoLine;

EqualLines FindEqualLines(const char* a, const char* b, std::size_t size,
                          bool lfLineEnds, LineWatch* watch) {
  assert(lfLineEnds || !watch->withLineEnd);
  Scan scan{a, lfLineEnds, LooksFor(watch)};
  std::ptrdiff_t end = static_cast<std::ptrdiff_t>(size);
  std::ptrdiff_t agreed = RoutineFor(tuning.equalLinesScan)(&scan, b, 0, end);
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

EqualLines FindSkippableLines(TextInput* a, TextInput* b, LineWatch* watch) {
  if (LineEndsUndecided(*a) || LineEndsUndecided(*b)) {
    return EqualLines();
  }
  const std::string_view windowA = InputWindow(*a);
  const std::string_view windowB = InputWindow(*b);
  if (LfLineEnds(*a) != LfLineEnds(*b)) {
    // A copy with LF ends against one with CR LF ends of the same text.
    const std::string_view lf = LfLineEnds(*a) ? windowA : windowB;
    const std::string_view cr = LfLineEnds(*a) ? windowB : windowA;
    return FindLfAgainstCrLfLines(lf.data(), lf.size(), cr.data(), cr.size(),
                                  watch);
  }
  return FindEqualLines(windowA.data(), windowB.data(),
                        std::min(windowA.size(), windowB.size()),
                        LfLineEnds(*a), watch);
}

void PassSkippableLines(TextInput* a, TextInput* b, const EqualLines& lines) {
  if (LfLineEnds(*a) != LfLineEnds(*b)) {
    ConsumeInput(LfLineEnds(*a) ? a : b, lines.bytes);
    ConsumeInput(LfLineEnds(*a) ? b : a, lines.otherBytes);
    return;
  }
  ConsumeInput(a, lines.bytes);
  ConsumeInput(b, lines.bytes);
}

}  // namespace duotext
