#include "differencing/match_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "differencing/report_writer.h"
#include "differencing/run_state.h"

namespace duotext {

bool useIndexedSearch = true;
bool skipEqualStretches = true;

namespace {

// The positions of one file that a running search holds, from the head
// it had when the search began: their records and the hashes of all their
// prefixes, so that any stretch of lines has a hash in constant time.
// Nothing is released while a search runs, so the records stay put.
// Position firstLine + i is the record marks[i / kMarkStep] leads to in
// i % kMarkStep steps; prefix[i] is the hash of the first i lines. Equal
// stretches of lines always have equal hashes; unequal ones rarely do, and a
// hash is never taken for equality (see ScanIndexedPositions).
//
// chains[k] chains the positions by the hash of the 2^k lines from them
// on, in file order, for the positions whose 2^k lines are all buffered
// and that a scan has reached. Built only for the window lengths scans
// ask for.
struct WindowChains {
  // A chain by its last position. "key" holds the high 24 bits of the
  // window hash its positions share (TagOf; windows whose tags agree share
  // one chain) above the chain's length, held at 255 once it gets there:
  // the length only steers which chain a scan walks.
  struct Slot {
    uint32_t key;
    int32_t last;  // -1 for a free slot
  };
  std::vector<Slot> slots;
  std::size_t usedSlots = 0;
  // One for every position chained so far: the following position of its
  // chain, and for a chain's last position its first, so that a chain is
  // a ring and costs four bytes a position.
  std::vector<int32_t> next;
};

constexpr int kChainLengths = 17;  // windows of 1 to 65536 lines

// A search mostly looks at hashes, and needs the record of a position
// only to check a match there, which walks as many records as the
// criterion asks: marking every 16th record costs half a byte a line.
constexpr int64_t kMarkStep = 16;

}  // namespace

struct SearchLines {
  int64_t firstLine = 0;
  std::vector<LineNode*> marks;
  LineNode* lastHeld = nullptr;
  std::vector<uint32_t> prefix{0};
  WindowChains chains[kChainLengths];
};

void SearchLinesDelete::operator()(SearchLines* lines) const { delete lines; }

namespace {

// kWindowBase to the power i, for the window lengths met so far.
std::vector<uint32_t> windowPowers{1};
// For tests: a mask applied to every window hash; a narrow one makes
// unequal windows collide often.
uint32_t windowHashMask = ~uint32_t{0};

// Window hashes are taken modulo 2^32: four bytes a held line. A hash only
// ever picks the positions to check, so a collision costs one check.
constexpr uint32_t kWindowBase = 0x9E3779B1u;

// The search state of "file", made when it is first needed.
SearchLines* LinesOf(FileState* file) {
  if (file->searchLines == nullptr) {
    file->searchLines.reset(new SearchLines());
  }
  return file->searchLines.get();
}

// The high half of the product depends on every bit of hash and length.
uint32_t LineValue(const LineNode* node) {
  return static_cast<uint32_t>(((uint64_t{node->hash} << 8 | node->length) *
                                0xD6E8FEB86659FD93ull) >>
                               32) |
         1;
}

uint32_t WindowPower(int64_t length) {
  while (static_cast<int64_t>(windowPowers.size()) <= length) {
    windowPowers.push_back(windowPowers.back() * kWindowBase);
  }
  return windowPowers[static_cast<std::size_t>(length)];
}

// The hash of the "length" lines from position firstLine + "offset" on.
// REQUIRES: all of them held.
uint32_t WindowHash(const SearchLines& lines, int64_t offset, int64_t length) {
  std::size_t at = static_cast<std::size_t>(offset);
  std::size_t end = static_cast<std::size_t>(offset + length);
  return (lines.prefix[end] - lines.prefix[at] * WindowPower(length)) &
         windowHashMask;
}

// The number of positions held.
int64_t HeldCount(const SearchLines& lines) {
  return static_cast<int64_t>(lines.prefix.size()) - 1;
}

// The record of position firstLine + "offset". REQUIRES: it is held.
LineNode* HeldNode(const SearchLines& lines, int64_t offset) {
  LineNode* node = lines.marks[static_cast<std::size_t>(offset / kMarkStep)];
  for (int64_t step = offset % kMarkStep; step != 0; --step) {
    node = node->next;
  }
  return node;
}

// Takes in the lines "file" has buffered beyond those held.
void HoldNewLines(SearchLines* lines, const FileState* file) {
  LineNode* node;
  if (lines->lastHeld == nullptr) {
    node = file->head;
    lines->firstLine = file->headLine;
  } else {
    node = lines->lastHeld->next;
  }
  for (; node != nullptr; node = node->next) {
    if (HeldCount(*lines) % kMarkStep == 0) {
      lines->marks.push_back(node);
    }
    lines->prefix.push_back(lines->prefix.back() * kWindowBase +
                            LineValue(node));
    lines->lastHeld = node;
  }
}

void ClearChains(WindowChains* chains) {
  // A table much larger than this search needed is given back, so that a
  // long run of small searches stays cheap and the memory returns.
  if (chains->slots.size() > 8 * (chains->usedSlots + 64)) {
    chains->slots = std::vector<WindowChains::Slot>();
    chains->next = std::vector<int32_t>();
  } else {
    std::fill(chains->slots.begin(), chains->slots.end(),
              WindowChains::Slot{0, -1});
    chains->next.clear();
  }
  chains->usedSlots = 0;
}

void ClearSearchLines(SearchLines* lines) {
  lines->marks.clear();
  lines->lastHeld = nullptr;
  lines->prefix.resize(1);
  for (WindowChains& chains : lines->chains) {
    ClearChains(&chains);
  }
  if (lines->prefix.capacity() > (std::size_t{1} << 20)) {
    lines->marks = std::vector<LineNode*>();
    lines->prefix = std::vector<uint32_t>{0};
  }
}

// The part of a window hash a slot keeps.
uint32_t TagOf(uint32_t hash) { return hash >> 8; }

// Where the search for "tag" starts among the slots.
uint32_t HomeSlot(const WindowChains& chains, uint32_t tag) {
  uint32_t mask = static_cast<uint32_t>(chains.slots.size() - 1);
  return static_cast<uint32_t>((uint64_t{tag} * 0x9E3779B97F4A7C15ull) >> 32) &
         mask;
}

// Asks the processor to fetch the slot of "tag" while other work goes on:
// on a large search the slots lie far beyond the cache. Inlined always:
// out of line the compiler takes it for a call without effect.
[[gnu::always_inline]] inline void PrefetchSlot(const WindowChains& chains,
                                                uint32_t tag) {
  if (!chains.slots.empty()) {
    uint32_t home = HomeSlot(chains, tag);
    __builtin_prefetch(&chains.slots[home]);
  }
}

int32_t SlotOf(const WindowChains& chains, uint32_t tag) {
  uint32_t mask = static_cast<uint32_t>(chains.slots.size() - 1);
  uint32_t at = HomeSlot(chains, tag);
  while (chains.slots[at].last >= 0 && chains.slots[at].key >> 8 != tag) {
    at = (at + 1) & mask;
  }
  return static_cast<int32_t>(at);
}

void GrowChainSlots(WindowChains* chains) {
  std::vector<WindowChains::Slot> old;
  old.swap(chains->slots);
  chains->slots.assign(old.empty() ? 64 : 2 * old.size(),
                       WindowChains::Slot{0, -1});
  for (const WindowChains::Slot& slot : old) {
    if (slot.last >= 0) {
      chains->slots[static_cast<std::size_t>(SlotOf(*chains, slot.key >> 8))] =
          slot;
    }
  }
}

// Chains the positions of "lines" up to "lastLine" by their windows of
// 2^k lines, as far as those windows are held.
void ExtendChains(SearchLines* lines, int k, int64_t lastLine) {
  WindowChains& chains = lines->chains[k];
  int64_t length = int64_t{1} << k;
  int64_t end =
      std::min(lastLine - lines->firstLine + 1, HeldCount(*lines) - length + 1);
  for (int64_t at = static_cast<int64_t>(chains.next.size()); at < end; ++at) {
    if (4 * (chains.usedSlots + 1) > 3 * chains.slots.size()) {
      GrowChainSlots(&chains);
    }
    uint32_t tag = TagOf(WindowHash(*lines, at, length));
    int32_t entry = static_cast<int32_t>(at);
    std::size_t index = static_cast<std::size_t>(SlotOf(chains, tag));
    WindowChains::Slot& slot = chains.slots[index];
    if (slot.last < 0) {
      chains.next.push_back(entry);
      slot.key = tag << 8;
      ++chains.usedSlots;
    } else {
      std::size_t last = static_cast<std::size_t>(slot.last);
      chains.next.push_back(chains.next[last]);
      chains.next[last] = entry;
    }
    slot.last = entry;
    if ((slot.key & 255) != 255) {
      ++slot.key;
    }
  }
}

int32_t ChainLength(const WindowChains& chains, int32_t slot) {
  return static_cast<int32_t>(chains.slots[static_cast<std::size_t>(slot)].key &
                              255);
}

// The first position of the chain in "slot".
int32_t FirstInChain(const WindowChains& chains, int32_t slot) {
  return chains.next[static_cast<std::size_t>(
      chains.slots[static_cast<std::size_t>(slot)].last)];
}

// The position after "entry" in the chain in "slot", or -1 after its last.
int32_t NextInChain(const WindowChains& chains, int32_t slot, int32_t entry) {
  return entry == chains.slots[static_cast<std::size_t>(slot)].last
             ? -1
             : chains.next[static_cast<std::size_t>(entry)];
}

// The number of position pairs a check compares: the 16-bit counter
// wraps, so a criterion of 0 or less asks for 65536 + criterion.
int64_t PairsOfCheck() {
  return int64_t{static_cast<uint16_t>(runState.matchCriterion - 1)} + 1;
}

bool SameText(const LineNode* a, const LineNode* b) {
  return a->length == b->length &&
         std::memcmp(a->text, b->text, a->length) == 0;
}

// Above this many positions in the shorter chain of single lines, a scan
// walks the chains of longer windows instead.
constexpr int32_t kFewCandidates = 16;

// The chain a scan walks for a window of t0 lines: of windows of 2^k
// lines, the one of the window's first or of its last 2^k lines,
// whichever is shorter; "shift" is how far its positions lie past the
// window's start. "slot" is -1 when either chain is empty: then no
// position of x holds the window.
struct WindowChoice {
  int k;
  int32_t slot;
  int64_t shift;
  int32_t count;
};

// REQUIRES: 2^k <= t0, the t0 lines from ys's yOffset held, and x's
// windows of t0 lines held for the positions up to farEnd.
WindowChoice ChooseChain(SearchLines* xs, const SearchLines& ys,
                         int64_t yOffset, int64_t t0, int k, int64_t farEnd) {
  int64_t length = int64_t{1} << k;
  int64_t shift = t0 - length;
  uint32_t headTag = TagOf(WindowHash(ys, yOffset, length));
  uint32_t endTag = TagOf(WindowHash(ys, yOffset + shift, length));
  // The slots looked up here are fetched while x's new positions are
  // chained, and so is the slot y's window goes to when y's positions are
  // chained in the next scan.
  PrefetchSlot(xs->chains[k], headTag);
  PrefetchSlot(ys.chains[k], headTag);
  ExtendChains(xs, k, farEnd + shift);
  const WindowChains& chains = xs->chains[k];
  WindowChoice choice{k, -1, 0, 0};
  if (chains.slots.empty()) {
    return choice;
  }
  int32_t headSlot = SlotOf(chains, headTag);
  int32_t endSlot = SlotOf(chains, endTag);
  if (chains.slots[static_cast<std::size_t>(headSlot)].last < 0 ||
      chains.slots[static_cast<std::size_t>(endSlot)].last < 0) {
    return choice;
  }
  int32_t headCount = ChainLength(chains, headSlot);
  int32_t endCount = ChainLength(chains, endSlot);
  if (endCount < headCount) {
    return WindowChoice{k, endSlot, shift, endCount};
  }
  return WindowChoice{k, headSlot, 0, headCount};
}

// Tries every position of "x" from its head up to its cursor.
void ScanEveryPosition(FileState* x, FileState* y) {
  int64_t count = RewindCursor(x);
  CheckMatch(x, y);
  --count;
  while (count != 0 && !runState.linesEqual) {
    AdvanceCursor(x);
    --count;
    CheckMatch(x, y);
  }
}

// Finds what trying every position of "x" finds, trying only the
// positions where the check can have an effect.
//
// Why that is exact: a check at position p of x against y's cursor yc
// compares pairs (p + i, yc + i) from i = 0 while they are equal, at most
// the check's pair count P of them, and leaves cursors and buffers as it
// found them except in three ways: it succeeds, it reads a line (its run
// moves a cursor past its file's tail) or it sets endReached (its run
// moves a cursor onto its file's end). Call bx and by the positions after
// the two tails, and a file's boundary "live" unless the file is at its
// end and endReached is already set (then reaching it changes nothing).
// With ly = by - yc, a check at p has an effect exactly when its run of
// equal held pairs reaches T = min(P, ly if y's boundary is live, bx - p
// if x's is): the first T lines from p and from yc are equal. Past a live
// boundary nothing needs to be known, and a run that meets a dead end
// while the other file still has a line stops there; only when both
// files end at once (bx - p == ly) does it run on, and then it succeeds.
// Every position without an effect is passed over; at every other one the
// ordinary CheckMatch runs, in file order, so reads and flags come about
// exactly as when every position is tried. Hashes of equal windows are
// always equal, so no position with an effect is ever passed over; a hash
// that matches by chance only costs one ordinary check.
//
// Positions p <= bx - T0, with T0 = min(P, ly if y's boundary is live),
// need T0 lines equal: they are looked up in the chains of windows of 2^k
// lines (2^k <= T0 < 2^(k+1)) and then checked over T0. The few later
// positions, within T0 of x's tail, are tried one by one.
void ScanIndexedPositions(FileState* x, FileState* y) {
  LineNode* cursor = x->cursor;
  int64_t cursorLine = x->cursorLine;
  int64_t count = RewindCursor(x);
  bool endInRange = cursor == nullptr;
  runState.linesEqual = false;
  if (y->cursor != nullptr) {
    SearchLines* xs = LinesOf(x);
    SearchLines* ys = LinesOf(y);
    int64_t lastLine = endInRange ? cursorLine - 1 : cursorLine;
    int64_t pairs = PairsOfCheck();
    int64_t from = x->headLine;
    // The chain being walked: its window length and the entry last seen.
    int walkedK = -1;
    int32_t walkedFirst = -1;
    int64_t walkedShift = 0;
    int32_t lastSeen = -1;
    for (;;) {
      HoldNewLines(xs, x);
      HoldNewLines(ys, y);
      int64_t bx = xs->firstLine + HeldCount(*xs);
      int64_t yOffset = y->cursorLine - ys->firstLine;
      int64_t ly = HeldCount(*ys) - yOffset;
      bool xLive = !(x->endOfInput && runState.endReached);
      bool yLive = !(y->endOfInput && runState.endReached);
      int64_t t0 = yLive ? std::min(pairs, ly) : pairs;
      int64_t found = -1;
      int64_t farEnd = std::min(lastLine, bx - t0);
      if (t0 <= ly && from <= farEnd) {
        // The window of t0 lines is its first and its last 2^k lines:
        // the positions are walked along the shorter of the two chains.
        // The chains of single lines come first: where they are short
        // (mostly unique lines) or one of them is empty, the longer
        // windows are never built.
        WindowChoice choice = ChooseChain(xs, *ys, yOffset, t0, 0, farEnd);
        if (choice.slot >= 0 && choice.count > kFewCandidates) {
          int k = 63 - __builtin_clzll(static_cast<uint64_t>(t0));
          if (k > 0) {
            choice = ChooseChain(xs, *ys, yOffset, t0, k, farEnd);
          }
        }
        if (choice.slot >= 0) {
          const WindowChains& chains = xs->chains[choice.k];
          // A chain is known by its first position: growing the table
          // moves chains to other slots.
          int32_t first = FirstInChain(chains, choice.slot);
          if (choice.k != walkedK || first != walkedFirst ||
              choice.shift != walkedShift) {
            walkedK = choice.k;
            walkedFirst = first;
            walkedShift = choice.shift;
            lastSeen = -1;
          }
          int64_t shift = choice.shift;
          uint32_t wanted = WindowHash(*ys, yOffset, t0);
          int32_t entry =
              lastSeen < 0 ? first : NextInChain(chains, choice.slot, lastSeen);
          while (entry >= 0 && xs->firstLine + entry - shift <= farEnd) {
            lastSeen = entry;
            int64_t line = xs->firstLine + entry - shift;
            if (line >= from && WindowHash(*xs, entry - shift, t0) == wanted) {
              found = line;
              break;
            }
            entry = NextInChain(chains, choice.slot, entry);
          }
        }
      }
      if (found < 0) {
        int64_t near = std::max({from, farEnd + 1, bx - ly});
        if (xLive) {
          for (int64_t line = near; line <= lastLine; ++line) {
            int64_t offset = line - xs->firstLine;
            if (WindowHash(*xs, offset, 1) == WindowHash(*ys, yOffset, 1) &&
                WindowHash(*xs, offset, bx - line) ==
                    WindowHash(*ys, yOffset, bx - line)) {
              found = line;
              break;
            }
          }
        } else if (x->endOfInput && y->endOfInput && near == bx - ly &&
                   near <= lastLine &&
                   WindowHash(*xs, near - xs->firstLine, ly) ==
                       WindowHash(*ys, yOffset, ly)) {
          found = near;
        }
      }
      if (found < 0) {
        break;
      }
      x->cursor = HeldNode(*xs, found - xs->firstLine);
      x->cursorLine = found;
      CheckMatch(x, y);
      if (runState.linesEqual) {
        return;
      }
      from = found + 1;
    }
  }
  if (endInRange) {
    if (count >= 2) {
      runState.endReached = true;
    }
    x->cursor = nullptr;
    x->cursorLine = cursorLine;
    if (y->cursor == nullptr) {
      CheckMatch(x, y);
      return;
    }
  }
  x->cursor = cursor;
  x->cursorLine = cursorLine;
}

}  // namespace

void TestCursorLines() {
  const LineNode* a = fileA.cursor;
  const LineNode* b = fileB.cursor;
  if (a == nullptr || b == nullptr) {
    runState.linesEqual = AtEnd(&fileA) && AtEnd(&fileB);
  } else {
    runState.linesEqual = SameText(a, b);
  }
}

void AdvanceInStep() {
  do {
    if (skipEqualStretches) {
      SkipEqualStretch();
    }
    AdvanceCursor(&fileA);
    AdvanceCursor(&fileB);
    ReleaseLines(&fileA);
    ReleaseLines(&fileB);
    TestCursorLines();
  } while (!runState.endReached && runState.linesEqual);
}

void CheckMatch(FileState* x, FileState* y) {
  LineNode* xCursor = x->cursor;
  int64_t xCursorLine = x->cursorLine;
  LineNode* yCursor = y->cursor;
  int64_t yCursorLine = y->cursorLine;
  TestCursorLines();
  // The pair counter is 16 bits wide and wraps: a criterion of 0 or less
  // asks for 65535 + criterion further pairs.
  uint16_t pairs = static_cast<uint16_t>(runState.matchCriterion - 1);
  while (runState.linesEqual && pairs != 0) {
    if (AtEnd(x) && AtEnd(y)) {
      // Both at their end: every further pair is two ends, and advancing
      // does nothing but set endReached.
      runState.endReached = true;
      break;
    }
    AdvanceCursor(x);
    AdvanceCursor(y);
    TestCursorLines();
    --pairs;
  }
  x->cursor = xCursor;
  x->cursorLine = xCursorLine;
  y->cursor = yCursor;
  y->cursorLine = yCursorLine;
}

void ExtendAndScan(FileState* x, FileState* y) {
  AdvanceCursor(y);
  if (useIndexedSearch) {
    ScanIndexedPositions(x, y);
  } else {
    ScanEveryPosition(x, y);
  }
}

void SearchMatch() {
  if (useIndexedSearch) {
    ClearSearchLines(LinesOf(&fileA));
    ClearSearchLines(LinesOf(&fileB));
  }
  bool extendB = true;
  do {
    if (!runState.endReached) {
      extendB = !extendB;
    } else {
      extendB = AtEnd(&fileA);
    }
    if (extendB) {
      ExtendAndScan(&fileA, &fileB);
    } else {
      ExtendAndScan(&fileB, &fileA);
    }
  } while (!runState.linesEqual);
  ReportDifference();
}

void DiffFiles() {
  runState.linesEqual = true;
  do {
    if (runState.linesEqual) {
      AdvanceInStep();
    } else {
      runState.noDifferences = false;
      SearchMatch();
    }
  } while (!(runState.endReached && runState.linesEqual));
}

void ResetMatchSearch() {
  fileA.searchLines.reset();
  fileB.searchLines.reset();
  windowPowers = std::vector<uint32_t>{1};
  windowHashMask = ~uint32_t{0};
}

void SetWeakWindowHashes(bool weak) {
  windowHashMask = weak ? uint32_t{7} : ~uint32_t{0};
}

}  // namespace duotext
