#include "differencing/end_runs.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace duotext {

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

namespace {

std::size_t LeafOf(const EndRuns& runs, int64_t end) {
  return static_cast<std::size_t>(end - runs.base + runs.room - runs.shift);
}

// The end of y whose run leaf "leaf" holds now.
int64_t EndOf(const EndRuns& runs, std::size_t leaf) {
  return static_cast<int64_t>(leaf) + runs.base - runs.room + runs.shift;
}

// Sets a leaf and the nodes above it, up to the first that keeps its
// least: those above it keep theirs too.
void SetLeaf(EndRuns* runs, std::size_t leaf, int32_t start) {
  std::size_t node = runs->leaves + leaf;
  runs->tree[node] = start;
  for (node /= 2; node >= 1; node /= 2) {
    const int32_t least =
        std::min(runs->tree[2 * node], runs->tree[2 * node + 1]);
    if (runs->tree[node] == least) {
      break;
    }
    runs->tree[node] = least;
  }
}

// Makes each node of the tree the least of its two below.
void MakeTree(EndRuns* runs) {
  for (std::size_t node = runs->leaves - 1; node >= 1; --node) {
    runs->tree[node] = std::min(runs->tree[2 * node], runs->tree[2 * node + 1]);
  }
}

EndRuns::Symbol* SymbolOf(EndRuns* runs, uint32_t symbol) {
  if (symbol >= runs->symbols.size()) {
    runs->symbols.resize(
        std::max<std::size_t>(2 * runs->symbols.size(), symbol + 1),
        EndRuns::Symbol{0, 0, -1, -1, -1});
  }
  EndRuns::Symbol* record = &runs->symbols[symbol];
  if (record->stamp != runs->stamp) {
    *record = EndRuns::Symbol{runs->stamp, 0, -1, -1, -1};
  }
  return record;
}

const EndRuns::Symbol* FoundSymbol(const EndRuns& runs, uint32_t symbol) {
  return symbol < runs.symbols.size() &&
                 runs.symbols[symbol].stamp == runs.stamp
             ? &runs.symbols[symbol]
             : nullptr;
}

std::size_t HomeOfPair(uint32_t first, uint32_t second, std::size_t mask) {
  const uint64_t key = uint64_t{first} << 32 | second;
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// The pair "first, second" of y's neighbouring ends, or -1.
int32_t FindPair(const EndRuns& runs, uint32_t first, uint32_t second) {
  if (runs.pairSlots.empty()) {
    return -1;
  }
  const std::size_t mask = runs.pairSlots.size() - 1;
  for (std::size_t at = HomeOfPair(first, second, mask);;
       at = (at + 1) & mask) {
    const int32_t pair = runs.pairSlots[at];
    if (pair < 0) {
      return -1;
    }
    const EndRuns::Pair& record = runs.pairs[static_cast<std::size_t>(pair)];
    if (record.first == first && record.second == second) {
      return pair;
    }
  }
}

// Doubles the pairs' table and places every pair anew.
void GrowPairSlots(EndRuns* runs) {
  runs->pairSlots.assign(2 * runs->pairSlots.size(), -1);
  const std::size_t mask = runs->pairSlots.size() - 1;
  for (std::size_t pair = 0; pair < runs->pairs.size(); ++pair) {
    const EndRuns::Pair& record = runs->pairs[pair];
    std::size_t slot = HomeOfPair(record.first, record.second, mask);
    while (runs->pairSlots[slot] >= 0) {
      slot = (slot + 1) & mask;
    }
    runs->pairSlots[slot] = static_cast<int32_t>(pair);
  }
}

// Files y's end "end" (the next after those filed) under its symbol and,
// after the first, under the pair it ends.
void FileEnd(EndRuns* runs, const uint32_t* y, int64_t end) {
  const uint32_t symbol = y[end];
  EndRuns::Symbol* second = SymbolOf(runs, symbol);
  ++second->count;
  const int32_t at = static_cast<int32_t>(end - runs->base);
  runs->nextInPair.push_back(-1);
  if (end == runs->base) {
    return;
  }
  const uint32_t before = y[end - 1];
  // A line mostly follows the line it followed last: runs of one line,
  // periods.
  int32_t pair = second->recentAsSecond;
  std::size_t slot = 0;
  if (pair < 0 || runs->pairs[static_cast<std::size_t>(pair)].first != before) {
    const std::size_t mask = runs->pairSlots.size() - 1;
    slot = HomeOfPair(before, symbol, mask);
    while ((pair = runs->pairSlots[slot]) >= 0) {
      const EndRuns::Pair& record = runs->pairs[static_cast<std::size_t>(pair)];
      if (record.first == before && record.second == symbol) {
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
  if (pair < 0) {
    pair = static_cast<int32_t>(runs->pairs.size());
    if (2 * (runs->pairs.size() + 1) > runs->pairSlots.size()) {
      GrowPairSlots(runs);
      const std::size_t mask = runs->pairSlots.size() - 1;
      for (slot = HomeOfPair(before, symbol, mask); runs->pairSlots[slot] >= 0;
           slot = (slot + 1) & mask) {
      }
    }
    runs->pairSlots[slot] = pair;
    EndRuns::Symbol* first = SymbolOf(runs, before);
    // SymbolOf may have moved the records.
    second = &runs->symbols[symbol];
    runs->pairs.push_back(EndRuns::Pair{
        before, symbol, at, at, 0, first->firstAsFirst, second->firstAsSecond});
    first->firstAsFirst = pair;
    second->firstAsSecond = pair;
  } else {
    EndRuns::Pair& record = runs->pairs[static_cast<std::size_t>(pair)];
    runs->nextInPair[static_cast<std::size_t>(record.lastEnd)] = at;
    record.lastEnd = at;
  }
  ++runs->pairs[static_cast<std::size_t>(pair)].count;
  second->recentAsSecond = pair;
}

// Files y's ends not filed yet, first making the tables for the ends
// built and those that can be appended.
void FileEnds(EndRuns* runs, const uint32_t* y) {
  if (runs->filed < 0) {
    runs->nextInPair.clear();
    runs->pairs.clear();
    if (++runs->stamp == 0) {
      runs->symbols.clear();
      runs->stamp = 1;
    }
    // Doubled as pairs come, at a load of at most one half.
    const std::size_t slots = 64;
    runs->pairSlots.assign(slots, -1);
    runs->filed = 0;
  }
  for (; runs->filed < runs->count; ++runs->filed) {
    FileEnd(runs, y, runs->base + runs->filed);
  }
}

}  // namespace

void BuildEndRuns(const uint32_t* x, int64_t xCount, const uint32_t* y,
                  int64_t base, int64_t yCount, EndRuns* runs,
                  std::vector<int32_t>* scratch) {
  const int64_t count = yCount - base;
  const int64_t length = std::min(count, xCount);
  runs->base = base;
  runs->count = count;
  runs->shift = 0;
  // Room for a quarter more ends, shared by the ends appended at its right
  // and the symbols appended to x, which move the ends to its left: each
  // costs O(log n) for a run that changes, and the build that follows a
  // full tree O(n) once.
  runs->leaves = 1;
  while (runs->leaves < static_cast<std::size_t>(count + count / 4 + 16)) {
    runs->leaves *= 2;
  }
  runs->room = (static_cast<int64_t>(runs->leaves) - count) / 2;
  runs->trusted = runs->room + count;
  runs->tree.assign(2 * runs->leaves, INT32_MAX);
  runs->xLast = xCount > 0 ? x[xCount - 1] : kNoSymbol;
  // y's ends are filed by symbol and pair only once x's lines are to be
  // followed: a building that is never followed costs nothing more.
  runs->filed = -1;
  // Read backwards, x's end is a pattern P (P[i] = x[xCount - 1 - i]) and
  // y from its end a text T (T[j] = y[yCount - 1 - j]); the common prefix
  // of T from j with P is the run of y ending at yCount - 1 - j that
  // equals an end of x. All of them from the Z-array of P, in linear time.
  auto pattern = [&](int64_t i) { return x[xCount - 1 - i]; };
  auto text = [&](int64_t j) { return y[yCount - 1 - j]; };
  std::vector<int32_t>& z = *scratch;
  z.assign(static_cast<std::size_t>(std::max<int64_t>(length, 1)), 0);
  if (length > 0) {
    z[0] = static_cast<int32_t>(length);
  }
  for (int64_t i = 1, left = 0, right = 0; i < length; ++i) {
    int64_t k = i < right
                    ? std::min<int64_t>(z[static_cast<std::size_t>(i - left)],
                                        right - i)
                    : 0;
    while (i + k < length && pattern(i + k) == pattern(k)) {
      ++k;
    }
    if (i + k > right) {
      left = i;
      right = i + k;
    }
    z[static_cast<std::size_t>(i)] = static_cast<int32_t>(k);
  }
  for (int64_t j = 0, left = 0, right = 0; j < count; ++j) {
    int64_t k = j < right
                    ? std::min<int64_t>(z[static_cast<std::size_t>(j - left)],
                                        right - j)
                    : 0;
    if (j + k >= right) {
      while (j + k < count && k < length && text(j + k) == pattern(k)) {
        ++k;
      }
      left = j;
      right = j + k;
    }
    // The end yCount - 1 - j: its run's start, if the run is not empty.
    if (k > 0) {
      const int64_t end = yCount - 1 - j;
      const std::size_t leaf = LeafOf(*runs, end);
      runs->tree[runs->leaves + leaf] = static_cast<int32_t>(end - k + 1);
    }
  }
  MakeTree(runs);
}

void AppendEnd(EndRuns* runs, const uint32_t* y, int64_t start) {
  const int64_t end = runs->base + runs->count;
  if (runs->filed == runs->count) {
    FileEnd(runs, y, end);
    ++runs->filed;
  }
  ++runs->count;
  // A run is empty exactly where y's symbol is not x's last: so that
  // AppendLine can tell the runs that end from the symbols alone.
  if (y[end] == runs->xLast) {
    SetLeaf(runs, LeafOf(*runs, end),
            static_cast<int32_t>(std::min(start, end)));
  }
}

int64_t AppendLineCost(EndRuns* ends, const uint32_t* y, uint32_t previous,
                       uint32_t symbol) {
  FileEnds(ends, y);
  const EndRuns& runs = *ends;
  const EndRuns::Symbol* before = FoundSymbol(runs, previous);
  const EndRuns::Symbol* now = FoundSymbol(runs, symbol);
  const int32_t kept = FindPair(runs, previous, symbol);
  return (before != nullptr ? before->count : 0) +
         (now != nullptr ? now->count : 0) -
         2 * (kept >= 0 ? runs.pairs[static_cast<std::size_t>(kept)].count
                        : 0) +
         2;
}

void AppendLine(EndRuns* runs, const uint32_t* y, uint32_t symbol) {
  // Every diagonal moves one end on. The runs not empty were those ending
  // on y's symbol x's last one; such a run goes on where the next end of
  // y holds x's new symbol, and ends elsewhere (also past y's last end).
  // A run begins at each end holding the new symbol whose diagonal's run
  // was empty. So the runs that change are found by the pairs of y's
  // neighbouring ends, and the pair that keeps its runs is passed over.
  const uint32_t previous = runs->xLast;
  // Where many runs change, the leaves are written and the tree made
  // again above them, in time linear in its size, rather than a path of
  // it for each.
  const bool bulk = AppendLineCost(runs, y, previous, symbol) >
                    static_cast<int64_t>(runs->leaves / 16);
  auto write = [runs, bulk](int64_t end, int32_t start) {
    const std::size_t leaf = LeafOf(*runs, end);
    if (bulk) {
      runs->tree[runs->leaves + leaf] = start;
    } else {
      SetLeaf(runs, leaf, start);
    }
  };
  ++runs->shift;
  runs->xLast = symbol;
  if (runs->count == 0) {
    return;
  }
  const int64_t last = runs->base + runs->count - 1;
  // The ends of the pairs of one symbol, first or second, but the pair
  // whose other symbol is "kept".
  auto forEachEnd = [runs](int32_t pair, bool asFirst, uint32_t kept,
                           auto&& visit) {
    while (pair >= 0) {
      const EndRuns::Pair& record = runs->pairs[static_cast<std::size_t>(pair)];
      if ((asFirst ? record.second : record.first) != kept) {
        for (int32_t at = record.firstEnd; at >= 0;
             at = runs->nextInPair[static_cast<std::size_t>(at)]) {
          visit(runs->base + at);
        }
      }
      pair = asFirst ? record.nextWithFirst : record.nextWithSecond;
    }
  };
  if (const EndRuns::Symbol* before = FoundSymbol(*runs, previous)) {
    forEachEnd(before->firstAsFirst, true, symbol,
               [&write](int64_t end) { write(end, INT32_MAX); });
    if (y[last] == previous) {
      write(last + 1, INT32_MAX);
    }
  }
  if (y[runs->base] == symbol) {
    write(runs->base, static_cast<int32_t>(runs->base));
  }
  if (const EndRuns::Symbol* now = FoundSymbol(*runs, symbol)) {
    forEachEnd(now->firstAsSecond, false, previous, [&write](int64_t end) {
      write(end, static_cast<int32_t>(end));
    });
  }
  if (bulk) {
    MakeTree(runs);
  }
}

namespace {

// The last leaf from "low" to "high" under "node" (leaves nodeLow to
// nodeHigh) whose start is at most "start", or -1.
int64_t LastLeafAtMost(const EndRuns& runs, std::size_t node, int64_t nodeLow,
                       int64_t nodeHigh, int64_t low, int64_t high,
                       int32_t start) {
  if (nodeHigh < low || nodeLow > high || runs.tree[node] > start) {
    return -1;
  }
  if (nodeLow == nodeHigh) {
    return nodeLow;
  }
  const int64_t middle = nodeLow + (nodeHigh - nodeLow) / 2;
  int64_t found = LastLeafAtMost(runs, 2 * node + 1, middle + 1, nodeHigh, low,
                                 high, start);
  return found >= 0 ? found
                    : LastLeafAtMost(runs, 2 * node, nodeLow, middle, low, high,
                                     start);
}

}  // namespace

int64_t LongestEndAt(const EndRuns& runs, int64_t start, int64_t shortest,
                     int64_t longest) {
  if (shortest > longest) {
    return 0;
  }
  // The run ending at start + L - 1 must begin at start or before.
  const int64_t low = static_cast<int64_t>(LeafOf(runs, start + shortest - 1));
  const int64_t high = static_cast<int64_t>(LeafOf(runs, start + longest - 1));
  const int64_t leaf =
      LastLeafAtMost(runs, 1, 0, static_cast<int64_t>(runs.leaves) - 1, low,
                     high, static_cast<int32_t>(start));
  return leaf < 0 ? 0 : EndOf(runs, static_cast<std::size_t>(leaf)) - start + 1;
}

namespace {

// A keyed hash of a stretch's symbols, mixed symbol by symbol rather than
// taken as a polynomial, so that no sequence of symbols makes stretches
// collide without the key; in four lanes, which the processor mixes side
// by side.
uint32_t TagOfGram(const uint32_t* stretch, uint64_t key) {
  static_assert(kEndGram % 4 == 0);
  uint64_t lanes[4] = {key, key + 1, key + 2, key + 3};
  for (int64_t i = 0; i < kEndGram; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t& hash = lanes[lane];
      hash = (hash ^ stretch[i + lane]) * key;
      hash ^= hash >> 29;
    }
  }
  uint64_t hash = lanes[0];
  for (int lane = 1; lane < 4; ++lane) {
    hash = (hash ^ lanes[lane]) * key;
    hash ^= hash >> 29;
  }
  return static_cast<uint32_t>(hash >> 32);
}

std::size_t HomeOfGram(uint32_t tag, std::size_t mask) {
  return static_cast<std::size_t>((uint64_t{tag} * 0x9E3779B97F4A7C15ull) >>
                                  32) &
         mask;
}

// Places a slot's name in the first free slot from its tag's home.
void PlaceGram(GramNames* names, uint64_t slot) {
  std::size_t at = HomeOfGram(static_cast<uint32_t>(slot >> 32), names->mask);
  while (names->slots[at] != 0) {
    at = (at + 1) & names->mask;
  }
  names->slots[at] = slot;
}

}  // namespace

void ClearGramNames(GramNames* names, int64_t expected, uint64_t key) {
  std::size_t size = 64;
  while (size < 2 * static_cast<std::size_t>(std::max<int64_t>(expected, 0))) {
    size *= 2;
  }
  names->slots.assign(size, 0);
  names->mask = size - 1;
  names->first.clear();
  names->key = key | 1;
}

uint32_t NameOfGram(GramNames* names, const uint32_t* const sequences[2],
                    int which, int64_t end) {
  const uint32_t* stretch = sequences[which] + end - (kEndGram - 1);
  const uint32_t tag = TagOfGram(stretch, names->key);
  for (std::size_t at = HomeOfGram(tag, names->mask);;
       at = (at + 1) & names->mask) {
    const uint64_t slot = names->slots[at];
    if (slot == 0) {
      break;
    }
    if (static_cast<uint32_t>(slot >> 32) != tag) {
      continue;
    }
    const uint32_t name = static_cast<uint32_t>(slot) - 1;
    const uint64_t first = names->first[name];
    const uint32_t* other = sequences[first >> 63] +
                            static_cast<int64_t>(first & ~(uint64_t{1} << 63)) -
                            (kEndGram - 1);
    if (std::equal(stretch, stretch + kEndGram, other)) {
      return name;
    }
  }
  const uint32_t name = static_cast<uint32_t>(names->first.size());
  names->first.push_back(uint64_t{static_cast<uint64_t>(which) & 1} << 63 |
                         static_cast<uint64_t>(end));
  if (2 * names->first.size() > names->slots.size()) {
    LargeArray<uint64_t> old;
    old.swap(names->slots);
    names->slots.assign(2 * old.size(), 0);
    names->mask = names->slots.size() - 1;
    for (const uint64_t slot : old) {
      if (slot != 0) {
        PlaceGram(names, slot);
      }
    }
  }
  PlaceGram(names, uint64_t{tag} << 32 | (name + 1));
  return name;
}

}  // namespace duotext
