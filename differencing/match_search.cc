#include "differencing/match_search.h"

#include <cstring>
#include <unordered_map>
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
// records stay where they are until the index is cleared.
struct IndexEntry {
  LineNode* node;
  int64_t line;
  int32_t next;  // the following entry of the same hash, or -1
};

struct HashChain {
  int32_t first;
  int32_t last;
};

struct SearchIndex {
  std::unordered_map<uint32_t, HashChain> chains;
  std::vector<IndexEntry> entries;
  LineNode* lastIndexed = nullptr;
  int64_t lastIndexedLine = 0;
};

SearchIndex indexA;
SearchIndex indexB;

void ClearIndex(SearchIndex* index) {
  // Clearing costs the table's bucket count: after one large search the
  // table is dropped rather than cleared, so that the many small searches
  // of a long run stay cheap.
  if (index->chains.bucket_count() > 64 * (index->chains.size() + 64)) {
    index->chains = std::unordered_map<uint32_t, HashChain>();
  } else if (!index->chains.empty()) {
    index->chains.clear();
  }
  index->entries.clear();
  index->lastIndexed = nullptr;
  index->lastIndexedLine = 0;
}

// Adds the buffered lines of "file" up to line "lastLine" that the index
// does not hold yet.
void ExtendIndex(SearchIndex* index, const FileState* file, int64_t lastLine) {
  LineNode* node;
  int64_t line;
  if (index->lastIndexed == nullptr) {
    node = file->head;
    line = file->headLine;
  } else {
    node = index->lastIndexed->next;
    line = index->lastIndexedLine + 1;
  }
  for (; node != nullptr && line <= lastLine; node = node->next, ++line) {
    int32_t at = static_cast<int32_t>(index->entries.size());
    index->entries.push_back({node, line, -1});
    auto [chain, added] =
        index->chains.try_emplace(node->hash, HashChain{at, at});
    if (!added) {
      index->entries[chain->second.last].next = at;
      chain->second.last = at;
    }
    index->lastIndexed = node;
    index->lastIndexedLine = line;
  }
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
    ExtendIndex(index, x, lastLine);
    auto chain = index->chains.find(y->cursor->hash);
    if (chain != index->chains.end()) {
      for (int32_t at = chain->second.first; at >= 0;) {
        const IndexEntry& entry = index->entries[at];
        if (entry.line > lastLine) {
          break;
        }
        if (SameText(entry.node, y->cursor)) {
          x->cursor = entry.node;
          x->cursorLine = entry.line;
          CheckMatch(x, y);
          if (runState.linesEqual) {
            return;
          }
        }
        at = index->entries[at].next;
      }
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
