#include "differencing/comparison.h"

#include <string>

#include "differencing/binary_files.h"
#include "differencing/compared_form.h"
#include "differencing/context_lines.h"
#include "differencing/ignored_lines.h"
#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"
#include "differencing/search_index.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"

namespace duotext {

void ResetEngine() {
  ResetLineBuffers();
  ResetContextLines();
  SetReportWriter(nullptr);
  ResetSearchIndex();
  tuning = EngineTuning();
  runState = RunState();
  ResetRecordHeap();
  ResetReport();
  std::string refused;
  std::string reason;
  SetIgnoreRules(IgnoreRules{}, CharacterSet::Bytes, &refused, &reason);
}

void RunComparison(ReportWriter* writer, bool listAgainstEmpty) {
  OpenBothFiles();
  SetReportWriter(writer);
  writer->StartReport(ReportInputs{&fileA.input, &fileB.input, fileA.endOfInput,
                                   fileB.endOfInput});
  const bool designed =
      runState.keptText == KeptText::Compared && !listAgainstEmpty;
  if (designed && runState.endReached && IgnoresLines() &&
      !runState.binaryFiles && fileA.endOfInput != fileB.endOfInput) {
    // Against an empty file, one of ignored lines alone is equal.
    PassRestIfIgnored(fileA.endOfInput ? &fileB : &fileA);
  } else if (designed ? !runState.endReached
                      : !(fileA.endOfInput && fileB.endOfInput)) {
    CompareOpenFiles();
    writer->EndReport(runState.binaryFiles ? EqualStretch() : FinalStretch(),
                      RunOutcome{runState.noDifferences, runState.longLineSeen,
                                 runState.heapAtStart});
  }
  FlushReport();
}

bool FilesDiffer() {
  OpenBothFiles();
  if (runState.endReached) {
    if (IgnoresLines() && !runState.binaryFiles &&
        fileA.endOfInput != fileB.endOfInput) {
      return !PassRestIfIgnored(fileA.endOfInput ? &fileB : &fileA);
    }
    return fileA.endOfInput != fileB.endOfInput;
  }
  if (runState.binaryFiles) {
    return FirstDifferingByte(&fileA.input, &fileB.input) != 0;
  }
  // The walk stops at a pair that differs, or at the end of a file, where
  // the pair is equal only when both files ended together.
  runState.linesEqual = true;
  AdvanceInStep();
  return !runState.linesEqual;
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
    if (IgnoresLines() && !TrimIgnoredEnds(full)) {
      return;
    }
    runState.noDifferences = false;
    ReportDifference();
    if (IgnoresLines()) {
      PassTrailingIgnored(full);
    }
  } else {
    DiffFiles();
  }
}

}  // namespace duotext
