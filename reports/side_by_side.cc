#include "reports/side_by_side.h"

#include <algorithm>
#include <utility>

#include "differencing/run_state.h"
#include "platform/report_output.h"
#include "reports/caret_line.h"
#include "reports/colours.h"
#include "support/terminal_text.h"

namespace duotext {
namespace {

constexpr int kTabWidth = 8;
// A line number takes at least this many columns, then a blank.
constexpr int kNumberWidth = 5;

// The text a half shows of a line: all of it but its trailing blanks,
// where those do not count.
std::string_view ShownText(const LineText& line) {
  std::string_view text = line.kept;
  if (runState.stripTrailingBlanks) {
    while (!text.empty() && text.back() == ' ') {
      text.remove_suffix(1);
    }
  }
  return text;
}

}  // namespace

std::string FitColumns(std::string_view text, int columns, CharacterSet set,
                       const std::vector<bool>& reversed) {
  if (columns <= 0) {
    return std::string();
  }
  const std::vector<ScreenColumn> laid = LayOutColumns(text, set, true, 0);
  const std::size_t room = static_cast<std::size_t>(columns);
  // A cut text keeps its last column for the mark.
  const bool cut = laid.size() > room;
  const std::size_t limit = cut ? room - 1 : room;
  std::string out;
  std::size_t used = 0;
  bool inReverse = false;
  auto reverse = [&](bool on) {
    if (on != inReverse) {
      out += on ? kReverse : kReverseOff;
      inReverse = on;
    }
  };
  for (std::size_t i = 0; i < laid.size();) {
    // A character shows whole or not at all: a wide one that does not fit
    // leaves its columns blank.
    std::size_t span = 1;
    while (!laid[i].tab && i + span < laid.size() && !laid[i + span].tab &&
           laid[i + span].start == laid[i].start &&
           laid[i + span].offset == laid[i].offset + static_cast<int>(span)) {
      ++span;
    }
    if (i + span > limit) {
      break;
    }
    reverse(i < reversed.size() && reversed[i]);
    std::string_view bytes = text.substr(laid[i].start, laid[i].length);
    if (laid[i].tab) {
      out += ' ';
    } else if (laid[i].control) {
      out += VisibleText(bytes, set, kKeepTab);
    } else {
      out += bytes;
    }
    used = i + span;
    i += span;
  }
  reverse(false);
  out.append(limit - used, ' ');
  if (cut) {
    out += '>';
  }
  return out;
}

std::vector<bool> DifferingColumns(std::string_view a, std::string_view b,
                                   CharacterSet set, bool first) {
  const std::string carets = ComparedCaretLine(a, b, set, true, 0);
  const std::size_t own = LayOutColumns(first ? a : b, set, true, 0).size();
  std::vector<bool> differs;
  for (char caret : carets) {
    if (caret == '\t') {
      // Both lines hold a tab from here to the next stop: the same.
      std::size_t stop = (differs.size() / kTabWidth + 1) * kTabWidth;
      differs.resize(stop, false);
    } else {
      differs.push_back(caret == '^');
    }
  }
  differs.resize(own, false);
  return differs;
}

SideBySide::SideBySide(int width, bool colour, InputLabels labels)
    : width_(width), colour_(colour), labels_(std::move(labels)) {}

void SideBySide::SetRunSwitches() {
  runState.keptText = KeptText::WholeText;
  runState.contextLines = kSideBySideContext;
}

void SideBySide::StartReport() {
  const int left = (width_ - 3) / 2;
  const int right = width_ - 3 - left;
  const CharacterSet set = runState.characterSet;
  std::string row =
      FitColumns(PatchName(fileA.input, labels_.a).shown, left, set, {}) +
      "   " +
      FitColumns(PatchName(fileB.input, labels_.b).shown, right, set, {});
  if (colour_) {
    row = std::string(kBold) + row + std::string(kReset);
  }
  ReportLine(row);
}

void SideBySide::WriteBinaryDifference(uint64_t) {
  ReportLine(FitColumns("Binary files " +
                            PatchName(fileA.input, labels_.a).shown + " and " +
                            PatchName(fileB.input, labels_.b).shown + " differ",
                        width_, runState.characterSet, {}));
}

void SideBySide::WriteRow(const LineText* a, int64_t numberA, const LineText* b,
                          int64_t numberB, char marker) {
  const int left = (width_ - 3) / 2;
  const int right = width_ - 3 - left;
  const CharacterSet set = runState.characterSet;
  std::string_view textA = a == nullptr ? "" : ShownText(*a);
  std::string_view textB = b == nullptr ? "" : ShownText(*b);
  // A line of a block differs where the caret line says; one that has no
  // partner differs in every column.
  const bool marked = colour_ && marker != ' ';
  auto half = [&](const LineText* line, std::string_view text, int64_t number,
                  int columns, bool first) {
    if (line == nullptr) {
      return std::string(static_cast<std::size_t>(columns), ' ');
    }
    std::string digits = std::to_string(number);
    std::string prefix =
        std::string(static_cast<std::size_t>(std::max<int>(
                        0, kNumberWidth - static_cast<int>(digits.size()))),
                    ' ') +
        digits + " ";
    if (static_cast<int>(prefix.size()) >= columns) {
      // Only a number too wide for its half: it is cut as a text is.
      return FitColumns(prefix, columns, set, {});
    }
    std::vector<bool> reversed;
    if (marked) {
      reversed = marker == '|'
                     ? DifferingColumns(textA, textB, set, first)
                     : std::vector<bool>(
                           LayOutColumns(text, set, true, 0).size(), true);
    }
    return prefix + FitColumns(text, columns - static_cast<int>(prefix.size()),
                               set, reversed);
  };
  ReportLine(half(a, textA, numberA, left, true) + " " + marker + " " +
             half(b, textB, numberB, right, false));
}

void SideBySide::WriteStretch(const EqualStretch& stretch, bool blockAfter) {
  const int64_t n = kSideBySideContext;
  // Shown: up to n lines after a block before the stretch, up to n before
  // a block after it; the rest make one row.
  const int64_t head = blockSeen_ ? std::min(n, stretch.count) : 0;
  const int64_t tail = blockAfter ? std::min(n, stretch.count - head) : 0;
  auto show = [&](int64_t i) {
    const LinePair* pair = stretch.Pair(i);
    WriteRow(&pair->a, stretch.firstA + i, &pair->b, stretch.firstB + i, ' ');
  };
  for (int64_t i = 0; i < head; ++i) {
    show(i);
  }
  const int64_t folded = stretch.count - head - tail;
  if (folded > 0) {
    std::string note = "(" + std::to_string(folded) +
                       (folded == 1 ? " equal line)" : " equal lines)");
    ReportLine(
        std::string(kNumberWidth + 1, ' ') +
        FitColumns(note, width_ - kNumberWidth - 1, runState.characterSet, {}));
  }
  for (int64_t i = stretch.count - tail; i < stretch.count; ++i) {
    show(i);
  }
}

void SideBySide::WriteBlock(const Block& block) {
  WriteStretch(*block.before, true);
  blockSeen_ = true;
  const LineNode* nodeA = block.a.head;
  const LineNode* nodeB = block.b.head;
  const int64_t rows = std::max(block.a.lineCount, block.b.lineCount);
  for (int64_t i = 0; i < rows; ++i) {
    const bool hasA = i < block.a.lineCount;
    const bool hasB = i < block.b.lineCount;
    LineText textA;
    LineText textB;
    if (hasA) {
      textA = TextOf(nodeA);
      nodeA = nodeA->next;
    }
    if (hasB) {
      textB = TextOf(nodeB);
      nodeB = nodeB->next;
    }
    WriteRow(hasA ? &textA : nullptr, block.a.firstLine + i,
             hasB ? &textB : nullptr, block.b.firstLine + i,
             hasA && hasB ? '|' : (hasA ? '<' : '>'));
  }
}

void SideBySide::EndReport(const EqualStretch& after) {
  WriteStretch(after, false);
}

}  // namespace duotext
