/*
 * Finds the first byte at which two inputs part by comparing their buffered windows piece by
 * piece, and passes its position to the installed report writer when there is one.
 */
#include "differencing/binary_files.h"

#include <algorithm>
#include <cstring>

#include "differencing/line_buffer.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"

namespace duotext {
namespace {

// True when "input" has a byte to give, refilled as needed.
bool MoreBytes(TextInput* input) {
  return !InputWindow(*input).empty() || RefillRawInput(input);
}

}  // namespace

uint64_t FirstDifferingByte(TextInput* a, TextInput* b) {
  uint64_t offset = 0;  // the bytes both have given alike
  for (;;) {
    bool moreA = MoreBytes(a);
    bool moreB = MoreBytes(b);
    if (!moreA || !moreB) {
      // Both inputs ending together means equal files, hence 0; if only one ends after 5 shared
      // bytes, the result is 6.
      return moreA == moreB ? 0 : offset + 1;
    }
    const std::string_view windowA = InputWindow(*a);
    const std::string_view windowB = InputWindow(*b);
    // The windows can differ in length, so only the shorter length is compared and consumed; the
    // longer window keeps its remaining bytes for the next round.
    std::size_t size = std::min(windowA.size(), windowB.size());
    if (std::memcmp(windowA.data(), windowB.data(), size) != 0) {
      return offset + 1 +
             static_cast<uint64_t>(std::mismatch(windowA.data(),
                                                 windowA.data() + size,
                                                 windowB.data())
                                       .first -
                                   windowA.data());
    }
    ConsumeInput(a, size);
    ConsumeInput(b, size);
    offset += size;
  }
}

void CompareBinaryFiles() {
  uint64_t at = FirstDifferingByte(&fileA.input, &fileB.input);
  if (at != 0) {
    runState.noDifferences = false;
    InstalledReportWriter()->WriteBinaryDifference(at);
  }
}

}  // namespace duotext
