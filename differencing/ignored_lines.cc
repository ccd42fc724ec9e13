#include "differencing/ignored_lines.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  CheckMatchAlong<AdvancePosition>(x, y);
}

// The plain scan: the lines of "x" that take part, from its head up to
// line "last", each tried against y's cursor, the earliest first.
void ScanEveryTakingPart(FileState* x, FileState* y, int64_t last) {
  RewindCursor(x);
  CheckPositions(x, y);
  while (!runState.linesEqual && x->cursorLine < last) {
    AdvancePosition(x);
    CheckPositions(x, y);
  }
}

// The lines of one file that take part in the search, from its head on,
// as far as it has been looked at: their records and line numbers in file
// order, and by the hash of their compared forms.
struct TakingPart {
  struct Entry {
    LineNode* node;
    int64_t line;
  };
  std::vector<Entry> entries;
  std::unordered_map<uint32_t, std::vector<int32_t>> byHash;
  // The last record looked at, and its line number.
  const LineNode* lastSeen = nullptr;
  int64_t lastSeenLine = 0;
};

// Takes in the lines "file" has buffered since "part" was last brought up.
void TakeInBuffered(TakingPart* part, const FileState* file) {
  if (file->tail == nullptr || part->lastSeen == file->tail) {
    return;
  }
  LineNode* node;
  int64_t line;
  if (part->lastSeen == nullptr) {
    node = file->head;
    line = file->headLine;
  } else {
    node = part->lastSeen->next;
    line = part->lastSeenLine + 1;
  }
  for (;; node = node->next, ++line) {
    if (!LineIgnored(node)) {
      part->byHash[FormHash(node)].push_back(
          static_cast<int32_t>(part->entries.size()));
      part->entries.push_back({node, line});
    }
    part->lastSeen = node;
    part->lastSeenLine = line;
    if (node == file->tail) {
      return;
    }
  }
}

// Up to this many lines from the head to the cursor the plain scan is run
// as it is: it costs less than bringing the hashes up.
constexpr int64_t kFewPositions = 8;

// ScanEveryTakingPart, trying only the positions where a check can have an
// effect. A check whose first pair differs reads nothing, sets nothing and
// fails, so only the lines equal to y's cursor line are tried, in file
// order; the steps of the plain scan between them read nothing and set
// nothing either, save the last one onto x's end, which is taken as that
// scan takes it. Where x's head or cursor stands on an ignored line, which
// the search does not leave there, the plain scan runs.
void ScanHashedPositions(FileState* x, FileState* y, int64_t last,
                         TakingPart* part) {
  LineNode* const cursor = x->cursor;
  if (last - x->headLine < kFewPositions || x->head == nullptr ||
      LineIgnored(x->head) || (cursor != nullptr && LineIgnored(cursor))) {
    ScanEveryTakingPart(x, y, last);
    return;
  }
  RewindCursor(x);
  TakeInBuffered(part, x);
  if (y->cursor != nullptr) {
    const auto found = part->byHash.find(FormHash(y->cursor));
    if (found != part->byHash.end()) {
      for (const int32_t index : found->second) {
        const TakingPart::Entry& entry =
            part->entries[static_cast<std::size_t>(index)];
        if (entry.line > last) {
          break;
        }
        if (!SameText(entry.node, y->cursor)) {
          continue;
        }
        x->cursor = entry.node;
        x->cursorLine = entry.line;
        CheckPositions(x, y);
        if (runState.linesEqual) {
          return;
        }
      }
    }
  }
  if (cursor != nullptr) {
    x->cursor = cursor;
    x->cursorLine = last;
    runState.linesEqual = false;
    return;
  }
  // x stood on its end: the plain scan steps from its last line that takes
  // part onto the end and checks there.
  const TakingPart::Entry& lastTaking = part->entries.back();
  x->cursor = lastTaking.node;
  x->cursorLine = lastTaking.line;
  do {
    AdvancePosition(x);
    CheckPositions(x, y);
  } while (!runState.linesEqual && x->cursorLine < last);
}

// ExtendAndScan over the lines that take part: "y" gets its next such
// line, which is tried against those of "x" from its head up to where its
// cursor stood; "xPart" holds x's lines for the indexed scan.
void ExtendAndScanPositions(FileState* x, FileState* y, TakingPart* xPart) {
  AdvancePosition(y);
  const int64_t last = x->cursorLine;
  if (tuning.indexedSearch) {
    ScanHashedPositions(x, y, last, xPart);
  } else {
    ScanEveryTakingPart(x, y, last);
  }
}

// Puts the cursor of "file" on the line "offset" lines after its head.
void CursorAfterHead(FileState* file, int64_t offset) {
  LineNode* cursor = file->head;
  for (int64_t i = 0; i < offset; ++i) {
    cursor = cursor->next;
  }
  file->cursor = cursor;
  file->cursorLine = file->headLine + offset;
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
  if (after != count) {
    CursorAfterHead(file, after);
  }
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
  // The records stay put while the search runs: nothing is released.
  TakingPart partA;
  TakingPart partB;
  bool extendB = true;
  do {
    if (!runState.endReached) {
      extendB = !extendB;
    } else {
      extendB = AtEnd(&fileA);
    }
    if (extendB) {
      ExtendAndScanPositions(&fileA, &fileB, &partA);
    } else {
      ExtendAndScanPositions(&fileB, &fileA, &partB);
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
    CursorAfterHead(full, first);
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
