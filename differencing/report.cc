#include "differencing/report.h"

#include <algorithm>
#include <string_view>

#include "differencing/run_state.h"
#include "platform/report_output.h"

namespace duotext {
namespace {

constexpr std::string_view kIndent = "           ";  // 11 blanks

bool BlockEmpty(const FileState* file) { return file->head == file->cursor; }

}  // namespace

void WriteListedLine(char letter, int64_t number, const LineNode* node) {
  ReportText("   ");
  ReportChar(letter);
  ReportNumberRight(number, 5);
  ReportText("  ");
  ReportText(std::string_view(node->text, node->length));
  ReportLineEnd();
}

void ListBlock(const FileState* file) {
  const LineNode* node = file->head;
  int64_t number = file->headLine;
  while (node != nullptr && node != file->cursor) {
    WriteListedLine(file->letter, number, node);
    node = node->next;
    ++number;
  }
  if (node == nullptr) {
    ReportText(" *** eof ***");
    ReportLineEnd();
  }
  ReportLineEnd();
}

void ListMarkedPairs(const LineNode* nodeA, const LineNode* nodeB,
                     int64_t numberA, int64_t numberB) {
  do {
    WriteListedLine('a', numberA, nodeA);
    WriteListedLine('b', numberB, nodeB);
    ReportText(kIndent);
    int common = std::min(nodeA->length, nodeB->length);
    int longest = std::max(nodeA->length, nodeB->length);
    for (int column = 0; column < longest; ++column) {
      bool same = column < common && nodeA->text[column] == nodeB->text[column];
      ReportChar(same ? ' ' : '^');
    }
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
  ReportLineEnd();
  ReportLineEnd();
  ListBlock(x);
}

void ReportDifference() {
  ReportText(kIndent);
  ReportText("********************************************");
  ReportLineEnd();
  if (BlockEmpty(&fileA)) {
    ReportExtraText(&fileB, &fileA);
    return;
  }
  if (BlockEmpty(&fileB)) {
    ReportExtraText(&fileA, &fileB);
    return;
  }
  ReportText(" mismatch:   ");
  ReportText(" filea, ");
  WriteBlockRange(&fileA);
  ReportText("   not equal to   ");
  ReportLineEnd();
  ReportText(" fileb, ");
  WriteBlockRange(&fileB);
  ReportText(":");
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

}  // namespace duotext
