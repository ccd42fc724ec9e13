/*
 * Turns the state the match search leaves behind into report text. A difference is the lines of
 * each file from its head up to its cursor; a file whose head is its cursor contributes none, and
 * the other file's lines become extra text. Otherwise a heading names both ranges, and the blocks
 * follow either one after the other or pair by pair with carets. The files are only read here, so
 * the caller has to report before it releases those lines. Messages for empty files and the
 * closing summary draw on the same global run state.
 */
#include "differencing/report.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "differencing/run_state.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"

namespace duotext {
namespace {

// As wide as the prefix of a listed line with a number of up to five digits, 6 + 5, so the stars
// start above the texts.
constexpr std::string_view kIndent = "           ";  // 11 blanks

// Colours of the report's pieces; each coloured piece ends with the reset
// on its own line, so that a line cut off never leaks its colour.
constexpr std::string_view kColourA = "\x1b[31m";  // red
constexpr std::string_view kColourB = "\x1b[32m";  // green
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";

// Writes nothing when colour is off, which keeps escape sequences out of a plain report. EndColour
// tests the same switch, so it must not change between the two calls.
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

// Also true when both are null, which is a file at its end with no line left to report.
bool BlockEmpty(const FileState* file) { return file->head == file->cursor; }

// A listed line's number takes at least this many columns, right-aligned;
// the three blanks and the letter before it and the two blanks after it
// are the rest of its prefix.
constexpr int kNumberWidth = 5;
// Has to agree with the pieces WriteListedLine writes around the number, or the carets slip from
// under their characters.
constexpr std::size_t kPrefixBytes = 6;

// The digits of "number", which is not negative.
int DigitsOf(int64_t number) {
  // Starts at 1 so that 0 counts as one digit. For 100001 the loop sees 10000, 1000, 100, 10 and
  // 1, which gives 6.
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

void ListBlock(const FileState* file) {
  const LineNode* node = file->head;
  int64_t number = file->headLine;
  // The cursor's own line is not part of the block. At the end of the file the cursor is null and
  // the loop runs through the last line.
  while (node != nullptr && node != file->cursor) {
    WriteListedLine(file->letter, number, node);
    node = node->next;
    ++number;
  }
  // Reached with null only when the block extends to the end of the file; otherwise the loop
  // stopped on the cursor's line.
  if (node == nullptr) {
    ReportText(" *** eof ***");
    ReportLineEnd();
  }
  ReportLineEnd();
}

// The loop tests only file a's position and takes its first pair unchecked. It relies on the
// caller for blocks of equal, nonzero length; with a shorter b block, nodeB would run past its
// lines.
void ListMarkedPairs(const LineNode* nodeA, const LineNode* nodeB,
                     int64_t numberA, int64_t numberB) {
  do {
    // Both numbers take the columns the wider needs, so that both texts,
    // and the carets under them, start in one column.
    const int width =
        std::max({kNumberWidth, DigitsOf(numberA), DigitsOf(numberB)});
    // Usually 6 + 5 = 11; a pair in which one number is 100001 gets width 6 and column 12 for both
    // lines.
    const int textColumn = static_cast<int>(kPrefixBytes) + width;
    WriteListedLine('a', numberA, nodeA, width);
    WriteListedLine('b', numberB, nodeB, width);
    ReportText(std::string(static_cast<std::size_t>(textColumn), ' '));
    StartColour(kBold);
    // Given the character set, control setting and column that the two lines above were listed
    // with, so that the carets fit the texts as shown.
    ReportText(CaretLine(std::string_view(nodeA->text, nodeA->length),
                         std::string_view(nodeB->text, nodeB->length),
                         runState.characterSet, runState.showControls,
                         textColumn));
    EndColour();
    ReportLineEnd();
    ReportLineEnd();
    nodeA = nodeA->next;
    nodeB = nodeB->next;
    ++numberA;
    ++numberB;
  } while (nodeA != fileA.cursor && nodeA != nullptr);
}

void WriteBlockRange(const FileState* file) {
  int64_t first = file->headLine;
  int64_t last = file->cursorLine - 1;
  ReportText("Line");
  if (first == last) {
    ReportChar(' ');
    ReportNumber(first);
  } else {
    ReportText("s ");
    ReportNumber(first);
    ReportText(" thru ");
    ReportNumber(last);
  }
  if (file->cursor == nullptr) {
    ReportText(" (before eof)");
  }
}

void ReportExtraText(const FileState* x, const FileState* y) {
  StartColour(kBold);
  ReportText(" extra text:  on file");
  ReportChar(x->letter);
  ReportText(", ");
  if (y->head == nullptr) {
    ReportText(" Before eof on file");
    ReportChar(y->letter);
  } else {
    ReportText(" between lines ");
    ReportNumber(y->headLine - 1);
    ReportText(" and ");
    ReportNumber(y->headLine);
    ReportText(" of file");
    ReportChar(y->letter);
  }
  EndColour();
  ReportLineEnd();
  ReportLineEnd();
  ListBlock(x);
}

void ReportDifference() {
  ReportText(kIndent);
  ReportText("********************************************");
  ReportLineEnd();
  // The file that has lines is passed first, as its block is the one listed. This has to be
  // settled before the mismatch heading, whose ranges need a line in both blocks.
  if (BlockEmpty(&fileA)) {
    ReportExtraText(&fileB, &fileA);
    return;
  }
  if (BlockEmpty(&fileB)) {
    ReportExtraText(&fileA, &fileB);
    return;
  }
  StartColour(kBold);
  ReportText(" mismatch:   ");
  ReportText(" filea, ");
  WriteBlockRange(&fileA);
  ReportText("   not equal to   ");
  EndColour();
  ReportLineEnd();
  StartColour(kBold);
  ReportText(" fileb, ");
  WriteBlockRange(&fileB);
  ReportText(":");
  EndColour();
  ReportLineEnd();
  ReportLineEnd();
  if (runState.markDifferences &&
      fileA.cursorLine - fileA.headLine == fileB.cursorLine - fileB.headLine) {
    ListMarkedPairs(fileA.head, fileB.head, fileA.headLine, fileB.headLine);
  } else {
    ListBlock(&fileA);
    ListBlock(&fileB);
  }
}

void ReportEmptyFiles() {
  // The flag says that the input has ended, so it stands for an empty file only while no line has
  // been read.
  if (fileA.endOfInput) {
    ReportLine(" Filea is Empty");
  }
  if (fileB.endOfInput) {
    ReportLine(" Fileb is Empty");
  }
}

void WriteLongLineWarning() {
  ReportText(" WARNING:  Some lines were longer than ");
  ReportNumber(runState.comparedWidth);
  ReportLine(" characters.");
  ReportLine("           They were not compared past that point.");
}

void WriteSummary() {
  if (runState.noDifferences) {
    ReportLine(" No Differences.");
  }
  // Independent of the line above: both can appear, and then the files agree only as far as they
  // were compared.
  if (runState.longLineSeen) {
    ReportLineEnd();
    WriteLongLineWarning();
  }
  if (runState.showHeapUse) {
    // Read once so that both figures rest on the same measurement. The use is the drop from
    // heapAtStart to the largest free block now, not a sum of what was allocated.
    int32_t remaining = static_cast<int32_t>(LargestFreeBlock());
    ReportText(" Heap storage used: ");
    ReportNumber(runState.heapAtStart - remaining);
    ReportText(" bytes.   ");
    ReportNumber(remaining);
    ReportLine(" bytes remaining. ");
  }
}

}  // namespace duotext
