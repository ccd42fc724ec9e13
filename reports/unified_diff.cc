#include "reports/unified_diff.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "differencing/line_buffer.h"
#include "differencing/run_state.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "reports/colours.h"
#include "support/terminal_text.h"

namespace duotext {
namespace {

constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

// Appends "text" to "out" as one line in "colour" (none when empty), the
// reset before its line end, as diff --color writes it.
void AppendColoured(std::string* out, std::string_view colour,
                    std::string_view text) {
  *out += colour;
  *out += text;
  if (!colour.empty()) {
    *out += kReset;
  }
  *out += '\n';
}

}  // namespace

std::string HunkRange(int64_t start, int64_t count) {
  if (count == 1) {
    return std::to_string(start);
  }
  return std::to_string(count == 0 ? start - 1 : start) + "," +
         std::to_string(count);
}

UnifiedDiff::UnifiedDiff(int contextLines, bool colour, InputLabels labels)
    : contextLines_(contextLines),
      colour_(colour),
      labels_(std::move(labels)) {}

void UnifiedDiff::SetRunSwitches(int contextLines) {
  runState.keptText = KeptText::WithLineEnd;
  runState.lfLineEndsOnly = true;
  runState.contextLines = contextLines;
  if (!runState.stripTrailingBlanks && runState.comparedWidth == 0) {
    runState.compareLineEnds = true;
    runState.everyByteText = true;
  }
}

void UnifiedDiff::StartReport() {}

void UnifiedDiff::WriteBinaryDifference(uint64_t) {
  ReportText("Binary files ");
  ReportText(PatchName(fileA.input, labels_.a).shown);
  ReportText(" and ");
  ReportText(PatchName(fileB.input, labels_.b).shown);
  ReportLine(" differ");
}

void UnifiedDiff::AddLine(char mark, std::string_view line) {
  // A line without its line end is the last of its file: patch is told
  // so on a line of its own.
  const bool ended = !line.empty() && line.back() == '\n';
  if (ended) {
    line.remove_suffix(1);
  }
  std::string_view colour;
  if (colour_ && mark != ' ') {
    colour = mark == '-' ? kRed : kGreen;
  }
  body_ += colour;
  body_ += mark;
  if (runState.showControls &&
      HoldsControls(line, runState.characterSet, kKeepTab)) {
    // On a terminal a compared file must not drive it; a patch into a
    // file or a pipe holds its lines byte for byte.
    body_ += VisibleText(line, runState.characterSet, kKeepTab);
  } else {
    body_ += line;
  }
  if (!colour.empty()) {
    body_ += kReset;
  }
  body_ += '\n';
  if (!ended) {
    body_ += kNoNewline;
  }
  if (mark != '+') {
    ++countA_;
  }
  if (mark != '-') {
    ++countB_;
  }
  // The hunk is held until its ranges are known: its text counts against
  // the record heap, so that a hunk as long as the files cannot take
  // memory the heap does not bound.
  if (body_.size() > counted_) {
    int64_t more = static_cast<int64_t>(body_.size() - counted_);
    if (LargestFreeBlock() <= more) {
      HeapExhaustedStop();
    }
    CountMoreBytes(more);
    counted_ = body_.size();
  }
}

void UnifiedDiff::AddContext(const EqualStretch& stretch, int64_t from,
                             int64_t to) {
  for (int64_t i = from; i < to; ++i) {
    AddLine(' ', stretch.Pair(i)->a.kept);
  }
}

void UnifiedDiff::OpenHunk(const Block& block, const EqualStretch& before) {
  int64_t context = std::min<int64_t>(contextLines_, before.count);
  open_ = true;
  startA_ = block.a.firstLine - context;
  startB_ = block.b.firstLine - context;
  countA_ = countB_ = 0;
  body_.clear();
  AddContext(before, before.count - context, before.count);
}

void UnifiedDiff::CloseHunk() {
  if (!headerWritten_) {
    headerWritten_ = true;
    for (const auto& [mark, name] :
         {std::pair{"--- ", PatchName(fileA.input, labels_.a)},
          std::pair{"+++ ", PatchName(fileB.input, labels_.b)}}) {
      std::string line = mark + name.shown;
      if (!name.stamp.empty()) {
        line += "\t" + name.stamp;
      } else if (name.shown.find(' ') != std::string::npos) {
        // Without a stamp, patch would end the name at its first blank.
        line += '\t';
      }
      std::string header;
      AppendColoured(&header, colour_ ? kBold : "", line);
      ReportText(header);
    }
  }
  std::string range;
  AppendColoured(&range, colour_ ? kCyan : "",
                 "@@ -" + HunkRange(startA_, countA_) + " +" +
                     HunkRange(startB_, countB_) + " @@");
  ReportText(range);
  ReportText(body_);
  open_ = false;
}

void UnifiedDiff::WriteBlock(const Block& block) {
  const EqualStretch& before = *block.before;
  const int64_t n = contextLines_;
  if (open_ && before.count <= 2 * n) {
    // Near enough: one hunk, the equal lines between as its context.
    AddContext(before, 0, before.count);
  } else {
    if (open_) {
      AddContext(before, 0, n);
      CloseHunk();
    }
    OpenHunk(block, before);
  }
  const LineNode* node = block.a.head;
  for (int64_t i = 0; i < block.a.lineCount; ++i, node = node->next) {
    AddLine('-', TextOf(node).kept);
  }
  node = block.b.head;
  for (int64_t i = 0; i < block.b.lineCount; ++i, node = node->next) {
    AddLine('+', TextOf(node).kept);
  }
}

void UnifiedDiff::EndReport(const EqualStretch& after) {
  if (open_) {
    AddContext(after, 0, std::min<int64_t>(contextLines_, after.count));
    CloseHunk();
  }
}

}  // namespace duotext
