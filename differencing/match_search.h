#ifndef DUOTEXT_DIFFERENCING_MATCH_SEARCH_H_
#define DUOTEXT_DIFFERENCING_MATCH_SEARCH_H_

#include "differencing/line_buffer.h"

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

// For tests: forgets everything the search keeps between scans and
// between searches (the held lines of both files, their window chains,
// the powers of the window hash and its test mask), as at program start.
void ResetMatchSearch();

// For tests and measurements: what the indexed search did since
// ResetMatchSearch: its scans, the searches that used the exact index, and
// the checks it ran that could change nothing (a window hash that matched
// by chance; never on the exact index).
struct SearchFigures {
  int64_t scans = 0;
  int64_t exactSearches = 0;
  int64_t idleChecks = 0;
};
SearchFigures GetSearchFigures();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_MATCH_SEARCH_H_
