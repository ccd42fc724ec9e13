#include "differencing/ignored_lines.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "differencing/compared_form.h"
#include "differencing/end_runs.h"
#include "differencing/line_automaton.h"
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
// as far as it has been looked at: their records, line numbers and
// identities in file order, the first place of each identity, and from the
// first window of two lines or more asked of them the suffix automaton of
// the identities, so that the first place where any run of the other
// file's lines occurs among them is found exactly. "match" is the longest
// prefix of the other file's lines from "patternOffset" (its cursor's place
// among its lines that take part) that occurs here: the next scan of the same
// direction starts one line on, and drops the match's first line.
//
// What it costs a line that takes part: its entry 16 bytes, its identity
// and its first place 4 each, the identity table's slot and first line,
// about 28 bytes for each distinct line; once windows of two lines or more
// are asked, the automaton's one or two states of 24 bytes and its further
// transitions (16 bytes each at a load of up to one half); once the end
// runs are in use, the prefix hash 8 bytes and 8 to 16 for each of the
// other file's lines. The vectors grow by doubling: so about 70 to 250
// bytes, outside the record heap.
struct TakingPart {
  struct Entry {
    LineNode* node;
    int64_t line;
  };
  std::vector<Entry> entries;
  std::vector<uint32_t> ids;
  // By identity: the first place, or -1.
  std::vector<int32_t> firstPlace;
  bool automatonBuilt = false;
  LineAutomaton automaton;
  PrefixMatch match;
  int64_t patternOffset = -1;
  // The hash of the first i identities (RunHash), brought up only once the
  // end runs need them.
  std::vector<uint64_t> prefix{0};
  // Near the end of these lines: the runs of the other file's lines from
  // its cursor on that equal an end of these lines, as they were when these
  // held endsHeld lines and the other file endsOther (-1: none); the
  // lengths tried one by one since they were built, and the lines held at
  // the last pass near the end.
  EndRuns ends;
  int64_t endsHeld = -1;
  int64_t endsOther = -1;
  int64_t triedSinceBuild = 0;
  int64_t heldAtLastPass = -1;
  // The last record looked at, and its line number.
  const LineNode* lastSeen = nullptr;
  int64_t lastSeenLine = 0;
};

// What the scans of one search keep of both files: made at the first scan
// that uses it, so that small searches cost no memory.
struct TakingPartIndex {
  LineIds lineIds;
  TakingPart part[2];
  std::vector<int32_t> scratch;
  // The base of the runs' hashes, drawn from the line hashes' key, and
  // its powers.
  uint64_t base = 0;
  std::vector<uint64_t> powers{1};

  TakingPart* Of(const FileState* file) {
    return &part[file->letter == 'a' ? 0 : 1];
  }
};

// The keyed hash of the compared form of "node", as the tests may narrow
// it to make lines collide.
uint32_t HashOfForm(const LineNode* node) {
  return FormHash(node) & (tuning.weakLineHashes ? 3u : ~0u);
}

// Runs of identities are hashed as polynomials modulo the prime 2^61 - 1,
// whose base nobody knows without the line hashes' key: equal runs always
// hash alike, unequal ones almost never (and a hash never decides: a
// length it vouches for is confirmed on the identities).
constexpr uint64_t kRunPrime = (uint64_t{1} << 61) - 1;

// a * b modulo kRunPrime, for a and b below it, in 64-bit halves.
uint64_t MultiplyMod(uint64_t a, uint64_t b) {
  const uint64_t aHigh = a >> 32;
  const uint64_t aLow = a & 0xFFFFFFFFu;
  const uint64_t bHigh = b >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu;
  const uint64_t low = aLow * bLow;
  const uint64_t middle = aHigh * bLow + aLow * bHigh;
  const uint64_t high = aHigh * bHigh;
  // 2^64 is 8 and 2^61 is 1 modulo the prime.
  uint64_t sum = (high << 3) + (middle >> 29) +
                 ((middle & ((uint64_t{1} << 29) - 1)) << 32) + (low >> 61) +
                 (low & kRunPrime);
  sum = (sum & kRunPrime) + (sum >> 61);
  return sum >= kRunPrime ? sum - kRunPrime : sum;
}

uint64_t RunPower(TakingPartIndex* index, int64_t length) {
  std::vector<uint64_t>& powers = index->powers;
  while (static_cast<int64_t>(powers.size()) <= length) {
    powers.push_back(MultiplyMod(powers.back(), index->base));
  }
  return powers[static_cast<std::size_t>(length)];
}

// The hash of the "length" identities of "part" from "offset" on (all of
// it narrowed by the tests' weak window hashes, so that runs collide).
uint64_t RunHash(TakingPartIndex* index, const TakingPart& part, int64_t offset,
                 int64_t length) {
  const uint64_t whole = part.prefix[static_cast<std::size_t>(offset + length)];
  const uint64_t before = MultiplyMod(
      part.prefix[static_cast<std::size_t>(offset)], RunPower(index, length));
  const uint64_t hash =
      whole >= before ? whole - before : whole + kRunPrime - before;
  return hash & (tuning.weakWindowHashes ? 7u : ~uint64_t{0});
}

// Takes in the lines "file" has buffered since "part" was last brought up.
void TakeInBuffered(TakingPartIndex* index, TakingPart* part,
                    const FileState* file) {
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
      const uint32_t id = IdOfLine(&index->lineIds, node, HashOfForm(node));
      part->entries.push_back({node, line});
      if (id >= part->firstPlace.size()) {
        part->firstPlace.resize(std::size_t{id} + 1, -1);
      }
      if (part->firstPlace[id] < 0) {
        part->firstPlace[id] = static_cast<int32_t>(part->ids.size());
      }
      part->ids.push_back(id);
      if (part->automatonBuilt) {
        AppendSymbol(&part->automaton, id);
      }
    }
    part->lastSeen = node;
    part->lastSeenLine = line;
    if (node == file->tail) {
      return;
    }
  }
}

// The place among the lines of "part" of the line numbered "line", which
// takes part. REQUIRES: taken in.
int64_t PlaceOf(const TakingPart& part, int64_t line) {
  const auto found =
      std::lower_bound(part.entries.begin(), part.entries.end(), line,
                       [](const TakingPart::Entry& entry, int64_t at) {
                         return entry.line < at;
                       });
  return found - part.entries.begin();
}

// Makes "yOffset" the start of the pattern that "xs" matches: one line on
// from the last scan of this direction drops the match's first line; any
// other start begins afresh.
void FollowPattern(TakingPart* xs, int64_t yOffset) {
  FollowPatternStart(xs->automaton, yOffset, &xs->match, &xs->patternOffset);
}

void TakeView(const FileState* x, const FileState* y, const TakingPart& xs,
              const TakingPart& ys, ScanView* view) {
  view->bx = static_cast<int64_t>(xs.entries.size());
  view->ly = static_cast<int64_t>(ys.entries.size()) - view->yOffset;
  view->xLive = !(x->endOfInput && runState.endReached);
  const bool yLive = !(y->endOfInput && runState.endReached);
  const int64_t pairs = PairsOfCheck();
  view->t0 = yLive ? std::min(pairs, view->ly) : pairs;
  view->farEnd = std::min(view->lastLine, view->bx - view->t0);
}

// The first place where the t0 lines of y from "yOffset" occur among x's
// lines, or -1: from the automaton, exactly, which is built when first
// asked for. REQUIRES: t0 >= 1, y's lines taken in that far.
int64_t FirstOccurrence(TakingPart* xs, const TakingPart& ys, int64_t yOffset,
                        int64_t t0) {
  if (t0 == 1) {
    const uint32_t id = ys.ids[static_cast<std::size_t>(yOffset)];
    return id < xs->firstPlace.size() ? xs->firstPlace[id] : -1;
  }
  if (!xs->automatonBuilt) {
    xs->automatonBuilt = true;
    for (const uint32_t id : xs->ids) {
      AppendSymbol(&xs->automaton, id);
    }
    FollowPattern(xs, yOffset);
  }
  PrefixMatch& match = xs->match;
  NormaliseMatch(xs->automaton, &match);
  if (match.length > t0) {
    // y's window shrank (its end no longer reached): matched anew.
    match = PrefixMatch{};
  }
  ExtendMatch(&xs->automaton, ys.ids.data() + static_cast<std::size_t>(yOffset),
              t0, &match);
  return match.length < t0 ? -1 : FirstStart(xs->automaton, match);
}

// The first place of the window region where y's t0 lines from its cursor
// occur, or -1. Every earlier place from "from" on has a mismatch among
// its t0 lines. "equalPairs" becomes t0.
int64_t WindowPlace(TakingPart* xs, const TakingPart& ys, const ScanView& view,
                    int64_t* equalPairs) {
  int64_t place = FirstOccurrence(xs, ys, view.yOffset, view.t0);
  if (place < 0) {
    return -1;
  }
  *equalPairs = view.t0;
  if (place < view.from) {
    // Never met (a place passed over has a mismatch among its t0 lines for
    // the rest of the scan); were it met, the places from "from" on would
    // be tried one by one, which is slower and never another report.
    place = view.from;
    *equalPairs = 0;
  }
  return place <= view.lastLine ? place : -1;
}

// Brings the prefix hashes of "part" up to its identities.
void HashPrefixes(const TakingPartIndex& index, TakingPart* part) {
  for (std::size_t i = part->prefix.size() - 1; i < part->ids.size(); ++i) {
    const uint64_t next =
        MultiplyMod(part->prefix.back(), index.base) + part->ids[i] + 1;
    part->prefix.push_back(next >= kRunPrime ? next - kRunPrime : next);
  }
}

// Where the run of y's lines ending at "end" that equals an end of x's
// lines starts, no earlier than "base", as the runs' hashes tell it: the
// longest such run is found by halving, and equal runs always hash alike,
// so the run found is never shorter than the true one (it may be longer,
// after hashes that agreed by chance).
int64_t HashedRunStart(TakingPartIndex* index, const TakingPart& xs,
                       const TakingPart& ys, int64_t end, int64_t base) {
  const auto bx = static_cast<int64_t>(xs.entries.size());
  int64_t low = 0;  // a length whose hashes agree
  int64_t high = std::min(bx, end - base + 1);
  while (low < high) {
    const int64_t length = low + (high - low + 1) / 2;
    if (RunHash(index, xs, bx - length, length) ==
        RunHash(index, ys, end - length + 1, length)) {
      low = length;
    } else {
      high = length - 1;
    }
  }
  return end - low + 1;
}

// Brings the runs of y's lines from "yOffset" on that equal an end of x's
// lines up to the lines both hold now: built anew from the identities when
// x holds more lines than when they were built, or y's cursor stands
// before them, or they are out of room; y's lines taken in since are
// appended with the starts their hashes give (the prefix hashes of both
// brought up, once the runs are in use).
void UpdateEndRuns(TakingPartIndex* index, TakingPart* xs, const TakingPart& ys,
                   int64_t yOffset, bool rebuild) {
  const auto xHeld = static_cast<int64_t>(xs->entries.size());
  const auto other = static_cast<int64_t>(ys.entries.size());
  EndRuns& ends = xs->ends;
  if (!rebuild && xs->endsHeld == xHeld && yOffset >= ends.base) {
    for (; xs->endsOther < other && RoomForEnd(ends); ++xs->endsOther) {
      AppendEnd(&ends, ys.ids.data(),
                HashedRunStart(index, *xs, ys, xs->endsOther, ends.base));
    }
    if (xs->endsOther == other) {
      return;
    }
  }
  BuildEndRuns(xs->ids.data(), xHeld, ys.ids.data(), yOffset, other, &ends,
               &index->scratch);
  xs->triedSinceBuild = 0;
  xs->endsHeld = xHeld;
  xs->endsOther = other;
}

// The longest L from "shortest" to "longest" for which x's last L lines
// equal y's L lines from "yOffset" on, or 0: from the end runs, in
// O(log n) once they are up to date. A length that only appended starts
// vouch for is confirmed on the identities; after hashes that agreed by
// chance the runs are built anew, and then only identities decide.
int64_t LongestRunEnd(TakingPartIndex* index, TakingPart* xs,
                      const TakingPart& ys, int64_t yOffset, int64_t shortest,
                      int64_t longest) {
  UpdateEndRuns(index, xs, ys, yOffset, false);
  int64_t length = LongestEndAt(xs->ends, yOffset, shortest, longest);
  const uint32_t* xEnd = xs->ids.data() + xs->ids.size();
  if (length > 0 && !StartFromSymbols(xs->ends, yOffset + length - 1) &&
      !std::equal(xEnd - length, xEnd,
                  ys.ids.data() + static_cast<std::size_t>(yOffset))) {
    UpdateEndRuns(index, xs, ys, yOffset, true);
    length = LongestEndAt(xs->ends, yOffset, shortest, longest);
  }
  return length;
}

// Up to this many lines from the near region's start to x's last line, a
// pass near the end tries the lengths at once rather than keep the end
// runs: a constant, whatever the criterion (the tests lower it, so that
// small pairs reach the runs).
constexpr int64_t kShortNearEnd = 128;
constinit thread_local int64_t shortNearEnd = kShortNearEnd;

// Building the end runs costs about this many times a length tried, for
// each of y's lines from its cursor.
constexpr int64_t kRebuildCost = 4;

// The longest L from "shortest" to "longest" for which x's last L lines
// equal y's L lines from its cursor, or 0. Near a short end the lengths
// are tried at once by a prefix matcher over the identities; near a long
// one, where the end runs no longer hold, the lengths are tried so until
// that has cost what building the runs costs (four times that while x
// keeps growing), and then the runs are built: so a file that grows a line
// at every pass costs at most a quarter more than trying the lengths, and
// one that stands still a building now and then and O(log n) a pass.
int64_t NearEndLength(TakingPartIndex* index, TakingPart* xs,
                      const TakingPart& ys, const ScanView& view,
                      int64_t near) {
  const int64_t longest = view.bx - near;
  const int64_t shortest = view.bx - view.lastLine;
  const bool steady = xs->heldAtLastPass == view.bx;
  xs->heldAtLastPass = view.bx;
  const int64_t spent = xs->triedSinceBuild + longest;
  const int64_t buildCost = kRebuildCost * view.ly;
  const bool runsHold =
      xs->endsHeld == view.bx && view.yOffset >= xs->ends.base;
  if (longest <= shortNearEnd ||
      (!runsHold &&
       (spent <= buildCost || (!steady && spent <= 4 * buildCost)))) {
    if (longest > shortNearEnd) {
      xs->triedSinceBuild = spent;
    }
    const int64_t length = LongestEndThatStartsPattern(
        xs->ids.data() + static_cast<std::size_t>(near),
        ys.ids.data() + static_cast<std::size_t>(view.yOffset), longest,
        &index->scratch);
    return length < shortest ? 0 : length;
  }
  return LongestRunEnd(index, xs, ys, view.yOffset, shortest, longest);
}

// The first place of the near region where a check has an effect, or -1.
// With x's boundary live, that is where all of x's lines from the place
// on equal y's lines from its cursor (NearEndLength); with it dead, only
// where both files end together. "equalPairs" becomes the pairs from
// there on known to be equal.
int64_t NearPlace(TakingPartIndex* index, TakingPart* xs, const TakingPart& ys,
                  const ScanView& view, const FileState* x, const FileState* y,
                  int64_t* equalPairs) {
  const int64_t near =
      std::max({view.from, view.farEnd + 1, view.bx - view.ly});
  if (near > view.lastLine) {
    return -1;
  }
  if (!view.xLive) {
    const uint32_t* xIds = xs->ids.data() + static_cast<std::size_t>(near);
    if (!(x->endOfInput && y->endOfInput && near == view.bx - view.ly &&
          std::equal(xIds, xIds + view.ly,
                     ys.ids.data() + static_cast<std::size_t>(view.yOffset)))) {
      return -1;
    }
    *equalPairs = std::min(view.t0, view.ly);
    return near;
  }
  const int64_t length = NearEndLength(index, xs, ys, view, near);
  if (length == 0) {
    return -1;
  }
  *equalPairs = length;
  return view.bx - length;
}

// The check at x's place "place", whose first "equalPairs" pairs are known
// to be equal lines: the check would pass them reading no line and
// setting no flag, so it goes on from the last of them, as the ordinary
// check over the lines that take part does. The cursors are put back;
// after a match x's cursor stands on "place".
void CheckAtPlace(FileState* x, FileState* y, const TakingPart& xs,
                  const TakingPart& ys, const ScanView& view, int64_t place,
                  int64_t equalPairs) {
  const TakingPart::Entry& start = xs.entries[static_cast<std::size_t>(place)];
  if (equalPairs == 0) {
    x->cursor = start.node;
    x->cursorLine = start.line;
    CheckPositions(x, y);
    return;
  }
  const SavedCursors saved = SaveCursors(x, y);
  const TakingPart::Entry& xAt =
      xs.entries[static_cast<std::size_t>(place + equalPairs - 1)];
  const TakingPart::Entry& yAt =
      ys.entries[static_cast<std::size_t>(view.yOffset + equalPairs - 1)];
  x->cursor = xAt.node;
  x->cursorLine = xAt.line;
  y->cursor = yAt.node;
  y->cursorLine = yAt.line;
  runState.linesEqual = true;
  CheckPairsAlong<AdvancePosition>(
      x, y, static_cast<uint16_t>(PairsOfCheck() - equalPairs));
  RestoreCursors(x, y, saved);
  if (runState.linesEqual) {
    x->cursor = start.node;
    x->cursorLine = start.line;
  }
}

// One pass of an indexed scan: takes in the lines read since the last,
// finds the next place of x where a check has an effect and runs the check
// there. False when there is none left or the check succeeded
// (runState.linesEqual tells which); view.from then moves past it.
bool IndexedPass(FileState* x, FileState* y, TakingPartIndex* index,
                 ScanView* view) {
  TakingPart* xs = index->Of(x);
  TakingPart* ys = index->Of(y);
  TakeInBuffered(index, xs, x);
  TakeInBuffered(index, ys, y);
  if (xs->endsHeld >= 0) {
    HashPrefixes(*index, xs);
    HashPrefixes(*index, ys);
  }
  TakeView(x, y, *xs, *ys, view);
  int64_t equalPairs = 0;
  int64_t place = -1;
  if (view->t0 <= view->ly && view->from <= view->farEnd) {
    place = WindowPlace(xs, *ys, *view, &equalPairs);
  }
  if (place < 0) {
    place = NearPlace(index, xs, *ys, *view, x, y, &equalPairs);
  }
  if (place < 0) {
    return false;
  }
  CheckAtPlace(x, y, *xs, *ys, *view, place, equalPairs);
  if (runState.linesEqual) {
    return false;
  }
  view->from = place + 1;
  return true;
}

// Up to this many lines from the head to the cursor the plain scan is run
// as it is: it costs less than bringing the index up.
constexpr int64_t kFewPositions = 8;

// ScanEveryTakingPart, trying only the places where a check can have an
// effect, as the indexed search does over all lines: the places in
// between read nothing, set nothing and fail, and so do the plain scan's
// steps between them, save the last one onto x's end, which is taken as
// that scan takes it. Where x's head or cursor stands on an ignored line,
// which the search does not leave there, the plain scan runs.
void ScanIndexedTakingPart(FileState* x, FileState* y, int64_t last,
                           std::unique_ptr<TakingPartIndex>* held) {
  LineNode* const cursor = x->cursor;
  if (last - x->headLine < kFewPositions || x->head == nullptr ||
      LineIgnored(x->head) || (cursor != nullptr && LineIgnored(cursor))) {
    ScanEveryTakingPart(x, y, last);
    return;
  }
  if (*held == nullptr) {
    *held = std::make_unique<TakingPartIndex>();
    (*held)->base =
        (uint64_t{LineHash("taking", 6)} << 29 ^ LineHash("part", 4)) %
            (kRunPrime - 2) +
        2;
  }
  TakingPartIndex* index = held->get();
  TakingPart* xs = index->Of(x);
  RewindCursor(x);
  runState.linesEqual = false;
  TakeInBuffered(index, xs, x);
  if (y->cursor != nullptr) {
    TakingPart* ys = index->Of(y);
    TakeInBuffered(index, ys, y);
    ScanView view;
    view.yOffset = PlaceOf(*ys, y->cursorLine);
    view.from = 0;
    view.lastLine = cursor != nullptr
                        ? PlaceOf(*xs, last)
                        : static_cast<int64_t>(xs->entries.size()) - 1;
    if (xs->automatonBuilt) {
      FollowPattern(xs, view.yOffset);
    }
    while (IndexedPass(x, y, index, &view)) {
    }
    if (runState.linesEqual) {
      return;
    }
  }
  if (cursor != nullptr) {
    x->cursor = cursor;
    x->cursorLine = last;
    return;
  }
  // x stood on its end: the plain scan steps from its last line that takes
  // part onto the end and checks there.
  const TakingPart::Entry& lastTaking = xs->entries.back();
  x->cursor = lastTaking.node;
  x->cursorLine = lastTaking.line;
  do {
    AdvancePosition(x);
    CheckPositions(x, y);
  } while (!runState.linesEqual && x->cursorLine < last);
}

// ExtendAndScan over the lines that take part: "y" gets its next such
// line, which is tried against those of "x" from its head up to where its
// cursor stood; "index" holds what the indexed scans know of both files.
void ExtendAndScanPositions(FileState* x, FileState* y,
                            std::unique_ptr<TakingPartIndex>* index) {
  AdvancePosition(y);
  const int64_t last = x->cursorLine;
  if (tuning.indexedSearch) {
    ScanIndexedTakingPart(x, y, last, index);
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

void SetShortNearEnd(int64_t lines) { shortNearEnd = lines; }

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
  std::unique_ptr<TakingPartIndex> index;
  bool extendB = true;
  do {
    if (!runState.endReached) {
      extendB = !extendB;
    } else {
      extendB = AtEnd(&fileA);
    }
    if (extendB) {
      ExtendAndScanPositions(&fileA, &fileB, &index);
    } else {
      ExtendAndScanPositions(&fileB, &fileA, &index);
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
