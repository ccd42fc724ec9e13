#include "reports/designed_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "differencing/compared_form.h"
#include "differencing/line_buffer.h"
#include "differencing/run_state.h"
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

void StartColour(std::string_view colour) {
  if (runState.colourReport) {
    ReportText(colour);
  }
}

void EndColour() {
  if (runState.colourReport) {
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
  int digits = 1;
  for (int64_t rest = number / 10; rest != 0; rest /= 10) {
    ++digits;
  }
  return digits;
}

}  // namespace

void WriteListedLine(char letter, int64_t number, const LineNode* node,
                     int numberWidth) {
  StartColour(letter == 'a' ? kColourA : kColourB);
  ReportText("   ");
  ReportChar(letter);
  ReportNumberRight(number, numberWidth);
  ReportText("  ");
  std::string_view text(node->text, node->length);
  if (runState.showControls &&
      HoldsControls(text, runState.characterSet, kKeepTab)) {
    // A compared file must not drive the terminal the report is shown on.
    ReportText(VisibleText(text, runState.characterSet, kKeepTab));
  } else {
    ReportText(text);
  }
  EndColour();
  ReportLineEnd();
}

void ListBlock(const BlockSide& side) {
  const LineNode* node = side.head;
  for (int64_t i = 0; i < side.lineCount; ++i) {
    WriteListedLine(side.letter, side.firstLine + i, node);
    node = node->next;
  }
  if (side.toEnd) {
    ReportText(" *** eof ***");
    ReportLineEnd();
  }
  ReportLineEnd();
}

void ListMarkedPairs(const BlockSide& a, const BlockSide& b) {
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
    WriteListedLine('a', numberA, nodeA, width);
    WriteListedLine('b', numberB, nodeB, width);
    ReportText(std::string(static_cast<std::size_t>(textColumn), ' '));
    StartColour(kBold);
    ReportText(ComparedCaretLine(std::string_view(nodeA->text, nodeA->length),
                                 std::string_view(nodeB->text, nodeB->length),
                                 runState.characterSet, runState.showControls,
                                 textColumn));
    EndColour();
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

void ReportExtraText(const BlockSide& x, const BlockSide& y) {
  StartColour(kBold);
  ReportText(" extra text:  on file");
  ReportChar(x.letter);
  ReportText(", ");
  ReportText(ExtraTextPlace(y));
  EndColour();
  ReportLineEnd();
  ReportLineEnd();
  ListBlock(x);
}

DesignedReport::DesignedReport(std::string runStampText, InputLabels labels)
    : runStampText_(std::move(runStampText)), labels_(std::move(labels)) {}

void DesignedReport::StartReport() {
  ReportText(" DUOTEXT  (v.");
  ReportText(kVersion);
  ReportText(")           At: ");
  ReportLine(runStampText_);
  ReportLineEnd();
  ReportText("  Filea =  ");
  ReportLine(DescribeFile(fileA.input, labels_.a));
  ReportText("  Fileb =  ");
  ReportLine(DescribeFile(fileB.input, labels_.b));
  ReportText(" Match criterion = ");
  ReportNumber(runState.matchCriterion);
  ReportLine(" lines.");
  if (const std::string ignored = IgnoredRulesLine(); !ignored.empty()) {
    ReportLine(ignored);
  }
  ReportLineEnd();
  ReportEmptyFiles();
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
    ReportExtraText(block.b, block.a);
    return;
  }
  if (block.b.lineCount == 0) {
    ReportExtraText(block.a, block.b);
    return;
  }
  StartColour(kBold);
  ReportText(" mismatch:   ");
  ReportText(" filea, ");
  WriteBlockRange(block.a);
  ReportText("   not equal to   ");
  EndColour();
  ReportLineEnd();
  StartColour(kBold);
  ReportText(" fileb, ");
  WriteBlockRange(block.b);
  ReportText(":");
  EndColour();
  ReportLineEnd();
  ReportLineEnd();
  if (runState.markDifferences && block.a.lineCount == block.b.lineCount) {
    ListMarkedPairs(block.a, block.b);
  } else {
    ListBlock(block.a);
    ListBlock(block.b);
  }
}

void DesignedReport::EndReport(const EqualStretch&) { WriteSummary(); }

void ReportEmptyFiles() {
  if (fileA.endOfInput) {
    ReportLine(" Filea is Empty");
  }
  if (fileB.endOfInput) {
    ReportLine(" Fileb is Empty");
  }
}

std::string LongLineWarning() {
  return " WARNING:  Some lines were longer than " +
         std::to_string(runState.comparedWidth) +
         " characters.\n           They were not compared past that "
         "point.\n";
}

void WriteLongLineWarning() { ReportText(LongLineWarning()); }

void WriteSummary() {
  if (runState.noDifferences) {
    ReportLine(" No Differences.");
  }
  if (runState.longLineSeen) {
    ReportLineEnd();
    WriteLongLineWarning();
  }
  if (runState.showHeapUse) {
    int32_t remaining = static_cast<int32_t>(LargestFreeBlock());
    ReportText(" Heap storage used: ");
    ReportNumber(runState.heapAtStart - remaining);
    ReportText(" bytes.   ");
    ReportNumber(remaining);
    ReportLine(" bytes remaining. ");
  }
}

}  // namespace duotext
