#ifndef DUOTEXT_DIFFERENCING_MATCH_SEARCH_H_
#define DUOTEXT_DIFFERENCING_MATCH_SEARCH_H_

#include <cstdint>

#include "differencing/line_buffer.h"
#include "differencing/run_state.h"

namespace duotext {

// Works both files through: walks them in step while their lines are
// equal, and at each difference searches the point where they agree again
// and reports the difference. Clears runState.noDifferences at the first
// difference.
// REQUIRES: both files opened with OpenLineBuffer, neither empty;
// runState's switches set, freeNodes empty or holding released records.
void DiffFiles();

// Sets runState.linesEqual from the positions of the two cursors: equal
// lines (length, then bytes), or both files at their end.
void TestCursorLines();

// Moves both cursors together, releasing the lines they leave, until a
// pair differs or a cursor runs off its end.
void AdvanceInStep();

// Sets runState.linesEqual: true when matchCriterion position pairs from
// the cursors of "x" and "y" on are equal (the 16-bit pair counter wraps:
// a criterion of 0 or less demands 65535 + criterion further pairs). Puts
// both cursors back; lines read ahead stay buffered.
void CheckMatch(FileState* x, FileState* y);

// Gives "y" one further position and tries it against the positions of
// "x" from its head up to its cursor, the earliest first. After a match
// x's cursor stands on the matching run; otherwise where it stood.
void ExtendAndScan(FileState* x, FileState* y);

// Extends the files alternately, file a first, until they agree again,
// then reports the difference.
void SearchMatch();

// The parts of a check that the indexed search (differencing/search_index)
// runs when it starts a check past pairs it knows to be equal.

// What one pass of an indexed scan's loop knows of the two files, in
// positions among the lines the scan runs over (all held lines, or those
// that take part past ignored ones). x's positions from "from" to
// "lastLine" are still to be tried; bx is the position after x's last,
// yOffset y's cursor among y's and ly the number of y's from its cursor
// on. A check at a position up to farEnd has an effect only where the t0
// lines from it equal y's t0 lines from its cursor (the window region);
// later positions lie within t0 of x's last (the near region); xLive
// tells whether x's boundary is live.
struct ScanView {
  int64_t from;
  int64_t lastLine;
  int64_t bx;
  int64_t yOffset;
  int64_t ly;
  int64_t t0;
  int64_t farEnd;
  bool xLive;
};

// The cursors a check puts back.
struct SavedCursors {
  LineNode* x;
  int64_t xLine;
  LineNode* y;
  int64_t yLine;
};

inline SavedCursors SaveCursors(const FileState* x, const FileState* y) {
  return SavedCursors{x->cursor, x->cursorLine, y->cursor, y->cursorLine};
}

inline void RestoreCursors(FileState* x, FileState* y,
                           const SavedCursors& saved) {
  x->cursor = saved.x;
  x->cursorLine = saved.xLine;
  y->cursor = saved.y;
  y->cursorLine = saved.yLine;
}

// The number of position pairs a check compares: the 16-bit counter
// wraps, so a criterion of 0 or less asks for 65536 + criterion.
inline int64_t PairsOfCheck() {
  return int64_t{static_cast<uint16_t>(runState.matchCriterion - 1)} + 1;
}

// TestCursorLines on the cursors of "x" and "y", file a and file b in
// either order: the test reads the two alike.
inline void TestCursors(const FileState* x, const FileState* y) {
  const LineNode* a = x->cursor;
  const LineNode* b = y->cursor;
  if (a == nullptr || b == nullptr) {
    runState.linesEqual = AtEnd(x) && AtEnd(y);
  } else {
    runState.linesEqual = SameText(a, b);
  }
}

// The loop of a check from the pair at the cursors on, with "pairs"
// further pairs to go while they are equal, "Advance" moving each cursor
// to the next position a check compares.
template <void (*Advance)(FileState*)>
inline void CheckPairsAlong(FileState* x, FileState* y, uint16_t pairs) {
  while (runState.linesEqual && pairs != 0) {
    if (AtEnd(x) && AtEnd(y)) {
      // Both at their end: every further pair is two ends, and advancing
      // does nothing but set endReached.
      runState.endReached = true;
      break;
    }
    Advance(x);
    Advance(y);
    TestCursors(x, y);
    --pairs;
  }
}

// CheckMatch with "Advance" moving the cursors from one position to the
// next: the cursors are put back after it.
template <void (*Advance)(FileState*)>
inline void CheckMatchAlong(FileState* x, FileState* y) {
  const SavedCursors saved = SaveCursors(x, y);
  TestCursors(x, y);
  // The pair counter is 16 bits wide and wraps: a criterion of 0 or less
  // asks for 65535 + criterion further pairs.
  CheckPairsAlong<Advance>(x, y,
                           static_cast<uint16_t>(runState.matchCriterion - 1));
  RestoreCursors(x, y, saved);
}

// The loop of a check from the pair at the cursors on, with "pairs"
// further pairs to go while they are equal.
void CheckFurtherPairs(FileState* x, FileState* y, uint16_t pairs);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_MATCH_SEARCH_H_
