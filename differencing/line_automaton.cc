#include "differencing/line_automaton.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace duotext {

namespace {

bool SameText(const LineNode* a, const LineNode* b) {
  return a->length == b->length &&
         std::memcmp(a->text, b->text, a->length) == 0;
}

std::size_t HomeOfHash(uint32_t hash, std::size_t mask) {
  return static_cast<std::size_t>((uint64_t{hash} * 0x9E3779B97F4A7C15ull) >>
                                  32) &
         mask;
}

void GrowIds(LineIds* ids) {
  std::vector<LineIds::Slot> old;
  old.swap(ids->slots);
  ids->slots.assign(old.empty() ? 64 : 2 * old.size(), LineIds::Slot{0, kNoId});
  std::size_t mask = ids->slots.size() - 1;
  for (const LineIds::Slot& slot : old) {
    if (slot.id != kNoId) {
      std::size_t at = HomeOfHash(slot.hash, mask);
      while (ids->slots[at].id != kNoId) {
        at = (at + 1) & mask;
      }
      ids->slots[at] = slot;
    }
  }
}

// Where the search for the transition (from, symbol) starts.
std::size_t HomeOfEdge(int32_t from, uint32_t symbol, std::size_t mask) {
  uint64_t key = uint64_t{static_cast<uint32_t>(from)} << 32 | symbol;
  key *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(key ^ key >> 29) & mask;
}

// The slot of the transition (from, symbol), or -1.
int32_t FindEdge(const LineAutomaton& automaton, int32_t from,
                 uint32_t symbol) {
  if (automaton.edges.empty()) {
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

// Puts a transition into a free slot and at the front of its state's
// chain. REQUIRES: a free slot, and no transition (from, symbol) yet.
void PlaceEdge(LineAutomaton* automaton, int32_t from, uint32_t symbol,
               int32_t to) {
  std::size_t mask = automaton->edges.size() - 1;
  std::size_t at = HomeOfEdge(from, symbol, mask);
  while (automaton->edges[at].from >= 0) {
    at = (at + 1) & mask;
  }
  std::size_t state = static_cast<std::size_t>(from);
  automaton->edges[at] =
      LineAutomaton::Edge{from, symbol, to, automaton->firstEdge[state]};
  automaton->firstEdge[state] = static_cast<int32_t>(at);
  ++automaton->usedEdges;
}

// Makes room for "more" transitions at a load of at most three quarters;
// growing moves every transition, so the chains are made anew.
void ReserveEdges(LineAutomaton* automaton, std::size_t more) {
  std::size_t wanted = automaton->usedEdges + more;
  if (4 * wanted <= 3 * automaton->edges.size()) {
    return;
  }
  std::size_t size = automaton->edges.empty() ? 64 : automaton->edges.size();
  while (4 * wanted > 3 * size) {
    size *= 2;
  }
  std::vector<LineAutomaton::Edge> old;
  old.swap(automaton->edges);
  automaton->edges.assign(size, LineAutomaton::Edge{-1, 0, -1, -1});
  automaton->usedEdges = 0;
  std::fill(automaton->firstEdge.begin(), automaton->firstEdge.end(), -1);
  for (const LineAutomaton::Edge& edge : old) {
    if (edge.from >= 0) {
      PlaceEdge(automaton, edge.from, edge.symbol, edge.to);
    }
  }
}

int32_t NewState(LineAutomaton* automaton, int32_t longest, int32_t link,
                 int32_t firstEnd) {
  automaton->longest.push_back(longest);
  automaton->link.push_back(link);
  automaton->firstEnd.push_back(firstEnd);
  automaton->firstEdge.push_back(-1);
  return static_cast<int32_t>(automaton->longest.size() - 1);
}

// Empties "values"; a large one is given back, so that the memory of one
// large search returns.
template <typename T>
void ClearOrGiveBack(std::vector<T>* values) {
  if (values->capacity() > (std::size_t{1} << 20)) {
    *values = std::vector<T>();
  } else {
    values->clear();
  }
}

}  // namespace

uint32_t IdOfLine(LineIds* ids, const LineNode* line) {
  if (2 * (ids->lines.size() + 1) > ids->slots.size()) {
    GrowIds(ids);
  }
  std::size_t mask = ids->slots.size() - 1;
  for (std::size_t at = HomeOfHash(line->hash, mask);; at = (at + 1) & mask) {
    LineIds::Slot& slot = ids->slots[at];
    if (slot.id == kNoId) {
      slot =
          LineIds::Slot{line->hash, static_cast<uint32_t>(ids->lines.size())};
      ids->lines.push_back(line);
      return slot.id;
    }
    if (slot.hash == line->hash && SameText(ids->lines[slot.id], line)) {
      return slot.id;
    }
  }
}

void ClearLineIds(LineIds* ids) {
  if (ids->slots.size() > 8 * (2 * ids->lines.size() + 64)) {
    ids->slots = std::vector<LineIds::Slot>();
  } else {
    std::fill(ids->slots.begin(), ids->slots.end(), LineIds::Slot{0, kNoId});
  }
  ClearOrGiveBack(&ids->lines);
}

void AppendSymbol(LineAutomaton* automaton, uint32_t symbol) {
  int32_t position = automaton->size++;
  int32_t last = automaton->last;
  int32_t added = NewState(
      automaton, automaton->longest[static_cast<std::size_t>(last)] + 1, 0,
      position);
  // Every suffix of the old sequence that could not yet be followed by
  // the symbol now can, up to the first that could.
  int32_t state = last;
  while (state >= 0 && FindEdge(*automaton, state, symbol) < 0) {
    ReserveEdges(automaton, 1);
    PlaceEdge(automaton, state, symbol, added);
    state = automaton->link[static_cast<std::size_t>(state)];
  }
  if (state >= 0) {
    int32_t next = automaton
                       ->edges[static_cast<std::size_t>(
                           FindEdge(*automaton, state, symbol))]
                       .to;
    std::size_t at = static_cast<std::size_t>(state);
    std::size_t nextAt = static_cast<std::size_t>(next);
    if (automaton->longest[at] + 1 == automaton->longest[nextAt]) {
      automaton->link[static_cast<std::size_t>(added)] = next;
    } else {
      // "next" holds strings of two ends now: its shorter ones, those
      // that also end here, go to a copy of it.
      int32_t split =
          NewState(automaton, automaton->longest[at] + 1,
                   automaton->link[nextAt], automaton->firstEnd[nextAt]);
      std::size_t degree = 0;
      for (int32_t edge = automaton->firstEdge[nextAt]; edge >= 0;
           edge = automaton->edges[static_cast<std::size_t>(edge)].nextOut) {
        ++degree;
      }
      ReserveEdges(automaton, degree);
      for (int32_t edge = automaton->firstEdge[nextAt]; edge >= 0;
           edge = automaton->edges[static_cast<std::size_t>(edge)].nextOut) {
        const LineAutomaton::Edge copied =
            automaton->edges[static_cast<std::size_t>(edge)];
        PlaceEdge(automaton, split, copied.symbol, copied.to);
      }
      for (; state >= 0;
           state = automaton->link[static_cast<std::size_t>(state)]) {
        int32_t edge = FindEdge(*automaton, state, symbol);
        if (edge < 0 ||
            automaton->edges[static_cast<std::size_t>(edge)].to != next) {
          break;
        }
        automaton->edges[static_cast<std::size_t>(edge)].to = split;
      }
      automaton->link[nextAt] = split;
      automaton->link[static_cast<std::size_t>(added)] = split;
    }
  }
  automaton->last = added;
}

int32_t Transition(const LineAutomaton& automaton, int32_t state,
                   uint32_t symbol) {
  int32_t edge = FindEdge(automaton, state, symbol);
  return edge < 0 ? -1 : automaton.edges[static_cast<std::size_t>(edge)].to;
}

void ClearAutomaton(LineAutomaton* automaton) {
  ClearOrGiveBack(&automaton->longest);
  ClearOrGiveBack(&automaton->link);
  ClearOrGiveBack(&automaton->firstEnd);
  ClearOrGiveBack(&automaton->firstEdge);
  if (automaton->edges.size() > 8 * (automaton->usedEdges + 64)) {
    automaton->edges = std::vector<LineAutomaton::Edge>();
  } else {
    std::fill(automaton->edges.begin(), automaton->edges.end(),
              LineAutomaton::Edge{-1, 0, -1, -1});
  }
  automaton->usedEdges = 0;
  NewState(automaton, 0, -1, -1);
  automaton->last = 0;
  automaton->size = 0;
}

void NormaliseMatch(const LineAutomaton& automaton, PrefixMatch* match) {
  for (;;) {
    int32_t link = automaton.link[static_cast<std::size_t>(match->state)];
    if (link < 0 ||
        automaton.longest[static_cast<std::size_t>(link)] < match->length) {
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
  int32_t link = automaton.link[static_cast<std::size_t>(match->state)];
  if (link >= 0 &&
      match->length <= automaton.longest[static_cast<std::size_t>(link)]) {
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
  return automaton.firstEnd[static_cast<std::size_t>(match.state)] -
         match.length + 1;
}

int64_t LongestEndThatStartsPattern(const uint32_t* text,
                                    const uint32_t* pattern, int64_t count,
                                    std::vector<int32_t>* scratch) {
  if (count <= 0) {
    return 0;
  }
  // border[i]: the longest proper prefix of pattern[0, i] that is also
  // its suffix (the failure function of a prefix matcher).
  std::vector<int32_t>& border = *scratch;
  border.assign(static_cast<std::size_t>(count), 0);
  int32_t matched = 0;
  for (int64_t i = 1; i < count; ++i) {
    while (matched > 0 && pattern[i] != pattern[matched]) {
      matched = border[static_cast<std::size_t>(matched - 1)];
    }
    if (pattern[i] == pattern[matched]) {
      ++matched;
    }
    border[static_cast<std::size_t>(i)] = matched;
  }
  // The text is as long as the pattern prefix, so a full match can only
  // end at its last symbol.
  matched = 0;
  for (int64_t i = 0; i < count; ++i) {
    while (matched > 0 && text[i] != pattern[matched]) {
      matched = border[static_cast<std::size_t>(matched - 1)];
    }
    if (text[i] == pattern[matched]) {
      ++matched;
    }
  }
  return matched;
}

}  // namespace duotext
