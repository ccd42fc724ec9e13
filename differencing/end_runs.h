#ifndef DUOTEXT_DIFFERENCING_END_RUNS_H_
#define DUOTEXT_DIFFERENCING_END_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/large_memory.h"

namespace duotext {

// The longest L <= "count" such that the last L symbols of text[0, count)
// are the first L of "pattern" (0 when there is none), in time
// proportional to "count". "scratch" is working room. REQUIRES: the
// pattern at least "count" symbols long.
int64_t LongestEndThatStartsPattern(const uint32_t* text,
                                    const uint32_t* pattern, int64_t count,
                                    std::vector<int32_t>* scratch);

// Where the runs of a sequence y that equal an end of a sequence x start:
// for each end t of y from "base" on, the first position of the longest
// run y[s, t] (s >= base) that equals the last t - s + 1 symbols of x,
// kept in a tree of minima so that the longest L in a range of lengths
// for which x's last L symbols equal y[start, start + L) is found in
// O(log n). Building it costs time linear in the symbols of y from base
// (and as many of x's last ones), whatever they are; ends of y read later
// are appended one at a time with their starts, in O(log n) each.
struct EndRuns {
  int64_t base = 0;
  int64_t count = 0;  // the ends of y from base on
  // The ends built from the symbols themselves; the later ones were
  // appended with the starts the caller gave.
  int64_t built = 0;
  std::size_t leaves = 0;
  LargeArray<int32_t> tree;
};

// Makes "runs" those of y[base, yCount) against x[0, xCount), with room
// for a quarter more ends to be appended: 8 to 16 bytes an end. "scratch" is
// working room.
void BuildEndRuns(const uint32_t* x, int64_t xCount, const uint32_t* y,
                  int64_t base, int64_t yCount, EndRuns* runs,
                  std::vector<int32_t>* scratch);

// Whether "runs" has room for another end.
inline bool RoomForEnd(const EndRuns& runs) {
  return static_cast<std::size_t>(runs.count) < runs.leaves;
}

// Appends y's next end, whose run starts at "start".
// REQUIRES: RoomForEnd.
void AppendEnd(EndRuns* runs, int64_t start);

// The longest L from "shortest" to "longest" such that the run ending at
// start + L - 1 begins at "start" or before, or 0 when there is none:
// with ends that were built, the longest L for which x's last L symbols
// equal y[start, start + L).
// REQUIRES: base <= start, 1 <= shortest, start + longest <= base + count.
// The longest L from "shortest" to "longest" such that the last L symbols
// of x equal y[start, start + L), or 0 when there is none.
// REQUIRES: base <= start, 1 <= shortest, start + longest <= yCount.
int64_t LongestEndAt(const EndRuns& runs, int64_t start, int64_t shortest,
                     int64_t longest);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_END_RUNS_H_
