#include "differencing/binary_files.h"

#include <algorithm>
#include <cstring>

#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"

namespace duotext {
namespace {

// True when "input" has a byte to give, refilled as needed.
bool MoreBytes(TextInput* input) {
  return input->next != input->limit || RefillRawInput(input);
}

}  // namespace

uint64_t FirstDifferingByte(TextInput* a, TextInput* b) {
  uint64_t offset = 0;  // the bytes both have given alike
  for (;;) {
    bool moreA = MoreBytes(a);
    bool moreB = MoreBytes(b);
    if (!moreA || !moreB) {
      return moreA == moreB ? 0 : offset + 1;
    }
    std::size_t size = static_cast<std::size_t>(
        std::min(a->limit - a->next, b->limit - b->next));
    if (std::memcmp(a->next, b->next, size) != 0) {
      return offset + 1 +
             static_cast<uint64_t>(
                 std::mismatch(a->next, a->next + size, b->next).first -
                 a->next);
    }
    a->next += size;
    b->next += size;
    offset += size;
  }
}

void CompareBinaryFiles() {
  uint64_t at = FirstDifferingByte(fileA.input, fileB.input);
  if (at != 0) {
    runState.noDifferences = false;
    InstalledReportWriter()->WriteBinaryDifference(at);
  }
}

void CompareOpenFiles() {
  if (runState.binaryFiles) {
    CompareBinaryFiles();
  } else if (fileA.endOfInput || fileB.endOfInput) {
    // Every line of the other file differs. The empty one stands past
    // its end, as a file walked through does.
    FileState* empty = fileA.endOfInput ? &fileA : &fileB;
    FileState* full = empty == &fileA ? &fileB : &fileA;
    empty->cursorLine = empty->headLine = empty->tailLine = 1;
    do {
      AdvanceCursor(full);
    } while (full->cursor != nullptr);
    runState.noDifferences = false;
    ReportDifference();
  } else {
    DiffFiles();
  }
}

}  // namespace duotext
