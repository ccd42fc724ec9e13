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

LineAutomaton::State& StateAt(LineAutomaton* automaton, int32_t state) {
  return automaton->states[static_cast<std::size_t>(state)];
}
const LineAutomaton::State& StateAt(const LineAutomaton& automaton,
                                    int32_t state) {
  return automaton.states[static_cast<std::size_t>(state)];
}

// The slot of the further transition (from, symbol), or -1.
int32_t FindEdge(const LineAutomaton& automaton, int32_t from,
                 uint32_t symbol) {
  if (StateAt(automaton, from).moreEdges < 0) {
    return -1;
  }
  std::size_t mask = automaton.edges.size() - 1;
  for (std::size_t at = HomeOfEdge(from, symbol, mask);; at = (at + 1) & mask) {
    const LineAutomaton::Edge& edge = automaton.edges[at];
    if (edge.from < 0) {
      return -1;
    }
    if (edge.from == from && edge.symbol == symbol) {
      return static_cast<int32_t>(at);
    }
  }
}

// Where the target of the transition (from, symbol) is kept, or null.
// Valid until a transition is added.
int32_t* TargetOf(LineAutomaton* automaton, int32_t from, uint32_t symbol) {
  LineAutomaton::State& state = StateAt(automaton, from);
  if (state.target >= 0 && state.symbol == symbol) {
    return &state.target;
  }
  int32_t edge = FindEdge(*automaton, from, symbol);
  return edge < 0 ? nullptr
                  : &automaton->edges[static_cast<std::size_t>(edge)].to;
}

// Puts a further transition into a free slot and at the front of its
// state's chain. REQUIRES: a free slot, and no transition (from, symbol).
void PlaceEdge(LineAutomaton* automaton, int32_t from, uint32_t symbol,
               int32_t to) {
  std::size_t mask = automaton->edges.size() - 1;
  std::size_t at = HomeOfEdge(from, symbol, mask);
  while (automaton->edges[at].from >= 0) {
    at = (at + 1) & mask;
  }
  LineAutomaton::State& state = StateAt(automaton, from);
  automaton->edges[at] = LineAutomaton::Edge{from, symbol, to, state.moreEdges};
  state.moreEdges = static_cast<int32_t>(at);
  ++automaton->usedEdges;
}

// Makes room for "more" further transitions at a load of at most one
// half; growing moves every one of them, so their chains are made anew.
void ReserveEdges(LineAutomaton* automaton, std::size_t more) {
  std::size_t wanted = automaton->usedEdges + more;
  if (2 * wanted <= automaton->edges.size()) {
    return;
  }
  std::size_t size = automaton->edges.empty() ? 64 : automaton->edges.size();
  while (2 * wanted > size) {
    size *= 2;
  }
  LargeArray<LineAutomaton::Edge> old;
  old.swap(automaton->edges);
  automaton->edges.assign(size, LineAutomaton::Edge{-1, 0, -1, -1});
  automaton->usedEdges = 0;
  for (const LineAutomaton::Edge& edge : old) {
    if (edge.from >= 0) {
      StateAt(automaton, edge.from).moreEdges = -1;
    }
  }
  for (const LineAutomaton::Edge& edge : old) {
    if (edge.from >= 0) {
      PlaceEdge(automaton, edge.from, edge.symbol, edge.to);
    }
  }
}

void AddTransition(LineAutomaton* automaton, int32_t from, uint32_t symbol,
                   int32_t to) {
  LineAutomaton::State& state = StateAt(automaton, from);
  if (state.target < 0) {
    state.symbol = symbol;
    state.target = to;
    return;
  }
  ReserveEdges(automaton, 1);
  PlaceEdge(automaton, from, symbol, to);
}

[[gnu::noinline]] void GrowStates(LineAutomaton* automaton) {
  automaton->states.reserve(2 * automaton->states.size() + 64);
}

int32_t NewState(LineAutomaton* automaton, int32_t longest, int32_t link,
                 int32_t firstEnd) {
  // The growth stays out of line, so that a new state costs a few stores.
  if (automaton->states.size() == automaton->states.capacity()) {
    GrowStates(automaton);
  }
  automaton->states.push_back(
      LineAutomaton::State{longest, link, firstEnd, 0, -1, -1});
  return static_cast<int32_t>(automaton->states.size() - 1);
}

// Gives "copy" the transitions of "original". REQUIRES: "copy" has none.
void CopyTransitions(LineAutomaton* automaton, int32_t original, int32_t copy) {
  const LineAutomaton::State from = StateAt(*automaton, original);
  StateAt(automaton, copy).symbol = from.symbol;
  StateAt(automaton, copy).target = from.target;
  std::size_t degree = 0;
  for (int32_t edge = from.moreEdges; edge >= 0;
       edge = automaton->edges[static_cast<std::size_t>(edge)].nextOut) {
    ++degree;
  }
  if (degree == 0) {
    return;
  }
  // Reserved first: growing would move the chain being read.
  ReserveEdges(automaton, degree);
  for (int32_t edge = StateAt(*automaton, original).moreEdges; edge >= 0;
       edge = automaton->edges[static_cast<std::size_t>(edge)].nextOut) {
    const LineAutomaton::Edge copied =
        automaton->edges[static_cast<std::size_t>(edge)];
    PlaceEdge(automaton, copy, copied.symbol, copied.to);
  }
}

// Whether "symbol" is appended to "automaton" for the first time since
// it was cleared; marks it appended. Symbols from kTrackedSymbols on are
// not tracked and never count as new.
bool FirstOccurrence(LineAutomaton* automaton, uint32_t symbol) {
  if (symbol >= kTrackedSymbols) {
    return false;
  }
  const std::size_t word = symbol >> 6;
  const uint64_t bit = uint64_t{1} << (symbol & 63);
  LargeArray<uint64_t>& seen = automaton->symbolsSeen;
  if (word >= seen.size()) {
    seen.resize(word + 1, 0);
  }
  const bool first = (seen[word] & bit) == 0;
  seen[word] |= bit;
  return first;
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

uint32_t IdOfLine(LineIds* ids, const LineNode* line, uint32_t hash) {
  if (2 * (ids->lines.size() + 1) > ids->slots.size()) {
    GrowIds(ids);
  }
  const uint32_t fresh = static_cast<uint32_t>(ids->lines.size());
  std::size_t mask = ids->slots.size() - 1;
  std::size_t at = HomeOfHash(hash, mask);
  for (std::size_t probe = 0; probe < kIdProbes; ++probe) {
    LineIds::Slot& slot = ids->slots[at];
    if (slot.id == kNoId) {
      slot = LineIds::Slot{hash, fresh};
      ids->lines.push_back(line);
      ids->hashes.push_back(hash);
      return fresh;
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
    ids->lines.push_back(line);
    ids->hashes.push_back(hash);
  }
  return place->second;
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
}

void AppendSymbol(LineAutomaton* automaton, uint32_t symbol) {
  int32_t position = automaton->size++;
  int32_t added = NewState(
      automaton, StateAt(*automaton, automaton->last).longest + 1, 0, position);
  // Every suffix of the old sequence that could not yet be followed by
  // the symbol now can, up to the first that could.
  int32_t state = automaton->last;
  int32_t* next = nullptr;
  if (FirstOccurrence(automaton, symbol)) {
    // No state has a transition on a symbol the sequence never held: every
    // suffix gains one, the empty one too, with nothing to look up, and
    // the new state's suffix link is the start.
    while (state >= 0) {
      // The slot of the next suffix's transition is fetched while this
      // one's is filled: in a large automaton each lies far from the
      // others.
      const int32_t link = StateAt(*automaton, state).link;
      if (link >= 0 && StateAt(*automaton, link).target >= 0 &&
          !automaton->edges.empty()) {
        __builtin_prefetch(&automaton->edges[HomeOfEdge(
            link, symbol, automaton->edges.size() - 1)]);
      }
      AddTransition(automaton, state, symbol, added);
      state = link;
    }
    automaton->last = added;
    return;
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
  const int32_t longest = StateAt(*automaton, state).longest;
  if (longest + 1 == StateAt(*automaton, target).longest) {
    StateAt(automaton, added).link = target;
    return;
  }
  // "target" holds strings of two ends now: its shorter ones, those that
  // also end here, go to a copy of it.
  int32_t split =
      NewState(automaton, longest + 1, StateAt(*automaton, target).link,
               StateAt(*automaton, target).firstEnd);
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
  const LineAutomaton::State& from = StateAt(automaton, state);
  if (from.target >= 0 && from.symbol == symbol) {
    return from.target;
  }
  int32_t edge = FindEdge(automaton, state, symbol);
  return edge < 0 ? -1 : automaton.edges[static_cast<std::size_t>(edge)].to;
}

std::size_t TransitionCount(const LineAutomaton& automaton) {
  std::size_t count = automaton.usedEdges;
  for (const LineAutomaton::State& state : automaton.states) {
    count += state.target >= 0;
  }
  return count;
}

void ClearAutomaton(LineAutomaton* automaton) {
  ClearOrGiveBack(&automaton->states);
  if (automaton->edges.size() > 8 * (automaton->usedEdges + 64)) {
    automaton->edges = LargeArray<LineAutomaton::Edge>();
  } else {
    std::fill(automaton->edges.begin(), automaton->edges.end(),
              LineAutomaton::Edge{-1, 0, -1, -1});
  }
  automaton->usedEdges = 0;
  ClearOrGiveBack(&automaton->symbolsSeen);
  NewState(automaton, 0, -1, -1);
  automaton->last = 0;
  automaton->size = 0;
}

void NormaliseMatch(const LineAutomaton& automaton, PrefixMatch* match) {
  for (;;) {
    int32_t link = StateAt(automaton, match->state).link;
    if (link < 0 || StateAt(automaton, link).longest < match->length) {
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
  if (link >= 0 && match->length <= StateAt(automaton, link).longest) {
    match->state = link;
  }
}

void ExtendMatch(const LineAutomaton& automaton, const uint32_t* pattern,
                 int64_t target, PrefixMatch* match) {
  while (match->length < target) {
    int32_t next = Transition(automaton, match->state,
                              pattern[static_cast<std::size_t>(match->length)]);
    if (next < 0) {
      return;
    }
    match->state = next;
    ++match->length;
  }
}

int64_t FirstStart(const LineAutomaton& automaton, const PrefixMatch& match) {
  assert(match.length >= 1);
  return StateAt(automaton, match.state).firstEnd - match.length + 1;
}

}  // namespace duotext
