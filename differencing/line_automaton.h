#ifndef DUOTEXT_DIFFERENCING_LINE_AUTOMATON_H_
#define DUOTEXT_DIFFERENCING_LINE_AUTOMATON_H_

#include <cstdint>
#include <map>
#include <vector>

#include "differencing/line_buffer.h"
#include "platform/large_memory.h"

namespace duotext {

// Numbers lines by their text: two lines get the same identity exactly
// when their compared texts are equal (length, then bytes), whichever
// file they come from. The hash only finds the candidates; equality is
// always decided on the bytes.
//
// The table is open-addressed on the line hash at a load of at most one
// half, and a look-up walks at most kIdProbes slots from its home: a line
// whose slots are all taken goes to "crowded", a balanced tree ordered by
// hash, length and bytes. So a look-up costs at most kIdProbes slots and
// one tree search, O(length * log m) for m identities, even when every
// line has one hash; with keyed hashes that nobody can aim at one slot,
// it almost always ends within the first few slots.
//
// Texts of no byte or one, the blank lines and one-letter lines that make
// up many a file, take their identities from a direct table of 257
// entries instead, indexed by the text: no probe, and no read of the
// earlier line's record and text to confirm it. The entries carry the
// generation they were given in, so that forgetting them all is counting
// one generation on.
struct LineIds {
  struct Slot {
    uint32_t hash;
    uint32_t id;  // kNoId for a free slot
  };
  LargeArray<Slot> slots;
  // The first line met with each identity, and its hash.
  LargeArray<const LineNode*> lines;
  LargeArray<uint32_t> hashes;
  // A line and its hash, ordered by hash, then by compared text.
  struct Hashed {
    uint32_t hash;
    const LineNode* line;
  };
  struct TextOrder {
    bool operator()(const Hashed& a, const Hashed& b) const;
  };
  // The lines whose probes found no free slot, with their identities.
  std::map<Hashed, uint32_t, TextOrder> crowded;
  // The identities of the texts of no byte (entry 0) and of one (entry 1
  // + the byte), valid where their generation is the table's.
  struct ShortId {
    uint32_t id;
    uint32_t generation;
  };
  ShortId shortIds[257] = {};
  uint32_t generation = 1;
};

// The most slots a look-up of LineIds walks before it turns to the tree.
constexpr std::size_t kIdProbes = 16;

constexpr uint32_t kNoId = ~uint32_t{0};

// The identity of the text of "line", whose hash is "hash" (LineHash of
// its compared form), a new one when no line with its text was met since
// the last ClearLineIds. REQUIRES: every line met since then still holds
// its text.
uint32_t IdOfLine(LineIds* ids, const LineNode* line, uint32_t hash);

// IdOfLine by the hash table alone, texts of no byte or one included: the
// reference that the direct table of short texts is tested against.
uint32_t IdOfLineByHash(LineIds* ids, const LineNode* line, uint32_t hash);

// Forgets every identity; a table much larger than its use is given back.
void ClearLineIds(LineIds* ids);

// The suffix automaton of a sequence of symbols (line identities),
// built one symbol at a time: every string that occurs in the sequence
// leads from state 0 to one state, and the strings that lead to one state
// end at the same positions. For each state it knows the longest of its
// strings ("longest"), its suffix link (the state of its strings' longest
// suffix that ends at more positions; -1 for state 0) and the first
// position where its strings end (its first end). So the first occurrence
// of any string is found in time proportional to its length, and exactly:
// no hash decides equality.
//
// Invariants (checked by the tests against every substring of small
// sequences): at most 2n - 1 states for n >= 2 symbols and at most 3n - 4
// transitions for n >= 3; the strings of state s are the suffixes of its
// longest string of lengths longest[link[s]] + 1 to longest[s].
//
// What it costs: 16 bytes a state, at most two a symbol; 4 bytes for
// each state that is a copy (a split), whose first end cannot be derived,
// and 16 bytes for every 64 states to find them; 4 bytes for each symbol value
// below the largest appended, for the transitions of state 0, and a bit for
// the symbols held once whose other transitions are put off; and for the
// transitions of other states beyond their first, 16 bytes each at a load of up
// to three quarters, with one slot more for each state that has two
// or more such transitions, or for a state of many of them over a narrow range
// of symbols, at most 16 bytes each in an array by symbol.
struct LineAutomaton {
  struct State {
    // The length of the longest string, with kMoreEdges set once the
    // state has transitions beyond its first and kHasHead once it has
    // two such.
    uint32_t longest;
    int32_t link;
    // The state's first transition is held here (target -1: none), so
    // that most look-ups read one state.
    uint32_t symbol;
    int32_t target;
  };
  LargeArray<State> states{State{0, -1, 0, -1}};
  // A state made for a new position p ends first at p, and its longest
  // string is p + 1 long; only a copy made by a split has a first end of
  // its own. Those are kept in "copyEnds" in the order of their states:
  // bit s % 64 of copyMarks[s / 64].bits marks state s as a copy, and
  // copyMarks[w].before counts the copies among the states below 64 * w.
  struct CopyMarks {
    uint64_t bits;
    uint64_t before;
  };
  LargeArray<CopyMarks> copyMarks{CopyMarks{0, 0}};
  LargeArray<int32_t> copyEnds;
  // The transitions of state 0 on the symbols below kTrackedSymbols, by
  // symbol (-1: none). Every symbol appended has one, so a symbol new to
  // the sequence needs no look-up either.
  LargeArray<int32_t> startTargets;
  // The further transitions, open-addressed by (from, symbol). A state s
  // with only one keeps it in the slot of "from" -2 - s, placed from the
  // home of (-2 - s, 0); a state with two or more has there a head instead,
  // whose nextOut starts the chain of the state's further transitions in
  // the table through Edge::nextOut (-1 ends a chain), whose "symbol"
  // counts them and whose "to" is the state's array in "spread" (-1: none).
  struct Edge {
    int32_t from;  // -1 for a free slot
    uint32_t symbol;
    int32_t to;
    int32_t nextOut;
  };
  LargeArray<Edge> edges;
  std::size_t usedEdges = 0;  // transitions in "edges"
  std::size_t usedSlots = 0;  // transitions and heads
  // A state of many further transitions over a narrow range of symbols
  // (a line followed by many distinct ones) keeps those it gains later
  // in an array by symbol, of at most four slots for each transition of
  // the state, instead of the table.
  // A state comes here once it has 64 transitions in the table,
  // with or without an array, so that "reach", one past the largest
  // symbol of its chain in the table, need not be found again.
  struct SpreadTargets {
    LargeArray<int32_t> targets;  // by symbol; -1: none
    std::size_t count = 0;
    uint64_t reach = 0;
  };
  std::vector<SpreadTargets> spread;
  // Whether any state has an array (a miss then looks there too).
  bool anyArray = false;
  // The symbols appended once whose transitions from the states between
  // the start and the state of the sequence before them are not made
  // yet, by symbol: bit s % 64 of deferred[s / 64]. They are made when the
  // symbol is appended again or looked up by ExtendMatch; until then the
  // suffixes of that sequence, up its suffix links, are the states that
  // have one, and Transition walks them.
  LargeArray<uint64_t> deferred;
  // Whether those transitions are put off at all; without, every one is
  // made as its symbol is appended (the reference the tests hold this to).
  bool putOff = true;
  // The state of the whole sequence.
  int32_t last = 0;
  // The number of symbols appended.
  int32_t size = 0;
};

// Symbols below this have the transitions of state 0 in an array (line
// identities are numbered from 0, so every one of a search's lines does).
constexpr uint32_t kTrackedSymbols = uint32_t{1} << 26;

// The most symbols an automaton holds: the lengths of its strings share
// their word with two flags.
constexpr int32_t kMostSymbols = (int32_t{1} << 30) - 1;

// Appends "symbol" to the sequence of "automaton". REQUIRES: fewer than
// kMostSymbols appended since it was cleared.
void AppendSymbol(LineAutomaton* automaton, uint32_t symbol);

// The state reached from "state" by "symbol", or -1.
int32_t Transition(const LineAutomaton& automaton, int32_t state,
                   uint32_t symbol);

// The number of transitions of "automaton".
std::size_t TransitionCount(const LineAutomaton& automaton);

// Makes "automaton" that of the empty sequence; a table much larger than
// its use is given back.
void ClearAutomaton(LineAutomaton* automaton);

// The longest prefix of a pattern that occurs in an automaton's sequence,
// as the state of that prefix and its length; the pattern itself lives
// with the caller. Length 0 is the empty prefix, state 0. A match belongs
// to one automaton and starts afresh when that is cleared.
struct PrefixMatch {
  int32_t state = 0;
  int64_t length = 0;
  // The copies (splits) the automaton held when the match was last
  // normalised: while there are no more, it needs no normalising.
  std::size_t copies = 0;
};

// After the sequence has grown, the state of the matched prefix may be a
// newer one (a split of the old): moves "match" to it. Cheap: each state
// split since the last call costs one step at most, and where none was
// split nothing is read.
void NormaliseMatch(const LineAutomaton& automaton, PrefixMatch* match);

// The pattern loses its first symbol: the match becomes that of the
// matched prefix less its first symbol. REQUIRES: "match" normalised.
void DropFirstSymbol(const LineAutomaton& automaton, PrefixMatch* match);

// Makes "start" the start of the pattern whose match "match" keeps, its
// start until now "*patternStart" (-1: none): a start k symbols on, for k
// below the match's length, drops the match's first k symbols (k steps),
// any other begins afresh, and the same start keeps it as it is. So the
// matches of a pattern that moves on a symbol at a time cost what
// matching statistics cost, whether they are followed at every move or
// only now and then.
void FollowPatternStart(const LineAutomaton& automaton, int64_t start,
                        PrefixMatch* match, int64_t* patternStart);

// Extends "match" by the symbols pattern[match->length] on while it is
// shorter than "target" and the longer prefix occurs; makes the put-off
// transitions of the symbols it looks up. REQUIRES: "match" normalised and
// the pattern at least "target" symbols long.
void ExtendMatch(LineAutomaton* automaton, const uint32_t* pattern,
                 int64_t target, PrefixMatch* match);

// The position (from 0) where the matched prefix first occurs.
// REQUIRES: "match" normalised and of length at least 1.
int64_t FirstStart(const LineAutomaton& automaton, const PrefixMatch& match);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_LINE_AUTOMATON_H_
