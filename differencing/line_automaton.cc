#include "differencing/line_automaton.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>

namespace duotext {

namespace {

std::size_t HomeOfHash(uint32_t hash, std::size_t mask) {
  return static_cast<std::size_t>((uint64_t{hash} * 0x9E3779B97F4A7C15ull) >>
                                  32) &
         mask;
}

// Gives the line of identity "id" its place: a free slot among the
// kIdProbes from its home, or the tree when they are all taken.
void PlaceId(LineIds* ids, uint32_t hash, uint32_t id) {
  std::size_t mask = ids->slots.size() - 1;
  std::size_t at = HomeOfHash(hash, mask);
  for (std::size_t probe = 0; probe < kIdProbes; ++probe) {
    if (ids->slots[at].id == kNoId) {
      ids->slots[at] = LineIds::Slot{hash, id};
      return;
    }
    at = (at + 1) & mask;
  }
  ids->crowded.emplace(LineIds::Hashed{hash, ids->lines[id]}, id);
}

// Doubles the table and places every identity anew, in the order they
// were given, by the rule of PlaceId: a line then lies where a look-up
// of it will search, table or tree, since no slot is freed until the
// table is cleared.
void GrowIds(LineIds* ids) {
  ids->slots.assign(ids->slots.empty() ? 64 : 2 * ids->slots.size(),
                    LineIds::Slot{0, kNoId});
  ids->crowded.clear();
  for (std::size_t id = 0; id < ids->lines.size(); ++id) {
    PlaceId(ids, ids->hashes[id], static_cast<uint32_t>(id));
  }
}

// Where the search for the transition (from, symbol) starts. Every bit
// of both halves reaches the low bits: states are numbered in order and
// a few symbols may carry nearly all transitions.
std::size_t HomeOfEdge(int32_t from, uint32_t symbol, std::size_t mask) {
  uint64_t key = uint64_t{static_cast<uint32_t>(from)} << 32 | symbol;
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  key *= 0xC4CEB9FE1A85EC53ull;
  key ^= key >> 33;
  return static_cast<std::size_t>(key) & mask;
}

// Set in State::longest once the state has transitions in "edges".
constexpr uint32_t kMoreEdges = uint32_t{1} << 31;
// Set in State::longest once the state has a head: two or more further
// transitions. So "longest" holds less than 2^30, and the sequence is
// shorter (kMostSymbols).
constexpr uint32_t kHasHead = uint32_t{1} << 30;

// The key of the head of state's chain, or of its only further
// transition: below -1, so that it is neither a free slot nor any
// transition's.
int32_t HeadKey(int32_t state) { return -2 - state; }

LineAutomaton::State& StateAt(LineAutomaton* automaton, int32_t state) {
  return automaton->states[static_cast<std::size_t>(state)];
}
const LineAutomaton::State& StateAt(const LineAutomaton& automaton,
                                    int32_t state) {
  return automaton.states[static_cast<std::size_t>(state)];
}

int32_t LongestOf(const LineAutomaton& automaton, int32_t state) {
  return static_cast<int32_t>(StateAt(automaton, state).longest &
                              ~(kMoreEdges | kHasHead));
}

bool HasMoreEdges(const LineAutomaton& automaton, int32_t state) {
  return (StateAt(automaton, state).longest & kMoreEdges) != 0;
}

bool HasHead(const LineAutomaton& automaton, int32_t state) {
  return (StateAt(automaton, state).longest & kHasHead) != 0;
}

// The number of bits set in "bits", in a few operations: the portable
// build has no instruction for it, and the library's call costs more.
std::size_t CountBits(uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((bits * 0x0101010101010101ull) >> 56);
}

// Whether "state" was made by a split.
bool IsCopy(const LineAutomaton& automaton, int32_t state) {
  const std::size_t index = static_cast<std::size_t>(state);
  return ((automaton.copyMarks[index >> 6].bits >> (index & 63)) & 1) != 0;
}

// The first position where the strings of "state" end: derived from its
// longest string unless the state is a copy.
int32_t FirstEndOf(const LineAutomaton& automaton, int32_t state) {
  const std::size_t index = static_cast<std::size_t>(state);
  const LineAutomaton::CopyMarks& marks = automaton.copyMarks[index >> 6];
  if (((marks.bits >> (index & 63)) & 1) == 0) {
    return LongestOf(automaton, state) - 1;
  }
  const uint64_t below = marks.bits & ((uint64_t{1} << (index & 63)) - 1);
  return automaton.copyEnds[marks.before + CountBits(below)];
}

// Whether "symbol" has its transition from state 0 in startTargets.
bool Tracked(uint32_t symbol) { return symbol < kTrackedSymbols; }

// The slot of the further transition (from, symbol) in "edges", or -1.
int32_t FindSlot(const LineAutomaton& automaton, int32_t from,
                 uint32_t symbol) {
  std::size_t mask = automaton.edges.size() - 1;
  for (std::size_t at = HomeOfEdge(from, symbol, mask);; at = (at + 1) & mask) {
    const LineAutomaton::Edge& edge = automaton.edges[at];
    if (edge.from == -1) {
      return -1;
    }
    if (edge.from == from && edge.symbol == symbol) {
      return static_cast<int32_t>(at);
    }
  }
}

// The slot of the head of "state", or of its only further transition.
// REQUIRES: HasMoreEdges.
std::size_t FindHead(const LineAutomaton& automaton, int32_t state) {
  const int32_t key = HeadKey(state);
  std::size_t mask = automaton.edges.size() - 1;
  std::size_t at = HomeOfEdge(key, 0, mask);
  while (automaton.edges[at].from != key) {
    assert(automaton.edges[at].from != -1);
    at = (at + 1) & mask;
  }
  return at;
}

// Where the target of the further transition (from, symbol) is kept, in
// the table or in the state's array, or null.
const int32_t* FurtherTarget(const LineAutomaton& automaton, int32_t from,
                             uint32_t symbol) {
  if (!HasMoreEdges(automaton, from)) {
    return nullptr;
  }
  if (!HasHead(automaton, from)) {
    const LineAutomaton::Edge& only =
        automaton.edges[FindHead(automaton, from)];
    return only.symbol == symbol ? &only.to : nullptr;
  }
  const int32_t slot = FindSlot(automaton, from, symbol);
  if (slot >= 0) {
    return &automaton.edges[static_cast<std::size_t>(slot)].to;
  }
  // Most automata have no array at all: a miss then needs no head.
  if (!automaton.anyArray) {
    return nullptr;
  }
  const int32_t spread = automaton.edges[FindHead(automaton, from)].to;
  if (spread < 0) {
    return nullptr;
  }
  const LargeArray<int32_t>& targets =
      automaton.spread[static_cast<std::size_t>(spread)].targets;
  return symbol < targets.size() && targets[symbol] >= 0 ? &targets[symbol]
                                                         : nullptr;
}

// Where the target of the transition (from, symbol) is kept, or null.
// Valid until a transition is added.
[[gnu::always_inline]] inline int32_t* TargetOf(LineAutomaton* automaton,
                                                int32_t from, uint32_t symbol) {
  if (from == 0 && Tracked(symbol)) {
    return symbol < automaton->startTargets.size() &&
                   automaton->startTargets[symbol] >= 0
               ? &automaton->startTargets[symbol]
               : nullptr;
  }
  LineAutomaton::State& state = StateAt(automaton, from);
  if (state.target >= 0 && state.symbol == symbol) {
    return &state.target;
  }
  if (!HasMoreEdges(*automaton, from)) {
    return nullptr;
  }
  return const_cast<int32_t*>(FurtherTarget(*automaton, from, symbol));
}

// The first free slot from the home of key (from, symbol).
std::size_t FreeSlot(const LineAutomaton& automaton, int32_t from,
                     uint32_t symbol) {
  std::size_t mask = automaton.edges.size() - 1;
  std::size_t at = HomeOfEdge(from, symbol, mask);
  while (automaton.edges[at].from != -1) {
    at = (at + 1) & mask;
  }
  return at;
}

// Gives "state" a head in a free slot, with the array "spread" (-1:
// none), and returns its slot. REQUIRES: a free slot, and no head.
std::size_t NewHead(LineAutomaton* automaton, int32_t state, int32_t spread) {
  const std::size_t at = FreeSlot(*automaton, HeadKey(state), 0);
  automaton->edges[at] = LineAutomaton::Edge{HeadKey(state), 0, spread, -1};
  StateAt(automaton, state).longest |= kMoreEdges | kHasHead;
  ++automaton->usedSlots;
  return at;
}

// Gives "state" its only further transition, in the slot its head would
// take: a state of two transitions costs one slot. REQUIRES: a free slot,
// and no further transition of "state".
void PlaceOnly(LineAutomaton* automaton, int32_t state, uint32_t symbol,
               int32_t to) {
  const std::size_t at = FreeSlot(*automaton, HeadKey(state), 0);
  automaton->edges[at] = LineAutomaton::Edge{HeadKey(state), symbol, to, -1};
  StateAt(automaton, state).longest |= kMoreEdges;
  ++automaton->usedEdges;
  ++automaton->usedSlots;
}

// Puts the further transition (from, symbol) into a free slot and at the
// front of the chain of the head at "head". REQUIRES: a free slot.
void ChainEdge(LineAutomaton* automaton, std::size_t head, int32_t from,
               uint32_t symbol, int32_t to) {
  const std::size_t at = FreeSlot(*automaton, from, symbol);
  LineAutomaton::Edge& first = automaton->edges[head];
  automaton->edges[at] = LineAutomaton::Edge{from, symbol, to, first.nextOut};
  first.nextOut = static_cast<int32_t>(at);
  ++first.symbol;
  if (first.to >= 0) {
    uint64_t& reach =
        automaton->spread[static_cast<std::size_t>(first.to)].reach;
    reach = std::max(reach, uint64_t{symbol} + 1);
  }
  ++automaton->usedEdges;
  ++automaton->usedSlots;
}

// A state's array by symbol holds at most kSpreadFactor slots for each
// of its transitions: 16 bytes a transition at most, and no more than
// the table's slots take at its fullest.
constexpr uint64_t kSpreadFactor = 4;

// A state gets an array once it has this many transitions in the table.
constexpr uint32_t kSpreadFrom = 64;

// The number of further transitions of the state whose head is at
// "head".
std::size_t FurtherCount(const LineAutomaton& automaton, std::size_t head) {
  const LineAutomaton::Edge& first = automaton.edges[head];
  return first.symbol +
         (first.to < 0
              ? 0
              : automaton.spread[static_cast<std::size_t>(first.to)].count);
}

// Gives the state whose head is at "head" an array by symbol that reaches
// past every symbol of its chain, or a longer one, where that keeps to
// kSpreadFactor slots a transition. The transitions in the table stay
// there; those that come later and fall within the array go to it.
//
// The chain is walked once, when the state first comes here; from then on
// its entry in "spread" keeps the reach of the chain, and so does a copy's.
void SpreadEdges(LineAutomaton* automaton, std::size_t head) {
  int32_t& spread = automaton->edges[head].to;
  if (spread < 0) {
    uint64_t reach = 0;
    for (int32_t edge = automaton->edges[head].nextOut; edge >= 0;
         edge = automaton->edges[static_cast<std::size_t>(edge)].nextOut) {
      reach = std::max<uint64_t>(
          reach,
          uint64_t{automaton->edges[static_cast<std::size_t>(edge)].symbol} +
              1);
    }
    spread = static_cast<int32_t>(automaton->spread.size());
    automaton->spread.emplace_back();
    automaton->spread.back().reach = reach;
  }
  LineAutomaton::SpreadTargets& targets =
      automaton->spread[static_cast<std::size_t>(spread)];
  if (targets.reach > kSpreadFactor * FurtherCount(*automaton, head)) {
    return;
  }
  if (targets.reach > targets.targets.size()) {
    targets.targets.resize(static_cast<std::size_t>(targets.reach), -1);
    automaton->anyArray = true;
  }
}

// Puts a further transition in its state's array when that holds its
// symbol or may be lengthened to, else into the table: the state's first
// one into the slot of its head, and with the second that slot becomes
// the head and the first is chained. REQUIRES: two free slots, and no
// transition (from, symbol).
void PlaceEdge(LineAutomaton* automaton, int32_t from, uint32_t symbol,
               int32_t to) {
  if (!HasMoreEdges(*automaton, from)) {
    PlaceOnly(automaton, from, symbol, to);
    return;
  }
  const std::size_t head = FindHead(*automaton, from);
  if (!HasHead(*automaton, from)) {
    const LineAutomaton::Edge only = automaton->edges[head];
    automaton->edges[head] = LineAutomaton::Edge{HeadKey(from), 0, -1, -1};
    StateAt(automaton, from).longest |= kHasHead;
    --automaton->usedEdges;
    ChainEdge(automaton, head, from, only.symbol, only.to);
  }
  const int32_t spread = automaton->edges[head].to;
  if (spread >= 0) {
    LineAutomaton::SpreadTargets& targets =
        automaton->spread[static_cast<std::size_t>(spread)];
    if (symbol < targets.targets.size() ||
        (!targets.targets.empty() &&
         uint64_t{symbol} + 1 <=
             kSpreadFactor * (FurtherCount(*automaton, head) + 1))) {
      if (symbol >= targets.targets.size()) {
        targets.targets.resize(std::size_t{symbol} + 1, -1);
      }
      targets.targets[symbol] = to;
      ++targets.count;
      return;
    }
  }
  ChainEdge(automaton, head, from, symbol, to);
  // Tried again each time the table's share doubles: the cost of the
  // walk is amortised over the transitions that made it.
  const uint32_t inTable = automaton->edges[head].symbol;
  if (inTable >= kSpreadFrom && (inTable & (inTable - 1)) == 0) {
    SpreadEdges(automaton, head);
  }
}

// A table of "size" slots holds at most three quarters of them: a
// look-up then walks a few slots, and growing is rare enough.
bool FitsEdges(std::size_t slots, std::size_t size) {
  return 4 * slots <= 3 * size;
}

// Makes room for "more" further slots; growing moves every transition,
// so their chains and heads are made anew.
void ReserveEdges(LineAutomaton* automaton, std::size_t more) {
  std::size_t wanted = automaton->usedSlots + more;
  if (FitsEdges(wanted, automaton->edges.size())) {
    return;
  }
  std::size_t size = automaton->edges.empty() ? 64 : automaton->edges.size();
  while (!FitsEdges(wanted, size)) {
    size *= 2;
  }
  LargeArray<LineAutomaton::Edge> old;
  old.swap(automaton->edges);
  automaton->edges.assign(size, LineAutomaton::Edge{-1, 0, -1, -1});
  automaton->usedEdges = 0;
  automaton->usedSlots = 0;
  for (const LineAutomaton::Edge& edge : old) {
    if (edge.from < -1) {
      const int32_t state = -2 - edge.from;
      if (HasHead(*automaton, state)) {
        NewHead(automaton, state, edge.to);
      } else {
        PlaceOnly(automaton, state, edge.symbol, edge.to);
      }
    }
  }
  for (const LineAutomaton::Edge& edge : old) {
    if (edge.from >= 0) {
      ChainEdge(automaton, FindHead(*automaton, edge.from), edge.from,
                edge.symbol, edge.to);
    }
  }
}

void AddTransition(LineAutomaton* automaton, int32_t from, uint32_t symbol,
                   int32_t to) {
  if (from == 0 && Tracked(symbol)) {
    LargeArray<int32_t>& targets = automaton->startTargets;
    if (symbol >= targets.size()) {
      targets.resize(std::size_t{symbol} + 1, -1);
    }
    targets[symbol] = to;
    return;
  }
  LineAutomaton::State& state = StateAt(automaton, from);
  if (state.target < 0) {
    state.symbol = symbol;
    state.target = to;
    return;
  }
  ReserveEdges(automaton, 2);
  PlaceEdge(automaton, from, symbol, to);
}

[[gnu::noinline]] void GrowStates(LineAutomaton* automaton) {
  automaton->states.reserve(2 * automaton->states.size() + 64);
}

// A new state; a copy keeps "firstEnd", which no other state needs.
int32_t NewState(LineAutomaton* automaton, int32_t longest, int32_t link,
                 bool copy, int32_t firstEnd) {
  // The growth stays out of line, so that a new state costs a few stores.
  if (automaton->states.size() == automaton->states.capacity()) {
    GrowStates(automaton);
  }
  const std::size_t index = automaton->states.size();
  automaton->states.push_back(
      LineAutomaton::State{static_cast<uint32_t>(longest), link, 0, -1});
  if ((index & 63) == 0 && index >> 6 == automaton->copyMarks.size()) {
    automaton->copyMarks.push_back(
        LineAutomaton::CopyMarks{0, automaton->copyEnds.size()});
  }
  if (copy) {
    automaton->copyMarks[index >> 6].bits |= uint64_t{1} << (index & 63);
    automaton->copyEnds.push_back(firstEnd);
  }
  return static_cast<int32_t>(index);
}

// Gives "copy" the transitions of "original". REQUIRES: "copy" has none,
// and "original" is not state 0.
void CopyTransitions(LineAutomaton* automaton, int32_t original, int32_t copy) {
  assert(original != 0);
  const LineAutomaton::State from = StateAt(*automaton, original);
  StateAt(automaton, copy).symbol = from.symbol;
  StateAt(automaton, copy).target = from.target;
  if (!HasMoreEdges(*automaton, original)) {
    return;
  }
  if (!HasHead(*automaton, original)) {
    ReserveEdges(automaton, 1);
    const LineAutomaton::Edge only =
        automaton->edges[FindHead(*automaton, original)];
    PlaceOnly(automaton, copy, only.symbol, only.to);
    return;
  }
  // Reserved first: growing would move the chain being read.
  ReserveEdges(automaton,
               automaton->edges[FindHead(*automaton, original)].symbol + 1);
  const std::size_t head = FindHead(*automaton, original);
  int32_t spread = automaton->edges[head].to;
  if (spread >= 0) {
    LineAutomaton::SpreadTargets copied =
        automaton->spread[static_cast<std::size_t>(spread)];
    spread = static_cast<int32_t>(automaton->spread.size());
    automaton->spread.push_back(std::move(copied));
  }
  const std::size_t copyHead = NewHead(automaton, copy, spread);
  for (int32_t edge = automaton->edges[head].nextOut; edge >= 0;
       edge = automaton->edges[static_cast<std::size_t>(edge)].nextOut) {
    const LineAutomaton::Edge copied =
        automaton->edges[static_cast<std::size_t>(edge)];
    ChainEdge(automaton, copyHead, copy, copied.symbol, copied.to);
  }
}

// Whether "symbol" is appended to "automaton" for the first time since
// it was cleared. Symbols from kTrackedSymbols on are not tracked and
// never count as new.
bool FirstOccurrence(const LineAutomaton& automaton, uint32_t symbol) {
  return Tracked(symbol) && (symbol >= automaton.startTargets.size() ||
                             automaton.startTargets[symbol] < 0);
}

// Whether the transitions on "symbol" from the states between the start
// and the state of the sequence before its one occurrence are still to be
// made (MakeDeferredTransitions).
bool Deferred(const LineAutomaton& automaton, uint32_t symbol) {
  const std::size_t word = symbol >> 6;
  return word < automaton.deferred.size() &&
         ((automaton.deferred[word] >> (symbol & 63)) & 1) != 0;
}

// The state of the sequence before the one occurrence of "symbol", whose
// suffixes are those followed by it. REQUIRES: Deferred(symbol).
int32_t BeforeDeferred(const LineAutomaton& automaton, uint32_t symbol) {
  // The state made for that occurrence follows the one made for the
  // position before, or the copy that position's split made after it.
  const int32_t before = automaton.startTargets[symbol] - 1;
  return IsCopy(automaton, before) ? before - 1 : before;
}

// Whether "state" holds its transition on "symbol" itself, as its first.
bool HoldsFirst(const LineAutomaton& automaton, int32_t state,
                uint32_t symbol) {
  const LineAutomaton::State& from = StateAt(automaton, state);
  return from.target >= 0 && from.symbol == symbol;
}

// Gives every state from "state" up its suffix links, the start excluded,
// the transition on "symbol" to "target", but those that hold it as their
// first already. REQUIRES: no other has one.
void AddSuffixTransitions(LineAutomaton* automaton, int32_t state,
                          uint32_t symbol, int32_t target) {
  for (; state > 0; state = StateAt(*automaton, state).link) {
    if (HoldsFirst(*automaton, state, symbol)) {
      continue;
    }
    // The slot of the next suffix's transition is fetched while this
    // one's is filled: in a large automaton each lies far from the
    // others.
    const int32_t link = StateAt(*automaton, state).link;
    if (link > 0 && StateAt(*automaton, link).target >= 0 &&
        !automaton->edges.empty()) {
      __builtin_prefetch(&automaton->edges[HomeOfEdge(
          HasHead(*automaton, link) ? link : HeadKey(link),
          HasHead(*automaton, link) ? symbol : 0,
          automaton->edges.size() - 1)]);
    }
    AddTransition(automaton, state, symbol, target);
  }
}

// Makes the transitions on "symbol" that its one occurrence put off: from
// every suffix of the sequence before it, which are the states up the
// suffix links from that sequence's state (copies made since included),
// to the state of that occurrence, which no split has touched while the
// symbol occurs once. Copies of that sequence's state have it already,
// as their first, copied from it. The automaton is then what it would be
// had they been made at once. REQUIRES: Deferred(symbol).
void MakeDeferredTransitions(LineAutomaton* automaton, uint32_t symbol) {
  automaton->deferred[symbol >> 6] &= ~(uint64_t{1} << (symbol & 63));
  const int32_t before = BeforeDeferred(*automaton, symbol);
  AddSuffixTransitions(automaton, StateAt(*automaton, before).link, symbol,
                       automaton->startTargets[symbol]);
}

// Empties "values"; a large one is given back, so that the memory of one
// large search returns.
template <typename T>
void ClearOrGiveBack(LargeArray<T>* values) {
  if (values->capacity() > (std::size_t{1} << 20)) {
    *values = LargeArray<T>();
  } else {
    values->clear();
  }
}

}  // namespace

bool LineIds::TextOrder::operator()(const Hashed& a, const Hashed& b) const {
  if (a.hash != b.hash) {
    return a.hash < b.hash;
  }
  // By the compared forms, as SameText tells lines apart.
  const std::string_view x = FormOf(a.line);
  const std::string_view y = FormOf(b.line);
  if (x.size() != y.size()) {
    return x.size() < y.size();
  }
  return std::memcmp(x.data(), y.data(), x.size()) < 0;
}

namespace {

// The identity the next new text takes, the table grown first if the
// text may take a slot past its load.
uint32_t FreshId(LineIds* ids) {
  if (2 * (ids->lines.size() + 1) > ids->slots.size()) {
    GrowIds(ids);
  }
  return static_cast<uint32_t>(ids->lines.size());
}

// Gives "line", of hash "hash", the identity FreshId returned.
uint32_t TakeId(LineIds* ids, const LineNode* line, uint32_t hash) {
  ids->lines.push_back(line);
  ids->hashes.push_back(hash);
  return static_cast<uint32_t>(ids->lines.size() - 1);
}

}  // namespace

uint32_t IdOfLineByHash(LineIds* ids, const LineNode* line, uint32_t hash) {
  const uint32_t fresh = FreshId(ids);
  std::size_t mask = ids->slots.size() - 1;
  std::size_t at = HomeOfHash(hash, mask);
  for (std::size_t probe = 0; probe < kIdProbes; ++probe) {
    LineIds::Slot& slot = ids->slots[at];
    if (slot.id == kNoId) {
      slot = LineIds::Slot{hash, fresh};
      return TakeId(ids, line, hash);
    }
    if (slot.hash == hash && SameText(ids->lines[slot.id], line)) {
      return slot.id;
    }
    at = (at + 1) & mask;
  }
  // Every slot it may take is taken: the line is in the tree, or goes
  // there.
  auto [place, added] =
      ids->crowded.emplace(LineIds::Hashed{hash, line}, fresh);
  if (added) {
    TakeId(ids, line, hash);
  }
  return place->second;
}

uint32_t IdOfLine(LineIds* ids, const LineNode* line, uint32_t hash) {
  const std::string_view form = FormOf(line);
  if (form.size() > 1) {
    return IdOfLineByHash(ids, line, hash);
  }
  LineIds::ShortId& entry =
      ids->shortIds[form.empty() ? 0 : 1 + static_cast<uint8_t>(form[0])];
  if (entry.generation != ids->generation) {
    // No slot is taken: no look-up of the hash table searches for it.
    FreshId(ids);
    entry = LineIds::ShortId{TakeId(ids, line, hash), ids->generation};
  }
  return entry.id;
}

void ClearLineIds(LineIds* ids) {
  if (ids->slots.size() > 8 * (2 * ids->lines.size() + 64)) {
    ids->slots = LargeArray<LineIds::Slot>();
  } else {
    std::fill(ids->slots.begin(), ids->slots.end(), LineIds::Slot{0, kNoId});
  }
  ids->crowded.clear();
  ClearOrGiveBack(&ids->lines);
  ClearOrGiveBack(&ids->hashes);
  if (++ids->generation == 0) {
    // Round the count: no entry may be taken for one of this generation.
    std::fill(std::begin(ids->shortIds), std::end(ids->shortIds),
              LineIds::ShortId{0, 0});
    ids->generation = 1;
  }
}

void AppendSymbol(LineAutomaton* automaton, uint32_t symbol) {
  assert(automaton->size < kMostSymbols);
  int32_t position = automaton->size++;
  int32_t added =
      NewState(automaton, LongestOf(*automaton, automaton->last) + 1, 0, false,
               position);
  // Every suffix of the old sequence that could not yet be followed by
  // the symbol now can, up to the first that could.
  int32_t state = automaton->last;
  int32_t* next = nullptr;
  if (FirstOccurrence(*automaton, symbol)) {
    // No state has a transition on a symbol the sequence never held: every
    // suffix gains one, the empty one too, with nothing to look up, and
    // the new state's suffix link is the start. The sequence's state
    // (which has no transition yet) and the start gain theirs now; those
    // between, far apart in a large automaton, only once the symbol is
    // appended again or looked up from them: a line held once (a change
    // in mostly equal files) mostly never is.
    AddTransition(automaton, 0, symbol, added);
    if (state > 0) {
      AddTransition(automaton, state, symbol, added);
      if (!automaton->putOff) {
        AddSuffixTransitions(automaton, StateAt(*automaton, state).link, symbol,
                             added);
      } else if (StateAt(*automaton, state).link > 0) {
        if ((symbol >> 6) >= automaton->deferred.size()) {
          automaton->deferred.resize((symbol >> 6) + 1, 0);
        }
        automaton->deferred[symbol >> 6] |= uint64_t{1} << (symbol & 63);
      }
    }
    automaton->last = added;
    return;
  }
  if (Deferred(*automaton, symbol)) {
    MakeDeferredTransitions(automaton, symbol);
  }
  while (state >= 0 && (next = TargetOf(automaton, state, symbol)) == nullptr) {
    AddTransition(automaton, state, symbol, added);
    state = StateAt(*automaton, state).link;
  }
  automaton->last = added;
  if (state < 0) {
    return;
  }
  int32_t target = *next;
  const int32_t longest = LongestOf(*automaton, state);
  if (longest + 1 == LongestOf(*automaton, target)) {
    StateAt(automaton, added).link = target;
    return;
  }
  // "target" holds strings of two ends now: its shorter ones, those that
  // also end here, go to a copy of it.
  int32_t split =
      NewState(automaton, longest + 1, StateAt(*automaton, target).link, true,
               FirstEndOf(*automaton, target));
  CopyTransitions(automaton, target, split);
  for (; state >= 0; state = StateAt(*automaton, state).link) {
    next = TargetOf(automaton, state, symbol);
    if (next == nullptr || *next != target) {
      break;
    }
    *next = split;
  }
  StateAt(automaton, target).link = split;
  StateAt(automaton, added).link = split;
}

int32_t Transition(const LineAutomaton& automaton, int32_t state,
                   uint32_t symbol) {
  if (state == 0 && Tracked(symbol)) {
    return symbol < automaton.startTargets.size()
               ? automaton.startTargets[symbol]
               : -1;
  }
  const LineAutomaton::State& from = StateAt(automaton, state);
  if (from.target >= 0 && from.symbol == symbol) {
    return from.target;
  }
  // A symbol the sequence never held has no transition from any state:
  // the transitions from the start tell so, and the table, a probe far
  // from anything read so far, is not looked up. (A match mostly stops at
  // a line that the other file alone holds.)
  if (FirstOccurrence(automaton, symbol)) {
    return -1;
  }
  if (Deferred(automaton, symbol)) {
    // Held once: only the suffixes of the sequence before it have one, to
    // the state of its occurrence. (ExtendMatch makes them first.)
    const int32_t before = BeforeDeferred(automaton, symbol);
    for (int32_t on = StateAt(automaton, before).link; on > 0;
         on = StateAt(automaton, on).link) {
      if (on == state) {
        return automaton.startTargets[symbol];
      }
    }
    return -1;
  }
  const int32_t* further = FurtherTarget(automaton, state, symbol);
  return further == nullptr ? -1 : *further;
}

std::size_t TransitionCount(const LineAutomaton& automaton) {
  std::size_t count = automaton.usedEdges;
  for (std::size_t word = 0; word < automaton.deferred.size(); ++word) {
    for (uint64_t bits = automaton.deferred[word]; bits != 0;
         bits &= bits - 1) {
      const uint32_t symbol =
          static_cast<uint32_t>(64 * word + __builtin_ctzll(bits));
      const int32_t before = BeforeDeferred(automaton, symbol);
      for (int32_t on = StateAt(automaton, before).link; on > 0;
           on = StateAt(automaton, on).link) {
        count += !HoldsFirst(automaton, on, symbol);
      }
    }
  }
  for (const LineAutomaton::State& state : automaton.states) {
    count += state.target >= 0;
  }
  for (int32_t target : automaton.startTargets) {
    count += target >= 0;
  }
  for (const LineAutomaton::SpreadTargets& spread : automaton.spread) {
    count += spread.count;
  }
  return count;
}

void ClearAutomaton(LineAutomaton* automaton) {
  ClearOrGiveBack(&automaton->states);
  ClearOrGiveBack(&automaton->copyMarks);
  ClearOrGiveBack(&automaton->copyEnds);
  ClearOrGiveBack(&automaton->startTargets);
  ClearOrGiveBack(&automaton->deferred);
  if (automaton->edges.size() > 8 * (automaton->usedSlots + 64)) {
    automaton->edges = LargeArray<LineAutomaton::Edge>();
  } else {
    std::fill(automaton->edges.begin(), automaton->edges.end(),
              LineAutomaton::Edge{-1, 0, -1, -1});
  }
  automaton->usedEdges = 0;
  automaton->usedSlots = 0;
  automaton->spread.clear();
  automaton->anyArray = false;
  NewState(automaton, 0, -1, false, -1);
  automaton->last = 0;
  automaton->size = 0;
}

void NormaliseMatch(const LineAutomaton& automaton, PrefixMatch* match) {
  // Only a split moves strings to another state: with none since the
  // match was last normalised, it still is, and neither its state nor its
  // link is read.
  const std::size_t copies = automaton.copyEnds.size();
  if (match->copies == copies) {
    return;
  }
  match->copies = copies;
  for (;;) {
    int32_t link = StateAt(automaton, match->state).link;
    if (link < 0 || LongestOf(automaton, link) < match->length) {
      return;
    }
    match->state = link;
  }
}

void DropFirstSymbol(const LineAutomaton& automaton, PrefixMatch* match) {
  if (match->length == 0) {
    return;
  }
  --match->length;
  int32_t link = StateAt(automaton, match->state).link;
  if (link >= 0 && match->length <= LongestOf(automaton, link)) {
    match->state = link;
  }
}

void FollowPatternStart(const LineAutomaton& automaton, int64_t start,
                        PrefixMatch* match, int64_t* patternStart) {
  if (*patternStart == start) {
    return;
  }
  const int64_t moved = start - *patternStart;
  if (*patternStart >= 0 && moved > 0 && moved < match->length) {
    NormaliseMatch(automaton, match);
    for (int64_t drop = 0; drop < moved; ++drop) {
      DropFirstSymbol(automaton, match);
    }
  } else {
    *match = PrefixMatch{};
  }
  *patternStart = start;
}

namespace {

// The transition (state, symbol) where it is not the state's first, as
// Transition finds it; a symbol held once has its put-off transitions
// made first, so that no look-up walks the suffix links for them twice.
[[gnu::noinline]] int32_t OtherTransition(LineAutomaton* automaton,
                                          int32_t state, uint32_t symbol) {
  if (state != 0 && Deferred(*automaton, symbol)) {
    MakeDeferredTransitions(automaton, symbol);
  }
  return Transition(*automaton, state, symbol);
}

}  // namespace

void ExtendMatch(LineAutomaton* automaton, const uint32_t* pattern,
                 int64_t target, PrefixMatch* match) {
  while (match->length < target) {
    const uint32_t symbol = pattern[static_cast<std::size_t>(match->length)];
    // Most steps take the state's first transition, held in the state.
    const LineAutomaton::State& from = StateAt(*automaton, match->state);
    const int32_t next = from.target >= 0 && from.symbol == symbol
                             ? from.target
                             : OtherTransition(automaton, match->state, symbol);
    if (next < 0) {
      return;
    }
    match->state = next;
    ++match->length;
  }
}

int64_t FirstStart(const LineAutomaton& automaton, const PrefixMatch& match) {
  assert(match.length >= 1);
  return FirstEndOf(automaton, match.state) - match.length + 1;
}

}  // namespace duotext
