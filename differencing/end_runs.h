#ifndef DUOTEXT_DIFFERENCING_END_RUNS_H_
#define DUOTEXT_DIFFERENCING_END_RUNS_H_

#include <algorithm>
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
//
// x may grow too. The run ending at t against x followed by a symbol c is
// empty unless y[t] == c, and then the run ending at t - 1 against x, one
// longer: so a run lives on a diagonal (an end of y against x's last
// symbol, moving one end on for each symbol x gains) and keeps its start
// until a symbol of x differs from y's there. The leaves are kept by
// diagonal, so that a symbol appended to x changes only the runs that end
// (the non-empty ones whose next symbol of y differs) and those that begin
// (the empty ones where y holds c): AppendLine costs O(log n) for each,
// and nothing for the runs that go on.
// No symbol: x's last while x is empty.
constexpr uint32_t kNoSymbol = ~uint32_t{0};

struct EndRuns {
  int64_t base = 0;
  int64_t count = 0;  // the ends of y from base on
  // The leaf of end t is t - base + room - shift: "shift" counts the
  // symbols appended to x since the build, at most "room".
  int64_t room = 0;
  int64_t shift = 0;
  // The leaves below this hold starts found from the symbols themselves;
  // the starts of ends appended later are the caller's, and the runs on
  // their diagonals keep them.
  int64_t trusted = 0;
  std::size_t leaves = 0;
  // The start of each leaf's run, INT32_MAX for an empty one.
  LargeArray<int32_t> tree;
  // x's last symbol (kNoSymbol while x is empty): the runs not empty are
  // exactly those that end on it.
  uint32_t xLast = 0;
  // y's ends from base by symbol and by the pairs of neighbouring ends,
  // valid where "stamp" is the runs' own: for each symbol its ends and the
  // first of the pairs that begin and that end with it; for each pair its
  // ends (the second of each), chained through nextInPair (-1 ends the
  // chain), and the next pairs with its first and its second symbol.
  struct Symbol {
    uint32_t stamp;
    int32_t count;
    int32_t firstAsFirst;
    int32_t firstAsSecond;
    // The pair last filed with it second, or -1.
    int32_t recentAsSecond;
  };
  LargeArray<Symbol> symbols;
  uint32_t stamp = 0;
  struct Pair {
    uint32_t first;
    uint32_t second;
    int32_t firstEnd;
    int32_t lastEnd;
    int32_t count;
    int32_t nextWithFirst;
    int32_t nextWithSecond;
  };
  LargeArray<Pair> pairs;
  // The pairs open-addressed by their symbols (-1: a free slot).
  LargeArray<int32_t> pairSlots;
  LargeArray<int32_t> nextInPair;
  // The ends filed so far from base, -1 before the tables are made.
  int64_t filed = -1;
};

// Makes "runs" those of y[base, yCount) against x[0, xCount), with room
// for at least an eighth more ends to be appended and as many symbols
// appended to x: 10 to 20 bytes an end; once x's symbols are followed, 4
// more, 36 to 44 for each distinct pair of neighbouring ends and 20 for
// each symbol (up to twice that while its table grows). "scratch" is
// working room.
void BuildEndRuns(const uint32_t* x, int64_t xCount, const uint32_t* y,
                  int64_t base, int64_t yCount, EndRuns* runs,
                  std::vector<int32_t>* scratch);

// Whether "runs" has room for another end.
inline bool RoomForEnd(const EndRuns& runs) {
  return runs.count + runs.room - runs.shift <
         static_cast<int64_t>(runs.leaves);
}

// Appends y's next end, y[base + count], whose run starts at "start" (at
// most that end where the end's symbol is x's last; the run is empty
// elsewhere). REQUIRES: RoomForEnd.
void AppendEnd(EndRuns* runs, const uint32_t* y, int64_t start);

// Whether "runs" has room for another symbol appended to x.
inline bool RoomForLine(const EndRuns& runs) { return runs.shift < runs.room; }

// A bound on the runs AppendLine changes when x's last symbol is
// "previous" (kNoSymbol for none) and it appends "symbol": y's ends with
// either symbol but those of the pair "previous, symbol", and two. It
// costs O(log n) for each such run, and the runs of that pair, which go
// on, cost nothing.
// "y" is the sequence the runs were built on.
int64_t AppendLineCost(EndRuns* runs, const uint32_t* y, uint32_t previous,
                       uint32_t symbol);

// Makes "runs" those against x followed by "symbol"; "y" is the sequence
// the runs were built on (its ends from base to base + count).
// REQUIRES: RoomForLine.
void AppendLine(EndRuns* runs, const uint32_t* y, uint32_t symbol);

// Whether the start of the run ending at "end" was found from the symbols
// (rather than given to AppendEnd, or kept from one so given).
inline bool StartFromSymbols(const EndRuns& runs, int64_t end) {
  return end - runs.base + runs.room - runs.shift < runs.trusted;
}

// The longest L from "shortest" to "longest" such that the run ending at
// start + L - 1 begins at "start" or before, or 0 when there is none:
// where StartFromSymbols, the longest L for which x's last L symbols
// equal y[start, start + L).
// REQUIRES: base <= start, 1 <= shortest, start + longest <= base + count.
int64_t LongestEndAt(const EndRuns& runs, int64_t start, int64_t shortest,
                     int64_t longest);

// The end runs are kept over stretches of kEndGram symbols rather than
// over the symbols themselves: the run of stretches ending at t against
// x's stretches is r - kEndGram + 1 where the run of symbols r is at least
// kEndGram long, and empty otherwise. Runs shorter than kEndGram change
// with nearly every symbol x gains where x's new symbols recur in y next
// to others (a period shorter than a stretch in either), and they are
// found by trying those few lengths instead.
constexpr int64_t kEndGram = 16;

// LongestEndAt for runs kept over the stretches of "gram" symbols (runs
// of their names, by each stretch's last symbol), in lengths of symbols:
// the longest L from "shortest" to "longest", and at least "gram", for
// which x's last L symbols equal y[start, start + L), the L - gram + 1
// stretches from the one that starts at "start", or 0.
// REQUIRES: base <= start + gram - 1, start + longest <= base + count.
inline int64_t LongestEndOfStretches(const EndRuns& runs, int64_t gram,
                                     int64_t start, int64_t shortest,
                                     int64_t longest) {
  const int64_t stretches =
      LongestEndAt(runs, start + gram - 1,
                   std::max(shortest, gram) - (gram - 1), longest - (gram - 1));
  return stretches > 0 ? stretches + gram - 1 : 0;
}

// Names for the stretches of kEndGram symbols of two sequences: equal
// stretches have one name and unequal ones different names, whatever the
// symbols, numbered from 0 in the order first met. A stretch is found by
// a keyed hash of its symbols and confirmed on them, in an open-addressed
// table kept at most half full: O(kEndGram) expected a stretch.
struct GramNames {
  // The high half of a stretch's hash above its name plus one (0: free).
  LargeArray<uint64_t> slots;
  std::size_t mask = 0;
  // Each name's first stretch: the sequence (0 or 1) in bit 63, its last
  // symbol below.
  LargeArray<uint64_t> first;
  uint64_t key = 0;
};

// Forgets every name, with room for about "expected" stretches before
// the table grows; "key" keys the hash (odd).
void ClearGramNames(GramNames* names, int64_t expected, uint64_t key);

// The name of the stretch of "sequences[which]" that ends at "end".
// REQUIRES: kEndGram - 1 <= end; every stretch named so far still held by
// the sequences as given.
uint32_t NameOfGram(GramNames* names, const uint32_t* const sequences[2],
                    int which, int64_t end);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_END_RUNS_H_
