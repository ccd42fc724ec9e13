#include "differencing/comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/run_state.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "testing/compare_text.h"

namespace duotext {
namespace {

TEST(ResetEngineTest, LeavesNothingOfAnEarlierRun) {
  // A run that changes every global it can: small read buffers, a small
  // heap, a search, long lines; then the inputs left open mid-file and
  // the switches turned, with text waiting in the report.
  CompareSwitches switches;
  switches.matchCriterion = 2;
  switches.markDifferences = true;
  switches.stripTrailingBlanks = false;
  switches.heapCapacity = 146 * 40;
  switches.inputBufferBytes = 3;
  switches.indexedSearch = false;
  switches.skipEqualStretches = false;
  const std::string longLine(200, 'l');
  CompareTexts("p\r\nq\r\n" + longLine + "\r\nr\r\n",
               "p\r\nx\r\n" + longLine + "\r\nr\r\n", switches);
  BindInputFd(&fileA.input, MemoryFile("s\r\nt\r\n"), "a.txt");
  SetInputBufferSize(&fileA.input, 1);
  OpenLineBuffer(&fileA);
  AdvanceCursor(&fileA);
  runState.showHeapUse = true;
  runState.heapAtStart = 7;
  std::string captured;
  CaptureReport(&captured);
  ReportText("left behind");

  ResetEngine();

  for (const TextInput* input : {&fileA.input, &fileB.input}) {
    EXPECT_EQ(-1, input->fd);
    EXPECT_EQ("", input->name);
    EXPECT_EQ(kDefaultInputBufferBytes, input->bufferBytes);
  }
  for (const FileState* file : {&fileA, &fileB}) {
    EXPECT_EQ(nullptr, file->cursor);
    EXPECT_EQ(nullptr, file->head);
    EXPECT_EQ(nullptr, file->ring.bytes);
    EXPECT_EQ(0, file->cursorLine);
    EXPECT_FALSE(file->endOfInput);
  }
  EXPECT_EQ(nullptr, freeNodes);
  EXPECT_TRUE(tuning.indexedSearch);
  EXPECT_TRUE(tuning.skipEqualStretches);
  const RunState initial;
  EXPECT_EQ(initial.matchCriterion, runState.matchCriterion);
  EXPECT_EQ(initial.markDifferences, runState.markDifferences);
  EXPECT_EQ(initial.stripTrailingBlanks, runState.stripTrailingBlanks);
  EXPECT_EQ(initial.showHeapUse, runState.showHeapUse);
  EXPECT_EQ(initial.longLineSeen, runState.longLineSeen);
  EXPECT_EQ(initial.noDifferences, runState.noDifferences);
  EXPECT_EQ(initial.heapAtStart, runState.heapAtStart);
  EXPECT_EQ(0, RecordsTaken());
  EXPECT_EQ(kDefaultHeapCapacity, LargestFreeBlock());
  EXPECT_FALSE(ReportFailed());
  // Nothing is captured any more, and the dropped text never arrives.
  FlushReport();
  EXPECT_EQ("", captured);
}

TEST(ResetEngineTest, ARunAfterAResetMatchesAFreshOne) {
  // The same comparison gives the same report and records whatever ran
  // before it in the process.
  const std::string a = "p\r\nq\r\nr\r\ns\r\nt\r\n";
  const std::string b = "p\r\nx\r\nr\r\ns\r\nt\r\n";
  CompareOutcome first = CompareTexts(a, b, CompareSwitches());
  CompareSwitches odd;
  odd.matchCriterion = 1;
  odd.inputBufferBytes = 1;
  odd.heapCapacity = 146 * 10;
  CompareTexts(b + b, a, odd);
  CompareOutcome again = CompareTexts(a, b, CompareSwitches());
  EXPECT_EQ(first.report, again.report);
  EXPECT_EQ(first.recordsTaken, again.recordsTaken);
  EXPECT_EQ(first.noDifferences, again.noDifferences);
}

}  // namespace
}  // namespace duotext
