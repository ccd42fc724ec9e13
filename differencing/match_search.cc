#include "differencing/match_search.h"

#include <algorithm>
#include <string_view>

#include "differencing/compared_form.h"
#include "differencing/ignored_lines.h"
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

// True when the kept bytes of "line" go on past its compared text, other
// than by blanks, a CR or an LF at its end: the line was cut at the width.
bool CutAtWidth(const LineNode* line) {
  std::size_t end = Stored(line);
  while (end > line->length &&
         (line->text[end - 1] == ' ' || line->text[end - 1] == '\r' ||
          line->text[end - 1] == '\n')) {
    --end;
  }
  return end > line->length;
}

// Notes a pair the walk in step passes as equal whose kept bytes differ.
void NoteHiddenChange(const LineNode* a, const LineNode* b) {
  if (a == nullptr || b == nullptr ||
      std::string_view(a->text, Stored(a)) ==
          std::string_view(b->text, Stored(b))) {
    return;
  }
  // Compared texts that differ were made equal by the rules the user gave
  // (case, white space, patterns), not by the width or trailing blanks.
  if (std::string_view(a->text, a->length) !=
      std::string_view(b->text, b->length)) {
    return;
  }
  if (CutAtWidth(a) || CutAtWidth(b)) {
    runState.equalByCut = true;
  } else {
    runState.equalByBlanks = true;
  }
}

}  // namespace

void CheckFurtherPairs(FileState* x, FileState* y, uint16_t pairs) {
  CheckPairsAlong<AdvanceCursor>(x, y, pairs);
}

void TestCursorLines() { TestCursors(&fileA, &fileB); }

void AdvanceInStep() {
  // Both files are taken once: the walk reaches them through these.
  FileState* const a = &fileA;
  FileState* const b = &fileB;
  do {
    if (tuning.skipEqualStretches) {
      SkipEqualStretch();
    }
    AdvanceCursor(a);
    AdvanceCursor(b);
    ReleaseLines(a);
    ReleaseLines(b);
    TestCursors(a, b);
    if (!runState.linesEqual && IgnoresLines()) {
      PassIgnoredLines();
    }
    if (runState.noteHiddenChanges && runState.linesEqual) {
      NoteHiddenChange(a->cursor, b->cursor);
    }
  } while (!runState.endReached && runState.linesEqual);
}

void CheckMatch(FileState* x, FileState* y) {
  CheckMatchAlong<AdvanceCursor>(x, y);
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

namespace {

// SearchPastIgnored, and the note of the pair the walk goes on after.
void SearchPastIgnoredLines() {
  SearchPastIgnored();
  if (runState.noteHiddenChanges && runState.linesEqual) {
    NoteHiddenChange(fileA.cursor, fileB.cursor);
  }
}

}  // namespace

void SearchMatch() {
  // Lines that take no part in the search are passed by the scans of
  // SearchPastIgnored. Until it holds one, the search runs as it runs
  // without them, indexed or not; when it reads one, it starts again from
  // the heads with those scans, the lines it read kept, so that both ways
  // read the same lines.
  const bool watching = IgnoresLines();
  if (watching && !StartWatchingReads()) {
    SearchPastIgnoredLines();
    return;
  }
  if (tuning.indexedSearch) {
    StartIndexedSearch();
  }
  FileState* const fromA = &fileA;
  FileState* const fromB = &fileB;
  const bool endAtStart = runState.endReached;
  bool extendB = true;
  do {
    if (!runState.endReached) {
      extendB = !extendB;
    } else {
      extendB = AtEnd(fromA);
    }
    if (extendB) {
      ExtendThenScan(fromA, fromB);
    } else {
      ExtendThenScan(fromB, fromA);
    }
    if (watching && ReadAnIgnoredLine()) {
      for (FileState* file : {&fileA, &fileB}) {
        file->cursor = file->head;
        file->cursorLine = file->headLine;
      }
      runState.endReached = endAtStart;
      SearchPastIgnoredLines();
      return;
    }
  } while (!runState.linesEqual);
  if (runState.noteHiddenChanges) {
    // The walk in step goes on after the first pair of the agreement; an
    // agreement that runs to the end of both files ends the walk.
    const LineNode* a = fromA->cursor;
    const LineNode* b = fromB->cursor;
    NoteHiddenChange(a, b);
    while (runState.endReached && a != nullptr && b != nullptr &&
           SameText(a, b)) {
      NoteHiddenChange(a, b);
      a = a->next;
      b = b->next;
    }
  }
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
