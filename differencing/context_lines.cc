#include "differencing/context_lines.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "differencing/equal_lines.h"
#include "differencing/run_state.h"
#include "platform/text_input.h"

namespace duotext {
namespace {

// One line kept: what a record would keep of it, and how much of that is
// compared.
struct KeptLine {
  std::string kept;
  std::size_t compared = 0;
  int64_t number = 0;
};

// The lines kept of one file's stretch.
struct KeptSide {
  // The lines up to this number are noted, or belong to a block.
  int64_t notedUpTo = 0;
  // The stretch's first lines, kept while a block stands before it.
  std::vector<KeptLine> head;
  // Its last lines, in a ring: line i of the ring's lines is at i % n.
  std::vector<KeptLine> ring;
  int64_t ringLines = 0;
};

// The lines kept of the stretch being passed, this thread's own.
struct KeptContext {
  KeptSide sides[2];
  // A block stands before the stretch being kept.
  bool blockBefore = false;
  EqualStretch stretch;
};
thread_local KeptContext context;

KeptSide& SideOf(const FileState* file) {
  return context.sides[file->letter == 'a' ? 0 : 1];
}

std::size_t KeptCount() {
  return static_cast<std::size_t>(runState.contextLines);
}

void Keep(KeptSide* side, std::string_view kept, std::size_t compared,
          int64_t number) {
  const std::size_t n = KeptCount();
  auto store = [&](KeptLine* line) {
    line->kept.assign(kept);
    line->compared = compared;
    line->number = number;
  };
  if (context.blockBefore && side->head.size() < n) {
    side->head.emplace_back();
    store(&side->head.back());
  }
  if (side->ring.size() < n) {
    side->ring.resize(n);
  }
  store(&side->ring[static_cast<std::size_t>(side->ringLines) % n]);
  ++side->ringLines;
  side->notedUpTo = number;
}

LineText ViewOf(const KeptLine& line) {
  std::string_view kept(line.kept);
  return LineText{kept.substr(0, line.compared), kept};
}

// Makes "stretch" the "count" pairs from "firstA" and "firstB" on, with
// the lines kept of them.
const EqualStretch& Build(int64_t firstA, int64_t firstB, int64_t count) {
  EqualStretch& stretch = context.stretch;
  stretch.firstA = firstA;
  stretch.firstB = firstB;
  stretch.count = count;
  stretch.head.clear();
  stretch.tail.clear();
  const KeptSide& a = context.sides[0];
  const KeptSide& b = context.sides[1];
  assert(a.head.size() == b.head.size() && a.ringLines == b.ringLines);
  for (std::size_t i = 0; i < a.head.size(); ++i) {
    stretch.head.push_back(LinePair{ViewOf(a.head[i]), ViewOf(b.head[i])});
  }
  const int64_t n = static_cast<int64_t>(KeptCount());
  const int64_t inRing = std::min(a.ringLines, n);
  for (int64_t i = a.ringLines - inRing; i < a.ringLines; ++i) {
    std::size_t at = static_cast<std::size_t>(i % n);
    stretch.tail.push_back(LinePair{ViewOf(a.ring[at]), ViewOf(b.ring[at])});
  }
  // The kept lines are the stretch's last ones.
  assert(stretch.tail.empty() ||
         a.ring[static_cast<std::size_t>((a.ringLines - 1) % n)].number ==
             firstA + count - 1);
  return stretch;
}

}  // namespace

const LinePair* EqualStretch::Pair(int64_t index) const {
  if (index < static_cast<int64_t>(head.size())) {
    return &head[static_cast<std::size_t>(index)];
  }
  int64_t fromTail = index - (count - static_cast<int64_t>(tail.size()));
  if (fromTail >= 0 && fromTail < static_cast<int64_t>(tail.size())) {
    return &tail[static_cast<std::size_t>(fromTail)];
  }
  return nullptr;
}

void NoteEqualLine(const FileState* file, const LineNode* node,
                   int64_t number) {
  KeptSide& side = SideOf(file);
  if (number <= side.notedUpTo) {
    return;
  }
  LineText text = TextOf(node);
  Keep(&side, text.kept, text.compared.size(), number);
}

void NoteEqualBytes(const FileState* file, std::string_view bytes,
                    int64_t firstNumber, int64_t count) {
  KeptSide& side = SideOf(file);
  const bool lf = LfLineEnds(file->input);
  const std::size_t wanted =
      std::min(KeptCount(), static_cast<std::size_t>(count));
  std::vector<std::string_view> lines =
      LastLines(bytes.data(), bytes.size(), lf, wanted);
  assert(lines.size() == wanted);
  int64_t number = firstNumber + count - static_cast<int64_t>(lines.size());
  for (std::string_view line : lines) {
    // What a record would keep of the line, and compare.
    std::string_view content = WithoutLineEnd(line, lf);
    std::string_view kept =
        runState.keptText == KeptText::WithLineEnd ? line : content;
    bool longLine = false;
    std::size_t compared = runState.compareLineEnds
                               ? kept.size()
                               : ComparedLength(content, &longLine);
    if (runState.keptText == KeptText::Compared) {
      kept = kept.substr(0, compared);
    }
    Keep(&side, kept, compared, number);
    ++number;
  }
  side.notedUpTo = firstNumber + count - 1;
}

bool StretchWantsHead() {
  return context.blockBefore && context.sides[0].head.size() < KeptCount();
}

const EqualStretch& StretchBefore(int64_t firstA,
                                  [[maybe_unused]] int64_t firstB) {
  assert(firstA - context.stretch.firstA == firstB - context.stretch.firstB);
  assert(runState.contextLines == 0 ||
         (context.sides[0].notedUpTo == firstA - 1 &&
          context.sides[1].notedUpTo == firstB - 1));
  return Build(context.stretch.firstA, context.stretch.firstB,
               firstA - context.stretch.firstA);
}

void StartStretchAfter(int64_t lastA, int64_t lastB) {
  for (KeptSide& side : context.sides) {
    side.head.clear();
    side.ringLines = 0;
  }
  context.sides[0].notedUpTo = lastA;
  context.sides[1].notedUpTo = lastB;
  context.stretch.firstA = lastA + 1;
  context.stretch.firstB = lastB + 1;
  context.blockBefore = true;
}

const EqualStretch& FinalStretch() {
  // A match that ran off the end of both files leaves its lines in the
  // buffers, after the cursors: they are the last equal lines.
  for (FileState* file : {&fileA, &fileB}) {
    int64_t number = file->cursorLine;
    for (const LineNode* node = file->cursor; node != nullptr;
         node = node->next) {
      if (runState.contextLines > 0) {
        NoteEqualLine(file, node, number);
      }
      ++number;
    }
  }
  int64_t lastA = fileA.tail == nullptr ? fileA.cursorLine - 1 : fileA.tailLine;
  return Build(context.stretch.firstA, context.stretch.firstB,
               lastA - context.stretch.firstA + 1);
}

void ResetContextLines() { context = KeptContext{}; }

}  // namespace duotext
