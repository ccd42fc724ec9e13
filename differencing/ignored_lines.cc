#include "differencing/ignored_lines.h"

#include <cstdint>
#include <string_view>

#include "differencing/compared_form.h"
#include "differencing/match_search.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"

namespace duotext {

bool LineIgnored(const LineNode* node) {
  // Only an empty form, or a line end alone, can be ignored.
  if (FormLength(node) > 1) {
    return false;
  }
  std::string_view text(node->text, node->length);
  std::string_view form = FormOf(node);
  if (runState.compareLineEnds && text.ends_with('\n')) {
    text.remove_suffix(1);
    form.remove_suffix(form.ends_with('\n') ? 1 : 0);
  }
  return IsIgnoredLine(text, form);
}

namespace {

// Moves the cursor of "file" to its next line that takes part in the
// search, or to its end.
void AdvancePosition(FileState* file) {
  do {
    AdvanceCursor(file);
  } while (file->cursor != nullptr && LineIgnored(file->cursor));
}

// CheckMatch over the lines that take part: the pairs from the cursors on
// are compared with the ignored lines between them passed over.
void CheckPositions(FileState* x, FileState* y) {
  const SavedCursors saved = SaveCursors(x, y);
  TestCursorLines();
  auto pairs = static_cast<uint16_t>(runState.matchCriterion - 1);
  while (runState.linesEqual && pairs != 0) {
    if (AtEnd(x) && AtEnd(y)) {
      runState.endReached = true;
      break;
    }
    AdvancePosition(x);
    AdvancePosition(y);
    TestCursorLines();
    --pairs;
  }
  RestoreCursors(x, y, saved);
}

// ExtendAndScan over the lines that take part: "y" gets its next such
// line, which is tried against those of "x" from its head up to where its
// cursor stood.
void ExtendAndScanPositions(FileState* x, FileState* y) {
  AdvancePosition(y);
  const int64_t last = x->cursorLine;
  RewindCursor(x);
  CheckPositions(x, y);
  while (!runState.linesEqual && x->cursorLine < last) {
    AdvancePosition(x);
    CheckPositions(x, y);
  }
}

// Puts the cursor of "file" right after the last line from its head up to
// its cursor that takes part in the search: the ignored lines after it
// are left to the walk in step.
void EndAtLastTakingPart(FileState* file) {
  const int64_t count = file->cursorLine - file->headLine;
  int64_t after = 0;
  const LineNode* node = file->head;
  for (int64_t i = 0; i < count; ++i, node = node->next) {
    if (!LineIgnored(node)) {
      after = i + 1;
    }
  }
  if (after == count) {
    return;
  }
  LineNode* cursor = file->head;
  for (int64_t i = 0; i < after; ++i) {
    cursor = cursor->next;
  }
  file->cursor = cursor;
  file->cursorLine = file->headLine + after;
}

// The last line of each file that a watched search has looked at.
constinit thread_local const LineNode* lookedAt[2] = {nullptr, nullptr};

// Whether a line of "file" after "*last" (from its head when null) up to
// its tail is ignored; "*last" becomes its tail.
bool IgnoredAfter(const FileState* file, const LineNode** last) {
  if (file->tail == nullptr || *last == file->tail) {
    return false;
  }
  const LineNode* node = *last == nullptr ? file->head : (*last)->next;
  *last = file->tail;
  for (;; node = node->next) {
    if (LineIgnored(node)) {
      return true;
    }
    if (node == file->tail) {
      return false;
    }
  }
}

}  // namespace

bool StartWatchingReads() {
  lookedAt[0] = lookedAt[1] = nullptr;
  return !ReadAnIgnoredLine();
}

bool ReadAnIgnoredLine() {
  // Both are looked at, so that each file's last line looked at is its tail.
  const bool inA = IgnoredAfter(&fileA, &lookedAt[0]);
  const bool inB = IgnoredAfter(&fileB, &lookedAt[1]);
  return inA || inB;
}

void PassIgnoredLines() {
  while (!runState.linesEqual) {
    const bool a = fileA.cursor != nullptr && LineIgnored(fileA.cursor);
    const bool b = fileB.cursor != nullptr && LineIgnored(fileB.cursor);
    if (!a && !b) {
      return;
    }
    if (a) {
      AdvancePosition(&fileA);
    }
    if (b) {
      AdvancePosition(&fileB);
    }
    if (InstalledReportWriter() != nullptr) {
      ReportIgnoredLines();
    }
    ReleaseLines(&fileA);
    ReleaseLines(&fileB);
    TestCursorLines();
  }
}

void SearchPastIgnored() {
  bool extendB = true;
  do {
    if (!runState.endReached) {
      extendB = !extendB;
    } else {
      extendB = AtEnd(&fileA);
    }
    if (extendB) {
      ExtendAndScanPositions(&fileA, &fileB);
    } else {
      ExtendAndScanPositions(&fileB, &fileA);
    }
  } while (!runState.linesEqual);
  EndAtLastTakingPart(&fileA);
  EndAtLastTakingPart(&fileB);
  ReportDifference();
  // The walk goes on from the lines after the blocks: the ignored lines
  // before the agreement are passed as it passes them, and it stops on
  // the agreement's first pair, which its next step leaves.
  ReleaseLines(&fileA);
  ReleaseLines(&fileB);
  TestCursorLines();
  PassIgnoredLines();
  runState.endReached = AtEnd(&fileA) && AtEnd(&fileB);
}

bool PassRestIfIgnored(FileState* full) {
  do {
    AdvanceCursor(full);
    ReleaseLines(full);
  } while (full->cursor != nullptr && LineIgnored(full->cursor));
  return full->cursor == nullptr;
}

bool TrimIgnoredEnds(FileState* full) {
  const int64_t endLine = full->cursorLine;
  int64_t first = 0;
  const LineNode* node = full->head;
  const int64_t count = full->cursorLine - full->headLine;
  while (first < count && LineIgnored(node)) {
    node = node->next;
    ++first;
  }
  if (first == count) {
    // Ignored lines alone: no difference, and the writer has them.
    ReportIgnoredLines();
    ReleaseLines(full);
    return false;
  }
  if (first > 0) {
    LineNode* cursor = full->head;
    for (int64_t i = 0; i < first; ++i) {
      cursor = cursor->next;
    }
    full->cursor = cursor;
    full->cursorLine = full->headLine + first;
    ReportIgnoredLines();
    ReleaseLines(full);
    full->cursor = nullptr;
    full->cursorLine = endLine;
  }
  EndAtLastTakingPart(full);
  return true;
}

void PassTrailingIgnored(FileState* full) {
  if (full->cursor == nullptr) {
    return;
  }
  ReleaseLines(full);
  while (full->cursor != nullptr) {
    AdvanceCursor(full);
  }
  ReportIgnoredLines();
  ReleaseLines(full);
}

}  // namespace duotext
