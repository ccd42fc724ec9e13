#include "reports/designed_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "differencing/compared_form.h"
#include "differencing/line_buffer.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "reports/caret_line.h"
#include "reports/colours.h"
#include "support/terminal_text.h"

namespace duotext {
namespace {

constexpr std::string_view kIndent = "           ";  // 11 blanks

// File a's listed lines red, file b's green; headings and carets bold.
constexpr std::string_view kColourA = kRed;
constexpr std::string_view kColourB = kGreen;

void StartColour(const ReportSettings& settings, std::string_view colour) {
  if (settings.colour) {
    ReportText(colour);
  }
}

void EndColour(const ReportSettings& settings) {
  if (settings.colour) {
    ReportText(kReset);
  }
}

constexpr std::string_view kVersion = DUOTEXT_VERSION;

// A listed line's number takes at least this many columns, right-aligned;
// the three blanks and the letter before it and the two blanks after it
// are the rest of its prefix.
constexpr int kNumberWidth = 5;
constexpr std::size_t kPrefixBytes = 6;

// The digits of "number", which is not negative.
int DigitsOf(int64_t number) {
  // Starting at one gives 0 its single column; 99999 gives 5 and 100000 gives 6.
  int digits = 1;
  for (int64_t rest = number / 10; rest != 0; rest /= 10) {
    ++digits;
  }
  return digits;
}

// A listed line piece by piece: in colour where the settings ask for it,
// and with the control characters it holds in their visible form where
// they are to be shown, since a compared file must not drive the
// terminal the report is shown on.
[[gnu::noinline]] void WriteShownListedLine(const ReportSettings& settings,
                                            char letter, int64_t number,
                                            std::string_view text,
                                            int numberWidth) {
  StartColour(settings, letter == 'a' ? kColourA : kColourB);
  ReportText("   ");
  ReportChar(letter);
  ReportNumberRight(number, numberWidth);
  ReportText("  ");
  if (settings.showControls &&
      HoldsControls(text, settings.characterSet, kKeepTab)) {
    ReportText(VisibleText(text, settings.characterSet, kKeepTab));
  } else {
    ReportText(text);
  }
  EndColour(settings);
  ReportLineEnd();
}

// WriteListedLine, small enough for the loops that list lines to take
// inline. The common line, plain text in no colour with one of the two
// files' letters, is one append; its prefix a constant, since one built a
// byte at a time and at once copied as a word would stall that copy.
[[gnu::always_inline]] inline void ListLine(const ReportSettings& settings,
                                            char letter, int64_t number,
                                            const LineNode* node,
                                            int numberWidth) {
  const std::string_view text(node->text, node->length);
  if (settings.colour || settings.showControls ||
      (letter != 'a' && letter != 'b')) {
    WriteShownListedLine(settings, letter, number, text, numberWidth);
    return;
  }
  ReportNumberedLine(letter == 'a' ? "   a" : "   b", number, numberWidth, "  ",
                     text);
}

}  // namespace

void WriteListedLine(const ReportSettings& settings, char letter,
                     int64_t number, const LineNode* node, int numberWidth) {
  ListLine(settings, letter, number, node, numberWidth);
}

void ListBlock(const ReportSettings& settings, const BlockSide& side) {
  const LineNode* node = side.head;
  for (int64_t i = 0; i < side.lineCount; ++i) {
    ListLine(settings, side.letter, side.firstLine + i, node, kNumberWidth);
    node = node->next;
  }
  if (side.toEnd) {
    ReportText(" *** eof ***");
    ReportLineEnd();
  }
  ReportLineEnd();
}

void ListMarkedPairs(const ReportSettings& settings, const BlockSide& a,
                     const BlockSide& b) {
  const LineNode* nodeA = a.head;
  const LineNode* nodeB = b.head;
  for (int64_t i = 0; i < a.lineCount; ++i) {
    const int64_t numberA = a.firstLine + i;
    const int64_t numberB = b.firstLine + i;
    // Both numbers take the columns the wider needs, so that both texts,
    // and the carets under them, start in one column.
    const int width =
        std::max({kNumberWidth, DigitsOf(numberA), DigitsOf(numberB)});
    const int textColumn = static_cast<int>(kPrefixBytes) + width;
    WriteListedLine(settings, 'a', numberA, nodeA, width);
    WriteListedLine(settings, 'b', numberB, nodeB, width);
    ReportText(std::string(static_cast<std::size_t>(textColumn), ' '));
    StartColour(settings, kBold);
    ReportText(ComparedCaretLine(std::string_view(nodeA->text, nodeA->length),
                                 std::string_view(nodeB->text, nodeB->length),
                                 settings.characterSet, settings.showControls,
                                 textColumn));
    EndColour(settings);
    ReportLineEnd();
    ReportLineEnd();
    nodeA = nodeA->next;
    nodeB = nodeB->next;
  }
}

std::string BlockRangeText(const BlockSide& side) {
  int64_t first = side.firstLine;
  int64_t last = side.firstLine + side.lineCount - 1;
  std::string text = "Line";
  if (first == last) {
    text += " " + std::to_string(first);
  } else {
    text += "s " + std::to_string(first) + " thru " + std::to_string(last);
  }
  if (side.toEnd) {
    text += " (before eof)";
  }
  return text;
}

void WriteBlockRange(const BlockSide& side) {
  ReportText(BlockRangeText(side));
}

std::string ExtraTextPlace(const BlockSide& y) {
  if (y.toEnd) {
    // File y had been worked through: nothing of it is buffered.
    return " Before eof on file" + std::string(1, y.letter);
  }
  return " between lines " + std::to_string(y.firstLine - 1) + " and " +
         std::to_string(y.firstLine) + " of file" + std::string(1, y.letter);
}

void ReportExtraText(const ReportSettings& settings, const BlockSide& x,
                     const BlockSide& y) {
  StartColour(settings, kBold);
  ReportText(" extra text:  on file");
  ReportChar(x.letter);
  ReportText(", ");
  ReportText(ExtraTextPlace(y));
  EndColour(settings);
  ReportLineEnd();
  ReportLineEnd();
  ListBlock(settings, x);
}

DesignedReport::DesignedReport(ReportSettings settings)
    : settings_(std::move(settings)) {}

void DesignedReport::StartReport(const ReportInputs& inputs) {
  ReportText(" DUOTEXT  (v.");
  ReportText(kVersion);
  ReportText(")           At: ");
  ReportLine(settings_.runStampText);
  ReportLineEnd();
  ReportText("  Filea =  ");
  ReportLine(DescribeFile(*inputs.a, settings_.labels.a));
  ReportText("  Fileb =  ");
  ReportLine(DescribeFile(*inputs.b, settings_.labels.b));
  ReportText(" Match criterion = ");
  ReportNumber(settings_.matchCriterion);
  ReportLine(" lines.");
  if (const std::string ignored = IgnoredRulesLine(); !ignored.empty()) {
    ReportLine(ignored);
  }
  ReportLineEnd();
  ReportEmptyFiles(inputs);
}

void DesignedReport::WriteBinaryDifference(uint64_t at) {
  ReportText(" Binary files differ at byte ");
  ReportNumber(static_cast<int64_t>(at));
  ReportLine(".");
}

void DesignedReport::WriteBlock(const Block& block) {
  if (block.ignored) {
    return;
  }
  ReportText(kIndent);
  ReportText("********************************************");
  ReportLineEnd();
  if (block.a.lineCount == 0) {
    ReportExtraText(settings_, block.b, block.a);
    return;
  }
  if (block.b.lineCount == 0) {
    ReportExtraText(settings_, block.a, block.b);
    return;
  }
  StartColour(settings_, kBold);
  ReportText(" mismatch:   ");
  ReportText(" filea, ");
  WriteBlockRange(block.a);
  ReportText("   not equal to   ");
  EndColour(settings_);
  ReportLineEnd();
  StartColour(settings_, kBold);
  ReportText(" fileb, ");
  WriteBlockRange(block.b);
  ReportText(":");
  EndColour(settings_);
  ReportLineEnd();
  ReportLineEnd();
  if (settings_.markDifferences && block.a.lineCount == block.b.lineCount) {
    ListMarkedPairs(settings_, block.a, block.b);
  } else {
    ListBlock(settings_, block.a);
    ListBlock(settings_, block.b);
  }
}

void DesignedReport::EndReport(const EqualStretch&, const RunOutcome& outcome) {
  WriteSummary(settings_, outcome);
}

void ReportEmptyFiles(const ReportInputs& inputs) {
  if (inputs.emptyA) {
    ReportLine(" Filea is Empty");
  }
  if (inputs.emptyB) {
    ReportLine(" Fileb is Empty");
  }
}

std::string LongLineWarning(int comparedWidth) {
  return " WARNING:  Some lines were longer than " +
         std::to_string(comparedWidth) +
         " characters.\n           They were not compared past that "
         "point.\n";
}

void WriteLongLineWarning(int comparedWidth) {
  ReportText(LongLineWarning(comparedWidth));
}

void WriteSummary(const ReportSettings& settings, const RunOutcome& outcome) {
  if (outcome.noDifferences) {
    ReportLine(" No Differences.");
  }
  if (outcome.longLineSeen) {
    ReportLineEnd();
    WriteLongLineWarning(settings.comparedWidth);
  }
  if (settings.showHeapUse) {
    int32_t remaining = static_cast<int32_t>(LargestFreeBlock());
    ReportText(" Heap storage used: ");
    ReportNumber(outcome.heapAtStart - remaining);
    ReportText(" bytes.   ");
    ReportNumber(remaining);
    ReportLine(" bytes remaining. ");
  }
}

}  // namespace duotext
