#ifndef DUOTEXT_DIFFERENCING_COMPARE_TEXT_H_
#define DUOTEXT_DIFFERENCING_COMPARE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record_heap.h"
#include "platform/text_input.h"

namespace duotext {

// The switches of one comparison run by CompareTexts.
struct CompareSwitches {
  int16_t matchCriterion = 6;
  bool markDifferences = false;
  bool stripTrailingBlanks = true;
  int64_t heapCapacity = kDefaultHeapCapacity;
  std::size_t inputBufferBytes = kDefaultInputBufferBytes;
  bool indexedSearch = true;
  // Window hashes of three bits, so that they collide all the time.
  bool weakWindowHashes = false;
  bool skipEqualStretches = true;
};

// What a comparison left: the exit status (0 when it ran to its end), the
// difference blocks the engine wrote (no header, no summary) and the
// flags the summary would read.
struct CompareOutcome {
  int status = 0;
  std::string report;
  bool noDifferences = true;
  bool longLineSeen = false;
  int64_t recordsTaken = 0;
};

// For tests: compares the bytes "a" (file a) and "b" (file b) in this
// process, as the driver would after start-up, and returns what the
// engine wrote. Resets the engine, the record heap and the report first.
// When either input is empty nothing is compared.
// REQUIRES: the comparison ends in order (no heap exhaustion, no I/O
// error): those end the process.
CompareOutcome CompareTexts(std::string_view a, std::string_view b,
                            const CompareSwitches& switches);

// Like CompareTexts, but in a forked child, so that a stop (heap
// exhaustion, an I/O error) can be seen: its status and everything
// written to the report before it. The flags are not filled in.
CompareOutcome CompareTextsInChild(std::string_view a, std::string_view b,
                                   const CompareSwitches& switches);

// For tests: returns an open descriptor of an unnamed file that holds
// "bytes", read from its beginning.
int MemoryFile(std::string_view bytes);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_COMPARE_TEXT_H_
