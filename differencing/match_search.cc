#include "differencing/match_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "differencing/report.h"
#include "differencing/run_state.h"

namespace duotext {

bool useIndexedSearch = true;
bool skipEqualStretches = true;

namespace {

// The lines of one file that a running search has buffered from its head
// on, chained by hash in file order, so that a scan tries only the lines
// equal to the new one. Nothing is released while a search runs, so the
// records stay where they are until the index is cleared. Entry i holds
// line firstLine + i.
struct IndexEntry {
  LineNode* node;
  int32_t next;  // the following entry of the same hash, or -1
  int32_t last;  // in a chain's first entry: the chain's latest entry
};

// The chain of one hash, by its first entry: "mark" is the index's
// "base" plus that entry's number. A slot marked below the base is free,
// so that raising the base frees every slot at once.
struct HashSlot {
  uint32_t hash;
  uint32_t mark;
};

// Chains by hash in an open-addressed table of a power-of-two size, at
// most three quarters full, so that a lookup mostly stays within one
// cache line of 8-byte slots. A search ends by raising "base" past the
// marks it made rather than by visiting the slots it took, so that no list
// of them is kept.
struct SearchIndex {
  std::vector<HashSlot> slots;
  // One bit for every two slots, set for the hashes the table holds: on
  // a large search the table is far larger than the cache and the bits
  // are not, and most lookups are of lines the other file lacks.
  std::vector<uint64_t> filter;
  std::size_t usedSlots = 0;
  uint32_t base = 1;
  std::vector<IndexEntry> entries;
  int64_t firstLine = 0;
  LineNode* lastIndexed = nullptr;
};

SearchIndex indexA;
SearchIndex indexB;

constexpr std::size_t kFirstSlots = 64;

// Where the search for "hash" starts in a table of "slots" slots.
uint32_t HomeSlot(uint32_t hash, std::size_t slots) {
  // Fibonacci hashing spreads the line hashes over the table whatever
  // bits they differ in.
  return static_cast<uint32_t>(
             (static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) &
         static_cast<uint32_t>(slots - 1);
}

// The slot of "hash", or the free slot where it would go.
uint32_t FindSlot(const SearchIndex& index, uint32_t hash) {
  uint32_t mask = static_cast<uint32_t>(index.slots.size() - 1);
  uint32_t at = HomeSlot(hash, index.slots.size());
  while (index.slots[at].mark >= index.base && index.slots[at].hash != hash) {
    at = (at + 1) & mask;
  }
  return at;
}

// Asks the processor to fetch the slot of "hash" while other work goes on:
// on a large search the table is far larger than the cache. Inlined
// always: out of line the compiler takes it for a call without effect
// and drops it.
[[gnu::always_inline]] inline void PrefetchSlot(const SearchIndex& index,
                                                uint32_t hash) {
  if (!index.slots.empty()) {
    __builtin_prefetch(&index.slots[HomeSlot(hash, index.slots.size())]);
  }
}

// The filter bit of "hash": from its low bits, which the slot, taken
// from the high bits of a product, hardly depends on.
uint64_t FilterBit(uint32_t hash, std::size_t* word, std::size_t words) {
  std::size_t bit = hash & (64 * words - 1);
  *word = bit / 64;
  return uint64_t{1} << (bit % 64);
}

void SetFilter(SearchIndex* index, uint32_t hash) {
  std::size_t word;
  uint64_t bit = FilterBit(hash, &word, index->filter.size());
  index->filter[word] |= bit;
}

// False when the table surely holds no line of hash "hash".
bool MayHold(const SearchIndex& index, uint32_t hash) {
  std::size_t word;
  uint64_t bit = FilterBit(hash, &word, index.filter.size());
  return (index.filter[word] & bit) != 0;
}

void GrowSlots(SearchIndex* index) {
  std::vector<HashSlot> old;
  old.swap(index->slots);
  index->slots.assign(old.empty() ? kFirstSlots : 2 * old.size(),
                      HashSlot{0, 0});
  index->filter.assign(std::max<std::size_t>(1, index->slots.size() / 128), 0);
  for (const HashSlot& slot : old) {
    if (slot.mark >= index->base) {
      index->slots[FindSlot(*index, slot.hash)] = slot;
      SetFilter(index, slot.hash);
    }
  }
}

// Marks stay below 2^32 while the base stays at most this far up: a
// search never holds 2^31 entries.
constexpr uint32_t kHighestBase = uint32_t{1} << 31;

void ClearIndex(SearchIndex* index) {
  // After one large search the table is dropped rather than cleared, so
  // that the many small searches of a long run stay cheap and the memory
  // goes back.
  if (index->slots.size() > 64 * (index->usedSlots + kFirstSlots)) {
    index->slots = std::vector<HashSlot>();
    index->filter = std::vector<uint64_t>();
    index->entries = std::vector<IndexEntry>();
    index->base = 1;
  } else {
    // The marks of this search all lie below base + its entry count.
    if (index->entries.size() >= kHighestBase - index->base) {
      std::fill(index->slots.begin(), index->slots.end(), HashSlot{0, 0});
      index->base = 1;
    } else {
      index->base += static_cast<uint32_t>(index->entries.size());
    }
    // A kept table is at most 64 times the slots the search took, and the
    // filter has a word for every 128 slots.
    std::fill(index->filter.begin(), index->filter.end(), 0);
    index->entries.clear();
  }
  index->usedSlots = 0;
  index->lastIndexed = nullptr;
}

// Adds the buffered lines of "file" up to line "lastLine" that the index
// does not hold yet.
void ExtendIndex(SearchIndex* index, const FileState* file, int64_t lastLine) {
  LineNode* node;
  int64_t line;
  if (index->lastIndexed == nullptr) {
    node = file->head;
    line = file->headLine;
    index->firstLine = line;
  } else {
    node = index->lastIndexed->next;
    line = index->firstLine + static_cast<int64_t>(index->entries.size());
  }
  for (; node != nullptr && line <= lastLine; node = node->next, ++line) {
    if (4 * (index->usedSlots + 1) > 3 * index->slots.size()) {
      GrowSlots(index);
    }
    int32_t entry = static_cast<int32_t>(index->entries.size());
    index->entries.push_back({node, -1, entry});
    uint32_t at = FindSlot(*index, node->hash);
    HashSlot& slot = index->slots[at];
    if (slot.mark < index->base) {
      slot = HashSlot{node->hash, index->base + static_cast<uint32_t>(entry)};
      ++index->usedSlots;
      SetFilter(index, node->hash);
    } else {
      IndexEntry& first = index->entries[slot.mark - index->base];
      index->entries[first.last].next = entry;
      first.last = entry;
    }
    index->lastIndexed = node;
  }
}

// The first entry of the lines whose hash is "hash", or -1.
int32_t FirstEntry(const SearchIndex& index, uint32_t hash) {
  if (index.slots.empty() || !MayHold(index, hash)) {
    return -1;
  }
  const HashSlot& slot = index.slots[FindSlot(index, hash)];
  return slot.mark < index.base ? -1
                                : static_cast<int32_t>(slot.mark - index.base);
}

bool SameText(const LineNode* a, const LineNode* b) {
  return a->length == b->length &&
         std::memcmp(a->text, b->text, a->length) == 0;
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

// Tries only the positions of "x" that equal y's new position, in file
// order, leaving what trying every position leaves: a position that
// differs from y's costs no read and sets no flag, and the only other
// effect of walking x's cursor along is that stepping onto x's end (as
// the last position, after no earlier match) sets endReached.
void ScanIndexedPositions(FileState* x, FileState* y) {
  LineNode* cursor = x->cursor;
  int64_t cursorLine = x->cursorLine;
  int64_t count = RewindCursor(x);
  bool endInRange = cursor == nullptr;
  runState.linesEqual = false;
  if (y->cursor != nullptr) {
    int64_t lastLine = endInRange ? cursorLine - 1 : cursorLine;
    SearchIndex* index = x == &fileA ? &indexA : &indexB;
    // The new line is looked up in x's index now and goes into y's index
    // when y is scanned next: both slots are fetched ahead.
    PrefetchSlot(*index, y->cursor->hash);
    PrefetchSlot(x == &fileA ? indexB : indexA, y->cursor->hash);
    ExtendIndex(index, x, lastLine);
    for (int32_t at = FirstEntry(*index, y->cursor->hash); at >= 0;) {
      const IndexEntry& entry = index->entries[at];
      int64_t line = index->firstLine + at;
      if (line > lastLine) {
        break;
      }
      if (SameText(entry.node, y->cursor)) {
        x->cursor = entry.node;
        x->cursorLine = line;
        CheckMatch(x, y);
        if (runState.linesEqual) {
          return;
        }
      }
      at = index->entries[at].next;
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
    ClearIndex(&indexA);
    ClearIndex(&indexB);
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
  ClearIndex(&indexA);
  ClearIndex(&indexB);
}

}  // namespace duotext
