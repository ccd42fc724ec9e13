#include "reports/unified_diff.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "differencing/compared_form.h"
#include "differencing/line_buffer.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "reports/caret_line.h"
#include "reports/colours.h"
#include "reports/line_pairing.h"
#include "support/patch_name.h"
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

// The bytes of the line "own" marked against its partner "other" (null:
// it has none): where the compared forms differ when a rule changes what
// is compared (what the rules leave out is not marked), else the bytes
// between what the two share at their ends, in whole characters; nothing
// (an empty span) for a line without a partner or one that shares nothing
// with it, since marking all of it would say nothing more.
ComparedSpan MarkAgainst(std::string_view own, const std::string_view* other,
                         CharacterSet set) {
  if (other == nullptr) {
    return ComparedSpan{};
  }
  if (FormsDiffer()) {
    return DifferingSpan(own, *other, set);
  }
  const SharedEnds ends = SharedEndsOf(own, *other);
  if (ends.prefix + ends.suffix == 0) {
    return ComparedSpan{};
  }
  auto continuation = [&](std::size_t at) {
    return set == CharacterSet::MultiByte && at < own.size() &&
           (static_cast<unsigned char>(own[at]) & 0xC0) == 0x80;
  };
  std::size_t from = ends.prefix;
  std::size_t to = own.size() - ends.suffix;
  while (from > 0 && continuation(from)) {
    --from;
  }
  while (continuation(to)) {
    ++to;
  }
  return ComparedSpan{from, to};
}

}  // namespace

std::string HunkRange(int64_t start, int64_t count) {
  if (count == 1) {
    return std::to_string(start);
  }
  return std::to_string(count == 0 ? start - 1 : start) + "," +
         std::to_string(count);
}

UnifiedDiff::UnifiedDiff(ReportSettings settings)
    : settings_(std::move(settings)),
      contextLines_(settings_.contextLines),
      colour_(settings_.colour) {}

void UnifiedDiff::StartReport(const ReportInputs& inputs) { inputs_ = inputs; }

void UnifiedDiff::WriteBinaryDifference(uint64_t) {
  ReportText("Binary files ");
  ReportText(QuotedPatchName(PatchName(*inputs_.a, settings_.labels.a).name));
  ReportText(" and ");
  ReportText(QuotedPatchName(PatchName(*inputs_.b, settings_.labels.b).name));
  ReportLine(" differ");
}

void UnifiedDiff::AddLine(char mark, std::string_view line,
                          std::size_t markFrom, std::size_t markTo) {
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
  auto put = [&](std::string_view text) {
    if (settings_.showControls &&
        HoldsControls(text, settings_.characterSet, kKeepTab)) {
      // On a terminal a compared file must not drive it; a patch into a
      // file or a pipe holds its lines byte for byte.
      body_ += VisibleText(text, settings_.characterSet, kKeepTab);
    } else {
      body_ += text;
    }
  };
  markTo = std::min(markTo, line.size());
  if (markFrom < markTo) {
    put(line.substr(0, markFrom));
    body_ += kReverse;
    put(line.substr(markFrom, markTo - markFrom));
    body_ += kReverseOff;
    put(line.substr(markTo));
  } else {
    put(line);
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
  if (onlyIgnored_) {
    open_ = false;
    return;
  }
  if (!headerWritten_) {
    headerWritten_ = true;
    for (const auto& [mark, name] :
         {std::pair{"--- ", PatchName(*inputs_.a, settings_.labels.a)},
          std::pair{"+++ ", PatchName(*inputs_.b, settings_.labels.b)}}) {
      // Names are data for patch and git apply: quoted as they read them,
      // never in the visible form of the other reports.
      std::string line = mark + PatchHeaderName(name.name, name.stamp);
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
    onlyIgnored_ = true;
  }
  onlyIgnored_ = onlyIgnored_ && block.ignored;
  if (colour_) {
    AddMarkedLines(block);
    return;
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

void UnifiedDiff::AddMarkedLines(const Block& block) {
  // Each line beside its partner (PairBlockLines), the bytes between
  // what the two share at their ends marked, whole characters; a line
  // that shares nothing with its partner, or has none, is not marked.
  std::vector<std::string_view> lines[2];
  const BlockSide* sides[2] = {&block.a, &block.b};
  for (int s = 0; s < 2; ++s) {
    const LineNode* node = sides[s]->head;
    for (int64_t i = 0; i < sides[s]->lineCount; ++i, node = node->next) {
      lines[s].push_back(TextOf(node).kept);
    }
  }
  auto content = [](std::string_view line) {
    return line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
  };
  std::vector<std::string_view> texts[2];
  for (int s = 0; s < 2; ++s) {
    for (std::string_view line : lines[s]) {
      texts[s].push_back(content(line));
    }
  }
  std::vector<int64_t> partners[2] = {
      std::vector<int64_t>(lines[0].size(), -1),
      std::vector<int64_t>(lines[1].size(), -1)};
  for (const PairedLines& pair : PairBlockLines(texts[0], texts[1])) {
    partners[0][pair.a] = pair.b;
    partners[1][pair.b] = pair.a;
  }
  for (int s = 0; s < 2; ++s) {
    for (std::size_t i = 0; i < lines[s].size(); ++i) {
      const int64_t partner = partners[s][i];
      const ComparedSpan span = MarkAgainst(
          texts[s][i], partner < 0 ? nullptr : &texts[1 - s][partner],
          settings_.characterSet);
      AddLine(s == 0 ? '-' : '+', lines[s][i], span.from, span.to);
    }
  }
}

void UnifiedDiff::EndReport(const EqualStretch& after, const RunOutcome&) {
  if (open_) {
    AddContext(after, 0, std::min<int64_t>(contextLines_, after.count));
    CloseHunk();
  }
}

}  // namespace duotext
