#include "differencing/match_search.h"

#include <algorithm>

#include "differencing/report_writer.h"
#include "differencing/run_state.h"
#include "differencing/search_index.h"

namespace duotext {
namespace {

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

}  // namespace

// The loop of a check from the pair at the cursors on, with "pairs"
// further pairs to go while they are equal.
void CheckFurtherPairs(FileState* x, FileState* y, uint16_t pairs) {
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
}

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
    if (tuning.skipEqualStretches) {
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
  const SavedCursors saved = SaveCursors(x, y);
  TestCursorLines();
  // The pair counter is 16 bits wide and wraps: a criterion of 0 or less
  // asks for 65535 + criterion further pairs.
  CheckFurtherPairs(x, y, static_cast<uint16_t>(runState.matchCriterion - 1));
  RestoreCursors(x, y, saved);
}

namespace {

// ExtendAndScan, inlined where the search calls it once a scan.
[[gnu::always_inline]] inline void ExtendThenScan(FileState* x, FileState* y) {
  AdvanceCursor(y);
  if (tuning.indexedSearch) {
    ScanIndexedPositions(x, y);
  } else {
    ScanEveryPosition(x, y);
  }
}

}  // namespace

void ExtendAndScan(FileState* x, FileState* y) { ExtendThenScan(x, y); }

void SearchMatch() {
  if (tuning.indexedSearch) {
    StartIndexedSearch();
  }
  bool extendB = true;
  do {
    if (!runState.endReached) {
      extendB = !extendB;
    } else {
      extendB = AtEnd(&fileA);
    }
    if (extendB) {
      ExtendThenScan(&fileA, &fileB);
    } else {
      ExtendThenScan(&fileB, &fileA);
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

}  // namespace duotext
