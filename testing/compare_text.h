#ifndef DUOTEXT_TESTING_COMPARE_TEXT_H_
#define DUOTEXT_TESTING_COMPARE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "differencing/compared_form.h"
#include "differencing/match_search.h"
#include "differencing/run_state.h"
#include "platform/record_heap.h"
#include "platform/text_input.h"
#include "testing/memory_file.h"

namespace duotext {

// The switches of one comparison run by CompareTexts: the run's own, as
// the driver sets them from the command line (matchCriterion,
// markDifferences, stripTrailingBlanks, comparedWidth, characterSet,
// showHeapUse, ...), the engine's tuning (indexedSearch,
// skipEqualStretches, weakWindowHashes, exactIndex, ...), and what the
// harness sets besides.
struct CompareSwitches : RunState, EngineTuning {
  int64_t heapCapacity = kDefaultHeapCapacity;
  std::size_t inputBufferBytes = kDefaultInputBufferBytes;
  // The report holds what the driver writes around the blocks, too: the
  // lines for an empty file, or the summary after the comparison.
  bool withSummary = false;
  // The form of the report: UNIFIED's context lines (-1: not a unified
  // diff), or BESIDE's width (0: not side by side). Either names the
  // inputs "a" and "b", unstamped, and writes all it writes: a file
  // empty and the other not is compared, the lines after the last block
  // are written.
  int unified = -1;
  int beside = 0;
  // The page of HTML instead, its inputs named "a" and "b", its run's
  // time left empty.
  bool html = false;
  // What the comparison leaves out of the lines (patterns that RE2
  // refuses fail the test).
  IgnoreRules ignore;
};

// What a comparison left: the exit status (0 when it ran to its end), the
// difference blocks the engine wrote (no header; the summary only when
// asked for) and the flags the summary reads.
struct CompareOutcome {
  int status = 0;
  std::string report;
  bool noDifferences = true;
  bool longLineSeen = false;
  int64_t recordsTaken = 0;
  // The heap's largest free block at the end.
  int64_t heapRemaining = 0;
};

// For tests: makes the designed report, without its header, the writer
// the comparison hands its blocks to.
void UseDesignedReport();

// For tests: compares the bytes "a" (file a) and "b" (file b) in this
// process, as the driver would after start-up, and returns what the
// engine wrote. Starts from ResetEngine, so that no earlier run counts.
// When either input is empty nothing is compared.
// REQUIRES: the comparison ends in order (no heap exhaustion, no I/O
// error): those end the process.
CompareOutcome CompareTexts(std::string_view a, std::string_view b,
                            const CompareSwitches& switches);

// Like CompareTexts, but in a forked child, so that a stop (heap
// exhaustion, an I/O error) can be seen: its status (128 + the signal
// when a signal ended it) and everything written to the report before it.
// The flags are not filled in. The status is -1 when no child could be
// started or waited for.
CompareOutcome CompareTextsInChild(std::string_view a, std::string_view b,
                                   const CompareSwitches& switches);

}  // namespace duotext

#endif  // DUOTEXT_TESTING_COMPARE_TEXT_H_
