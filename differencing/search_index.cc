#include "differencing/search_index.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "differencing/end_runs.h"
#include "differencing/line_automaton.h"
#include "differencing/line_hash.h"
#include "differencing/match_search.h"
#include "differencing/run_state.h"
#include "platform/large_memory.h"

namespace duotext {
namespace {

// The positions of one file that a running search holds, from the head
// it had when the search began: their records and the hashes of all their
// prefixes, so that any stretch of lines has a hash in constant time.
// Nothing is released while a search runs, so the records stay put.
// Position firstLine + i is the record marks[i / kMarkStep] leads to in
// i % kMarkStep steps; prefix[i] is the hash of the first i lines. Equal
// stretches of lines always have equal hashes; unequal ones rarely do, and a
// hash is never taken for equality (see docs/indexed-search.md).
//
// chains[k] chains the positions by the hash of the 2^k lines from them
// on, in file order, for the positions whose 2^k lines are all buffered
// and that a scan has reached. Built only for the window lengths scans
// ask for, and for those longer than one line only once the scans have
// walked as many positions one by one for it as the search holds.
//
// What the index costs a held line, besides its record (24 bytes, and its
// text in the file's ring): the prefix hash 4 bytes and the marks half a
// byte, always; on the chains 4 bytes for each window length chained and 8
// bytes for each chain slot at a load of up to three quarters (one slot
// for each distinct window); on the exact index its identity 4 bytes,
// the longest run of each identity in each file 2 bytes for each
// distinct line, and for checks of up to kMostTableWindow pairs the
// tables of windows, 16 bytes for each distinct window of a length asked
// and entered (at most one for every four held lines and 4096 more: a
// few bytes a line at most, and next to nothing for a holding of repeated
// lines or where the windows asked are met near the head); past that, or
// once they hold too much, the automaton's states, 16 bytes each and at most
// two a line (one a line for files of few repeated lines), 4 bytes more
// for each state that is a copy (at most one a line), the transitions
// from its start, 4 bytes for each identity, its further transitions, 16
// bytes each at a load of up to three quarters, or at most 16 each in
// the array of a state that has many (at most three a line, most states
// holding their first one themselves, none for a line held once until it
// comes again or is looked up), the identity table's slot, 8 bytes
// for each distinct line at a load of up to one half (none for texts of
// no byte or one, which a table of 257 entries numbers), and the end runs,
// 10 to 20 bytes for each of the other file's lines from its cursor, and
// once they follow this file's new lines 4 more, 36 to 44 for each
// distinct pair of neighbouring lines among them and 20 for each identity
// (at most twice that while its table grows); once they are kept over
// stretches of lines (only where following the lines themselves changes
// many runs line after line), 4 bytes more for each held line of either
// file up to the last one named, and 24 for each distinct stretch named
// (its slot at a load of up to one half, and its first place), the
// pairs and identities above counted by stretch. So about 9 bytes a line on
// the chains, and from about 35 to about 90 on the exact index, which the
// pairs that defeat the chains need.
struct WindowChains {
  // A chain by its last position. "key" holds the high 24 bits of the
  // window hash its positions share (TagOf; windows whose tags agree share
  // one chain) above the chain's length, held at 255 once it gets there:
  // the length only steers which chain a scan walks.
  struct Slot {
    uint32_t key;
    int32_t last;  // -1 for a free slot
  };
  LargeArray<Slot> slots;
  std::size_t usedSlots = 0;
  // One for every position chained so far: the following position of its
  // chain, and for a chain's last position its first, so that a chain is
  // a ring and costs four bytes a position.
  LargeArray<int32_t> next;
  // The positions scans have walked one by one for windows of this length
  // before any was chained (see WalkInsteadOfChains).
  int64_t walked = 0;
};

constexpr int kChainLengths = 17;  // windows of 1 to 65536 lines

// On the exact index, for checks of at most kMostTableWindow pairs: the
// first position of each distinct window of "length" held lines, found by
// a hash of the window's identities and confirmed on the identities, so
// that no hash decides anything. A slot keeps the high half of the hash
// and the position; a table costs 16 bytes a distinct window (8-byte
// slots at a load of up to one half), and nothing for a window met
// again: a holding of repeated lines, which has few distinct windows,
// costs almost nothing, where the automaton costs one or two states a
// line.
struct WindowTable {
  struct Slot {
    uint32_t tag;
    int32_t first;  // -1 for a free slot
  };
  int64_t length = 0;
  LargeArray<Slot> slots;
  std::size_t used = 0;
  // The positions entered so far, from the first held one on, and the
  // hash of the window at the last of them that was hashed (-1: none):
  // a window passed as equal to an earlier twin's successor is not.
  int64_t entered = 0;
  int64_t hashedAt = -1;
  uint64_t lastHash = 0;
  // An earlier position whose window equals the last one entered, or -1.
  int64_t lastSame = -1;
  // The other file's window last looked up, by its offset among that
  // file's held lines (-1: none), and its hash: the next scan's window
  // mostly starts one line on.
  int64_t asked = -1;
  uint64_t askedHash = 0;
  // The identity of the last window found that holds one identity only
  // (kNoId: none), and its first position: a window once entered keeps
  // its first position, and a run of y's repeated lines asks for that
  // window scan after scan.
  uint32_t runId = kNoId;
  int64_t runFirst = -1;
  // kTableBase to the power length - 1.
  uint64_t topPower = 1;
};

// The longest check whose windows go into tables rather than automata.
constexpr int64_t kMostTableWindow = 64;

// A search mostly looks at hashes, and needs the record of a position
// only to check a match there, which walks as many records as the
// criterion asks: marking every 16th record costs half a byte a line.
constexpr int64_t kMarkStep = 16;

// An index of tables of windows by their length that holds none.
constexpr std::array<int8_t, kMostTableWindow + 1> MakeTableIndex() {
  std::array<int8_t, kMostTableWindow + 1> index{};
  index.fill(-1);
  return index;
}

struct SearchLines {
  int64_t firstLine = 0;
  LargeArray<LineNode*> marks;
  LineNode* lastHeld = nullptr;
  // The record HeldNode found last and its offset (-1: none).
  mutable LineNode* found = nullptr;
  mutable int64_t foundAt = -1;
  LargeArray<uint32_t> prefix{0};
  WindowChains chains[kChainLengths];
  // Kept only while the search uses the exact index: the identity of
  // every held line, the automaton of the held lines, and the longest
  // prefix that occurs among them of the other file's held lines from
  // patternOffset on.
  LargeArray<uint32_t> ids;
  // The tables of windows, one for each window length asked, while the
  // exact index uses them (searchCost.tables), and the distinct windows
  // they hold in all.
  std::vector<WindowTable> tables;
  // The index in "tables" of the table of each window length, or -1.
  std::array<int8_t, kMostTableWindow + 1> tableOf = MakeTableIndex();
  int64_t tabled = 0;
  // The positions entered into them in all.
  int64_t tableSteps = 0;
  // The identity of the last held line and the run of equal identities
  // that ends there, for SearchState::longestRuns.
  uint32_t runId = kNoId;
  int64_t runLength = 0;
  // On the tables, for WindowHeldNowhere: the offset of the other file's
  // next held line to look at (the lines before it hold no run that
  // these held lines lack), and the run of equal identities ending at the
  // line before it, counted from no earlier than the window's start.
  int64_t nowhereAt = 0;
  int64_t nowhereRun = 0;
  // On the exact index, for LeadingRun: the other file's held lines from
  // leadFrom up to leadTo share one identity.
  int64_t leadFrom = 0;
  int64_t leadTo = 0;
  LineAutomaton automaton;
  PrefixMatch match;
  int64_t patternOffset = -1;
  // Beside the automaton, the other file's lines from notHeldFrom to
  // notHeldAt - 1, which all have an identity these lines hold (one whose
  // longest run among them is not empty, HoldsId): a window that holds a
  // line these lines never held occurs nowhere among them, and is
  // answered without the automaton.
  int64_t notHeldFrom = 0;
  int64_t notHeldAt = 0;
  // On the exact index, the runs of the other file's held lines from its
  // cursor on that equal an end of these held lines, as they were when
  // these held endsHeld lines and the other file endsOther (-1: none).
  // They are kept over the lines themselves (their identities), or once
  // following those has cost more than trying lengths, for the rest of
  // the search, over the stretches of kEndGram lines (endGram), named by
  // gramNames for each stretch's last line: ownGrams for these held lines
  // (those near their end), otherGrams for the other file's from its
  // cursor on; ends.base is that cursor's stretch's last line.
  EndRuns ends;
  int64_t endGram = 1;
  bool stretchesWanted = false;
  GramNames gramNames;
  LargeArray<uint32_t> ownGrams;
  LargeArray<uint32_t> otherGrams;
  // The lines of each whose stretches are named, from the first to the
  // one past the last (both -1 before any is: the names are kept for the
  // search, so that each stretch is named once).
  int64_t ownFrom = -1;
  int64_t ownTo = -1;
  int64_t otherFrom = -1;
  int64_t otherTo = -1;
  int64_t endsHeld = -1;
  int64_t endsOther = -1;
  // The lengths tried one by one near the tail since the end runs were
  // last built, and the lines these held at the last pass near the tail.
  int64_t triedSinceBuild = 0;
  int64_t heldAtLastPass = -1;
  // The held lines whose identities' ends in the runs are summed in
  // growthCost, from endsHeld on.
  int64_t growthCounted = 0;
  int64_t growthCost = 0;
  // Whether the runs followed x's lines since they were built; the
  // buildings still to come that are not followed, and how many the last
  // building without following put off.
  bool followed = false;
  int64_t unfollowedBuilds = 0;
  int64_t followBackoff = 0;
};

// Window hashes are taken modulo 2^32: four bytes a held line. A hash only
// ever picks the positions to check, so a collision costs one check.
constexpr uint32_t kWindowBase = 0x9E3779B1u;

// What the running search has spent on positions where a check could
// have no effect, and whether it has turned to the exact index (see
// docs/indexed-search.md).
struct SearchCost {
  bool exact = false;
  // On the exact index: windows are found in tables, not automata.
  bool tables = false;
  int64_t waste = 0;
  int64_t scans = 0;
  // The waste at which the chains stop growing, for the walk that called
  // for them to turn to the exact index at once.
  int64_t limit = 0;
};

// The chains may spend this much on positions without effect, for each
// line the search holds and each scan, before the search turns to the
// exact index; the slack spares small searches the automaton. Measured
// on the benchmark's pairs at 160k lines, files of real text waste under
// one a unit, random lines of 16 values 3 (and are faster on the chains),
// random bits 22 (as fast either way); the pairs that defeat the chains
// waste hundreds a unit, and more the longer they are.
constexpr int64_t kWastePerUnit = 16;
constexpr int64_t kWasteSlack = 256;

// What the searches of this thread's comparison keep: each thread has its
// own, in two records. The functions that use them bind their fields once
// a call.

// The masks and the counts: constant-initialised, so that they are
// reached at a fixed offset from the thread pointer.
struct SearchCounts {
  // A mask applied to every window hash, set from tuning.weakWindowHashes
  // when a search starts: a narrow one makes unequal windows collide
  // often.
  uint32_t windowHashMask = ~uint32_t{0};
  // A mask applied to every line hash, set from tuning.weakLineHashes
  // when a search starts.
  uint32_t lineHashMask = ~uint32_t{0};
  // The base of the windows' polynomial hash over identities, odd, drawn
  // from the line hashes' key when a search starts: inputs built without
  // the key cannot aim windows at one slot.
  uint64_t tableBase = 0x9E3779B97F4A7C15ull;
  SearchCost searchCost;
  SearchFigures figures;
};
constinit thread_local SearchCounts searchCounts;

// The lines held and the tables built on them.
struct SearchState {
  // kWindowBase to the power i, for the window lengths met so far: empty
  // until the first is needed, so that starting the program takes no
  // memory.
  std::vector<uint32_t> windowPowers;
  // The identities of the lines both files hold, while the exact index is
  // in use.
  LineIds lineIds;
  std::vector<int32_t> borderRoom;
  // While the exact index is in use, for identity i: at 2i + f the
  // longest run of lines of identity i that file f (0 for a, 1 for b)
  // holds, held at 255 once it gets there.
  LargeArray<uint8_t> longestRuns;
  // What the search holds of file a and of file b.
  SearchLines held[2];
};
// This thread's, built on its first use.
thread_local SearchState threadSearch;
// The same, reached without the test for a first use that threadSearch
// costs on every access: the entries of a search set it (ThreadSearch)
// before anything else reads it.
constinit thread_local SearchState* searchState = nullptr;

// Points searchState at this thread's search state; returns it.
SearchState& ThreadSearch() {
  if (searchState == nullptr) [[unlikely]] {
    searchState = &threadSearch;
  }
  return *searchState;
}

// What the search holds of "file".
inline SearchLines* LinesOf(const FileState* file) {
  auto& held = searchState->held;
  return &held[file->letter == 'a' ? 0 : 1];
}

// Where the longest runs of "lines" are kept in SearchState::longestRuns.
inline std::size_t RunsOf(const SearchLines* lines) {
  return lines == &searchState->held[0] ? 0 : 1;
}

// The hash of the compared form of "node", as the tests may narrow it.
uint32_t HashOfLine(const LineNode* node) {
  return FormHash(node) & searchCounts.lineHashMask;
}

// The value of a line of hash "hash" in the window hashes. The high half
// of the product depends on every bit of hash and length.
uint32_t LineValue(const LineNode* node, uint32_t hash) {
  return static_cast<uint32_t>(((uint64_t{hash} << 8 | FormLength(node)) *
                                0xD6E8FEB86659FD93ull) >>
                               32) |
         1;
}

[[gnu::noinline]] void GrowWindowPowers(int64_t length) {
  auto& windowPowers = searchState->windowPowers;
  if (windowPowers.empty()) {
    windowPowers.push_back(1);
  }
  while (static_cast<int64_t>(windowPowers.size()) <= length) {
    windowPowers.push_back(windowPowers.back() * kWindowBase);
  }
}

inline uint32_t WindowPower(int64_t length) {
  auto& windowPowers = searchState->windowPowers;
  if (static_cast<int64_t>(windowPowers.size()) <= length) {
    GrowWindowPowers(length);
  }
  return windowPowers[static_cast<std::size_t>(length)];
}

// The hash of the "length" lines from position firstLine + "offset" on.
// REQUIRES: all of them held.
inline uint32_t WindowHash(const SearchLines& lines, int64_t offset,
                           int64_t length) {
  auto& windowHashMask = searchCounts.windowHashMask;
  std::size_t at = static_cast<std::size_t>(offset);
  std::size_t end = static_cast<std::size_t>(offset + length);
  return (lines.prefix[end] - lines.prefix[at] * WindowPower(length)) &
         windowHashMask;
}

// The number of positions held.
int64_t HeldCount(const SearchLines& lines) {
  return static_cast<int64_t>(lines.prefix.size()) - 1;
}

// The record of position firstLine + "offset", walked to from its mark
// or from the record found last, whichever lies nearer before it: the
// checks of a scan mostly start at or just after the last one's.
// REQUIRES: it is held.
LineNode* HeldNode(const SearchLines& lines, int64_t offset) {
  LineNode* node;
  int64_t steps = offset % kMarkStep;
  if (lines.foundAt >= 0 && lines.foundAt <= offset &&
      offset - lines.foundAt <= steps) {
    node = lines.found;
    steps = offset - lines.foundAt;
  } else {
    node = lines.marks[static_cast<std::size_t>(offset / kMarkStep)];
  }
  for (; steps != 0; --steps) {
    node = node->next;
  }
  lines.foundAt = offset;
  lines.found = node;
  return node;
}

// Whether one of "lines" has identity "id": its longest run of that
// identity is not empty.
bool HoldsId(const SearchLines& lines, uint32_t id) {
  const auto& longestRuns = searchState->longestRuns;
  const std::size_t at = 2 * std::size_t{id} + RunsOf(&lines);
  return at < longestRuns.size() && longestRuns[at] != 0;
}

// Gives the held line "node", of hash "hash", its identity and appends
// it to the automaton; "runs" is RunsOf(lines), found once for many lines.
[[gnu::always_inline]] inline void IndexExactly(SearchLines* lines,
                                                const LineNode* node,
                                                uint32_t hash,
                                                std::size_t runs) {
  auto& lineIds = searchState->lineIds;
  auto& searchCost = searchCounts.searchCost;
  auto& longestRuns = searchState->longestRuns;
  uint32_t id = IdOfLine(&lineIds, node, hash);
  lines->ids.push_back(id);
  lines->runLength = id == lines->runId ? lines->runLength + 1 : 1;
  lines->runId = id;
  const std::size_t at = 2 * std::size_t{id} + runs;
  if (at >= longestRuns.size()) {
    longestRuns.resize(at + 2 - at % 2, 0);
  }
  if (longestRuns[at] < std::min<int64_t>(lines->runLength, 255)) {
    longestRuns[at] = static_cast<uint8_t>(lines->runLength);
  }
  if (!searchCost.tables) {
    AppendSymbol(&lines->automaton, id);
  }
}

// Takes in the lines "file" has buffered beyond those held.
[[gnu::noinline]] void HoldLinesAfter(SearchLines* lines,
                                      const FileState* file) {
  auto& searchCost = searchCounts.searchCost;
  LineNode* node;
  if (lines->lastHeld == nullptr) {
    node = file->head;
    lines->firstLine = file->headLine;
  } else {
    node = lines->lastHeld->next;
  }
  const std::size_t runs = RunsOf(lines);
  for (; node != nullptr; node = node->next) {
    if (HeldCount(*lines) % kMarkStep == 0) {
      lines->marks.push_back(node);
    }
    const uint32_t hash = HashOfLine(node);
    lines->prefix.push_back(lines->prefix.back() * kWindowBase +
                            LineValue(node, hash));
    lines->lastHeld = node;
    if (searchCost.exact) {
      IndexExactly(lines, node, hash, runs);
    }
  }
}

// Takes in the lines "file" has buffered beyond those held; most calls
// find none.
inline void HoldNewLines(SearchLines* lines, const FileState* file) {
  if (lines->lastHeld == nullptr || lines->lastHeld != file->tail) {
    HoldLinesAfter(lines, file);
  }
}

void ClearChains(WindowChains* chains) {
  // A table much larger than this search needed is given back, so that a
  // long run of small searches stays cheap and the memory returns.
  if (chains->slots.size() > 8 * (chains->usedSlots + 64)) {
    chains->slots = LargeArray<WindowChains::Slot>();
    chains->next = LargeArray<int32_t>();
  } else {
    std::fill(chains->slots.begin(), chains->slots.end(),
              WindowChains::Slot{0, -1});
    chains->next.clear();
  }
  chains->usedSlots = 0;
  chains->walked = 0;
}

void ClearSearchLines(SearchLines* lines) {
  lines->marks.clear();
  lines->lastHeld = nullptr;
  lines->foundAt = -1;
  lines->prefix.resize(1);
  for (WindowChains& chains : lines->chains) {
    ClearChains(&chains);
  }
  lines->ids.clear();
  lines->tables.clear();
  lines->tableOf = MakeTableIndex();
  lines->tabled = 0;
  lines->tableSteps = 0;
  lines->runId = kNoId;
  lines->runLength = 0;
  lines->nowhereAt = 0;
  lines->nowhereRun = 0;
  lines->leadFrom = 0;
  lines->leadTo = 0;
  if (lines->prefix.capacity() > (std::size_t{1} << 20)) {
    lines->marks = LargeArray<LineNode*>();
    lines->prefix = LargeArray<uint32_t>{0};
  }
  if (lines->ids.capacity() > (std::size_t{1} << 20)) {
    lines->ids = LargeArray<uint32_t>();
  }
  ClearAutomaton(&lines->automaton);
  lines->notHeldFrom = 0;
  lines->notHeldAt = 0;
  lines->match = PrefixMatch{};
  lines->patternOffset = -1;
  lines->endsHeld = -1;
  lines->endGram = 1;
  lines->stretchesWanted = false;
  lines->ownFrom = lines->ownTo = lines->otherFrom = lines->otherTo = -1;
  lines->triedSinceBuild = 0;
  lines->heldAtLastPass = -1;
  if (lines->ends.tree.capacity() > (std::size_t{1} << 20)) {
    lines->ends = EndRuns();
    lines->gramNames = GramNames();
    lines->ownGrams = LargeArray<uint32_t>();
    lines->otherGrams = LargeArray<uint32_t>();
  }
}

// The part of a window hash a slot keeps.
uint32_t TagOf(uint32_t hash) { return hash >> 8; }

// Where the search for "tag" starts among the slots.
uint32_t HomeSlot(const WindowChains& chains, uint32_t tag) {
  uint32_t mask = static_cast<uint32_t>(chains.slots.size() - 1);
  return static_cast<uint32_t>((uint64_t{tag} * 0x9E3779B97F4A7C15ull) >> 32) &
         mask;
}

// Asks the processor to fetch the slot of "tag" while other work goes on:
// on a large search the slots lie far beyond the cache. Inlined always:
// out of line the compiler takes it for a call without effect.
[[gnu::always_inline]] inline void PrefetchSlot(const WindowChains& chains,
                                                uint32_t tag) {
  if (!chains.slots.empty()) {
    uint32_t home = HomeSlot(chains, tag);
    __builtin_prefetch(&chains.slots[home]);
  }
}

// The probes of a chain slot that cost nothing against the budget: at a
// load of at most three quarters, keyed tags almost never need more.
constexpr uint32_t kFreeChainProbes = 32;

// The slot of "tag", or the free slot where it goes. Probes past the
// first kFreeChainProbes count as waste: tags that crowd one part of the
// table, which nobody can aim at without the line hashes' key, turn the
// search to the exact index as walks in vain do.
int32_t SlotOf(const WindowChains& chains, uint32_t tag) {
  auto& searchCost = searchCounts.searchCost;
  uint32_t mask = static_cast<uint32_t>(chains.slots.size() - 1);
  uint32_t at = HomeSlot(chains, tag);
  uint32_t probes = 0;
  while (chains.slots[at].last >= 0 && chains.slots[at].key >> 8 != tag) {
    at = (at + 1) & mask;
    ++probes;
  }
  if (probes > kFreeChainProbes) {
    searchCost.waste += probes - kFreeChainProbes;
  }
  return static_cast<int32_t>(at);
}

void GrowChainSlots(WindowChains* chains) {
  LargeArray<WindowChains::Slot> old;
  old.swap(chains->slots);
  chains->slots.assign(old.empty() ? 64 : 2 * old.size(),
                       WindowChains::Slot{0, -1});
  for (const WindowChains::Slot& slot : old) {
    if (slot.last >= 0) {
      chains->slots[static_cast<std::size_t>(SlotOf(*chains, slot.key >> 8))] =
          slot;
    }
  }
}

// How far ahead of the position it chains ExtendChains fetches a slot.
constexpr int64_t kChainAhead = 8;

// Chains the positions of "lines" up to "lastLine" by their windows of
// 2^k lines, as far as those windows are held.
void ExtendChains(SearchLines* lines, int k, int64_t lastLine) {
  auto& searchCost = searchCounts.searchCost;
  WindowChains& chains = lines->chains[k];
  int64_t length = int64_t{1} << k;
  int64_t end =
      std::min(lastLine - lines->firstLine + 1, HeldCount(*lines) - length + 1);
  for (int64_t at = static_cast<int64_t>(chains.next.size()); at < end; ++at) {
    if (searchCost.waste > searchCost.limit) {
      return;
    }
    if (4 * (chains.usedSlots + 1) > 3 * chains.slots.size()) {
      GrowChainSlots(&chains);
    }
    // A table that takes many positions at once (a length asked again
    // after the file has grown) would wait on each slot in turn: the slot
    // of a position some way on is fetched while this one is chained.
    if (at + kChainAhead < end) {
      PrefetchSlot(chains, TagOf(WindowHash(*lines, at + kChainAhead, length)));
    }
    uint32_t tag = TagOf(WindowHash(*lines, at, length));
    int32_t entry = static_cast<int32_t>(at);
    std::size_t index = static_cast<std::size_t>(SlotOf(chains, tag));
    WindowChains::Slot& slot = chains.slots[index];
    if (slot.last < 0) {
      chains.next.push_back(entry);
      slot.key = tag << 8;
      ++chains.usedSlots;
    } else {
      std::size_t last = static_cast<std::size_t>(slot.last);
      chains.next.push_back(chains.next[last]);
      chains.next[last] = entry;
    }
    slot.last = entry;
    if ((slot.key & 255) != 255) {
      ++slot.key;
    }
  }
}

int32_t ChainLength(const WindowChains& chains, int32_t slot) {
  return static_cast<int32_t>(chains.slots[static_cast<std::size_t>(slot)].key &
                              255);
}

// The first position of the chain in "slot". A chain of one position is
// its own first: on files of distinct lines most chains are, and their
// ring in "next" is not read at all.
int32_t FirstInChain(const WindowChains& chains, int32_t slot) {
  const WindowChains::Slot& held = chains.slots[static_cast<std::size_t>(slot)];
  if ((held.key & 255) == 1) {
    return held.last;
  }
  return chains.next[static_cast<std::size_t>(held.last)];
}

// The position after "entry" in the chain in "slot", or -1 after its last.
int32_t NextInChain(const WindowChains& chains, int32_t slot, int32_t entry) {
  return entry == chains.slots[static_cast<std::size_t>(slot)].last
             ? -1
             : chains.next[static_cast<std::size_t>(entry)];
}

// Above this many positions in the shorter chain of single lines, a scan
// walks the chains of longer windows instead.
constexpr int32_t kFewCandidates = 16;

// The chain a scan walks for a window of t0 lines: of windows of 2^k
// lines, the one of the window's first or of its last 2^k lines,
// whichever is shorter; "shift" is how far its positions lie past the
// window's start. "slot" is -1 when either chain is empty: then no
// position of x holds the window.
struct WindowChoice {
  int k;
  int32_t slot;
  int64_t shift;
  int32_t count;
};

// The chain being walked in a scan: its window length, its first
// position (a chain is known by it: growing the table moves chains to
// other slots), its shift and the entry last seen.
struct ChainWalk {
  int k = -1;
  int32_t first = -1;
  int64_t shift = 0;
  int32_t lastSeen = -1;
};

// REQUIRES: 2^k <= t0, the t0 lines from ys's yOffset held, and x's
// windows of t0 lines held for the positions up to farEnd.
WindowChoice ChooseChain(SearchLines* xs, const SearchLines& ys,
                         int64_t yOffset, int64_t t0, int k, int64_t farEnd,
                         const ChainWalk& walk) {
  int64_t length = int64_t{1} << k;
  int64_t shift = t0 - length;
  uint32_t headTag = TagOf(WindowHash(ys, yOffset, length));
  uint32_t endTag = TagOf(WindowHash(ys, yOffset + shift, length));
  // The slots looked up here are fetched while x's new positions are
  // chained, and so is the slot y's window goes to when y's positions are
  // chained in the next scan.
  PrefetchSlot(xs->chains[k], headTag);
  PrefetchSlot(ys.chains[k], headTag);
  // y's lines read ahead (as a check reads them) give the window of a
  // later scan's cursor one line on: its slot is fetched now, long before
  // that scan looks it up.
  if (yOffset + 1 + length <= HeldCount(ys)) {
    PrefetchSlot(xs->chains[k], TagOf(WindowHash(ys, yOffset + 1, length)));
  }
  ExtendChains(xs, k, farEnd + shift);
  const WindowChains& chains = xs->chains[k];
  WindowChoice choice{k, -1, 0, 0};
  if (chains.slots.empty()) {
    return choice;
  }
  int32_t headSlot = SlotOf(chains, headTag);
  const int32_t headLast =
      chains.slots[static_cast<std::size_t>(headSlot)].last;
  if (headLast < 0) {
    return choice;
  }
  int32_t headCount = ChainLength(chains, headSlot);
  // A head chain of one position that this scan's walk has passed already
  // holds no further position, and no other chain is shorter: the window
  // occurs nowhere after it, and the end chain need not be looked up.
  if (headCount == 1 && walk.k == k && walk.shift == 0 &&
      walk.first == headLast && walk.lastSeen == headLast) {
    return choice;
  }
  // A window of 2^k lines is its own first and last 2^k lines.
  int32_t endSlot = shift == 0 ? headSlot : SlotOf(chains, endTag);
  if (chains.slots[static_cast<std::size_t>(endSlot)].last < 0) {
    return choice;
  }
  int32_t endCount = ChainLength(chains, endSlot);
  if (endCount < headCount) {
    return WindowChoice{k, endSlot, shift, endCount};
  }
  return WindowChoice{k, headSlot, 0, headCount};
}

// CheckMatch at the cursors of "x" and "y" when its first "equal" pairs
// are known to be equal held lines: the check would pass them reading no
// line and changing no flag, so it goes on from the last of them. Only
// the pairs after them cost time, and each of those reads a line or ends
// the check.
// REQUIRES: 1 <= "equal" <= the check's pair count, the lines held.
// x's cursor is left on the check's first line only when it succeeds:
// otherwise the scan moves it on, and its record need not be found.
void CheckPastEqualPairs(FileState* x, FileState* y, const SearchLines& xs,
                         const SearchLines& ys, int64_t equal) {
  const SavedCursors saved = SaveCursors(x, y);
  x->cursorLine += equal - 1;
  // The last equal pair is often a file's tail: its record is at hand.
  x->cursor = x->cursorLine == x->tailLine
                  ? x->tail
                  : HeldNode(xs, x->cursorLine - xs.firstLine);
  y->cursorLine += equal - 1;
  y->cursor = y->cursorLine == y->tailLine
                  ? y->tail
                  : HeldNode(ys, y->cursorLine - ys.firstLine);
  runState.linesEqual = true;
  CheckFurtherPairs(x, y, static_cast<uint16_t>(PairsOfCheck() - equal));
  RestoreCursors(x, y, saved);
  if (runState.linesEqual) {
    x->cursor = HeldNode(xs, x->cursorLine - xs.firstLine);
  }
}

// WindowByChains ran over the search's budget.
constexpr int64_t kTurnExact = -2;

// The waste the chains may spend before the search turns to the exact
// index; a negative budget turns it at the first pass of a scan.
int64_t WasteBudget(const SearchLines& xs, const SearchLines& ys) {
  auto& searchCost = searchCounts.searchCost;
  switch (tuning.exactIndex) {
    case ExactIndexUse::kAtFirstScan:
      return -1;
    case ExactIndexUse::kAtFirstWaste:
      return 0;
    case ExactIndexUse::kWhenChainsWaste:
      break;
  }
  return kWastePerUnit * (HeldCount(xs) + HeldCount(ys) + searchCost.scans) +
         kWasteSlack;
}

// The first position of the window region whose window hash is y's, -1
// when there is none, or kTurnExact when the walk spent the search's
// budget first. Every entry walked that is not returned is waste.
// The chain to walk for y's window: the window of t0 lines is its first
// and its last 2^k lines, and the positions are walked along the shorter
// of the two chains. The chains of single lines come first: where they
// are short (mostly unique lines) or one of them is empty, the longer
// windows are never built.
// The slot of a choice whose positions are walked one by one.
constexpr int32_t kWalkPositions = -2;

// WindowByWalk spent the walks allowed before the chains are built.
constexpr int64_t kWalkSpent = -3;

// The positions walked one by one for a window length in a search, for
// each position held, before its chains are built: chaining a position
// costs a hash and a slot far beyond the cache, walking one a hash of two
// prefixes read in order, so that where few scans need the longer
// windows (long runs of one line among distinct ones) walking is far
// cheaper, and where many do, the walks cost no more than the chaining
// they put off.
constexpr int64_t kWalksPerHeldLine = 1;

// The walks still allowed for windows of 2^k lines before x's positions
// are chained for them: none once any is chained.
int64_t WalksLeft(const SearchLines& xs, int k) {
  const WindowChains& chains = xs.chains[k];
  if (!tuning.walkBeforeChains || !chains.next.empty()) {
    return 0;
  }
  return kWalksPerHeldLine * HeldCount(xs) - chains.walked;
}

WindowChoice ChainForWindow(SearchLines* xs, const SearchLines& ys,
                            const ScanView& view, const ChainWalk& walk) {
  WindowChoice choice =
      ChooseChain(xs, ys, view.yOffset, view.t0, 0, view.farEnd, walk);
  if (choice.slot >= 0 && choice.count > kFewCandidates) {
    int k = 63 - __builtin_clzll(static_cast<uint64_t>(view.t0));
    if (k > 0) {
      if (WalksLeft(*xs, k) > 0) {
        return WindowChoice{k, kWalkPositions, 0, 0};
      }
      choice = ChooseChain(xs, ys, view.yOffset, view.t0, k, view.farEnd, walk);
    }
  }
  return choice;
}

// The first position from view.from to view.farEnd whose window hash is
// y's, walked one by one, or -1, or kWalkSpent when the walks allowed for
// windows of 2^k lines ran out first. A position of equal windows has
// equal hashes: none is passed over.
int64_t WindowByWalk(SearchLines* xs, const ScanView& view, int k,
                     uint32_t wanted) {
  int64_t left = WalksLeft(*xs, k);
  int64_t line = std::max(view.from, xs->firstLine);
  int64_t found = -1;
  for (; line <= view.farEnd; ++line) {
    if (left-- == 0) {
      found = kWalkSpent;
      break;
    }
    if (WindowHash(*xs, line - xs->firstLine, view.t0) == wanted) {
      found = line;
      break;
    }
  }
  xs->chains[k].walked += line - std::max(view.from, xs->firstLine);
  return found;
}

int64_t WindowByChains(SearchLines* xs, const SearchLines& ys,
                       const ScanView& view, ChainWalk* walk) {
  auto& searchCost = searchCounts.searchCost;
  int64_t budget = WasteBudget(*xs, ys);
  searchCost.limit = budget;
  WindowChoice choice = ChainForWindow(xs, ys, view, *walk);
  if (searchCost.waste > budget) {
    return kTurnExact;
  }
  if (choice.slot == kWalkPositions) {
    *walk = ChainWalk{};
    const int64_t found =
        WindowByWalk(xs, view, choice.k, WindowHash(ys, view.yOffset, view.t0));
    if (found != kWalkSpent) {
      return found;
    }
    ++searchCounts.figures.chainsAfterWalks;
    choice = ChooseChain(xs, ys, view.yOffset, view.t0, choice.k, view.farEnd,
                         *walk);
  }
  if (searchCost.waste > budget) {
    // The chains may not have grown to every position: not walked.
    return kTurnExact;
  }
  if (choice.slot < 0) {
    return -1;
  }
  const WindowChains& chains = xs->chains[choice.k];
  int32_t first = FirstInChain(chains, choice.slot);
  if (choice.k != walk->k || first != walk->first ||
      choice.shift != walk->shift) {
    *walk = ChainWalk{choice.k, first, choice.shift, -1};
  }
  int64_t shift = choice.shift;
  uint32_t wanted = WindowHash(ys, view.yOffset, view.t0);
  int32_t entry = walk->lastSeen < 0
                      ? first
                      : NextInChain(chains, choice.slot, walk->lastSeen);
  while (entry >= 0 && xs->firstLine + entry - shift <= view.farEnd) {
    walk->lastSeen = entry;
    int64_t line = xs->firstLine + entry - shift;
    if (line >= view.from) {
      // The mark that leads to the position's record is fetched while its
      // window hash is taken: a check there needs the record next.
      __builtin_prefetch(
          &xs->marks[static_cast<std::size_t>((entry - shift) / kMarkStep)]);
      if (WindowHash(*xs, entry - shift, view.t0) == wanted) {
        return line;
      }
    }
    if (++searchCost.waste > budget) {
      return kTurnExact;
    }
    entry = NextInChain(chains, choice.slot, entry);
  }
  return -1;
}

// Where a window is known to start: at "line", which the proof of the
// search (docs/indexed-search.md) puts at or after "from" (were that ever
// wrong, each position from "from" on would be tried in turn, as the
// step-by-step scan tries them: slower, never another report, never a
// loop), if that is no later than lastLine.
int64_t WindowStartsAt(const ScanView& view, int64_t line,
                       int64_t* equalPairs) {
  assert(line >= view.from);
  if (line < view.from) {
    *equalPairs = 0;
    line = view.from;
  }
  return line <= view.lastLine ? line : -1;
}

// Whether one of y's t0 lines from its cursor is a line x holds nowhere,
// so that its window occurs nowhere among x's held lines. Each of y's
// lines is tried once for each direction and search, save the one found,
// tried again at each window that still holds it: x only gains lines, so
// one found held stays held.
bool WindowHoldsLineNotHeld(SearchLines* xs, const SearchLines& ys,
                            const ScanView& view) {
  if (view.yOffset < xs->notHeldFrom || view.yOffset > xs->notHeldAt) {
    xs->notHeldFrom = view.yOffset;
    xs->notHeldAt = view.yOffset;
  }
  const int64_t end = view.yOffset + view.t0;
  for (; xs->notHeldAt < end; ++xs->notHeldAt) {
    if (!HoldsId(*xs, ys.ids[static_cast<std::size_t>(xs->notHeldAt)])) {
      return true;
    }
  }
  return false;
}

// The first position of the window region where y's t0 lines occur, or
// -1: from the automaton, exactly, unless a line of the window is one x
// holds nowhere (in mostly equal files, mostly a changed line), where the
// automaton is not looked at. The match kept from window to window then
// drops the lines the pattern has moved on since at the next window that
// looks, in as many steps (or begins afresh where they are all of it).
// "equalPairs" becomes the number of pairs from there on known to be
// equal held lines: t0.
int64_t WindowByAutomaton(SearchLines* xs, const SearchLines& ys,
                          const ScanView& view, int64_t* equalPairs) {
  *equalPairs = view.t0;
  if (WindowHoldsLineNotHeld(xs, ys, view)) {
    return -1;
  }
  FollowPatternStart(xs->automaton, view.yOffset, &xs->match,
                     &xs->patternOffset);
  PrefixMatch& match = xs->match;
  NormaliseMatch(xs->automaton, &match);
  if (match.length > view.t0) {
    // Never met (a scan's window is at most one line shorter than the
    // last of its direction), but a match can only be shortened at its
    // start.
    assert(false);
    match = PrefixMatch{};
  }
  ExtendMatch(&xs->automaton,
              ys.ids.data() + static_cast<std::size_t>(view.yOffset), view.t0,
              &match);
  if (match.length < view.t0) {
    return -1;
  }
  return WindowStartsAt(view, xs->firstLine + FirstStart(xs->automaton, match),
                        equalPairs);
}

// WindowByTable met a crowded table.
constexpr int64_t kTurnAutomata = -3;

// The slots a window's look-up walks before its table counts as crowded:
// with keys nobody can aim at, almost never more than a few.
constexpr std::size_t kTableProbes = 16;

// The distinct windows the tables of a file may hold in all beyond one
// for every four held lines. Tables pay where windows repeat (a holding
// of repeated lines has few distinct ones); where they are mostly
// distinct, or each of many window lengths asked (a check's window is
// y's read-ahead while that is shorter than the check) has a table of
// its own, the automata cost less, and the search turns to them having
// spent at most this on tables.
constexpr int64_t kTabledSlack = 4096;

// The hash of the "length" identities from "ids" on.
uint64_t HashOfWindow(const uint32_t* ids, int64_t length) {
  auto& tableBase = searchCounts.tableBase;
  uint64_t hash = 0;
  for (int64_t i = 0; i < length; ++i) {
    hash = hash * tableBase + ids[i] + 1;
  }
  return hash;
}

// What a slot keeps of a window hash (all of it narrowed by the weak
// window hashes of the tests, so that tables crowd). The polynomial's
// last terms reach only its low bits: the hash is mixed first, so that
// every identity reaches every bit of the tag.
uint32_t TableTag(uint64_t hash) {
  auto& windowHashMask = searchCounts.windowHashMask;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash >> 32) & windowHashMask;
}

// Where the look-up of "tag" starts.
std::size_t TableHome(uint32_t tag, std::size_t mask) {
  return static_cast<std::size_t>((uint64_t{tag} * 0x9E3779B97F4A7C15ull) >>
                                  32) &
         mask;
}

// Whether the "length" identities at "a" and at "b" are the same. Most
// windows compared are equal: a short one by a loop, a longer one (up to
// kMostTableWindow identities) by the library's compare, which takes
// many at a time.
bool SameWindow(const uint32_t* a, const uint32_t* b, std::size_t length) {
  if (length > 8) {
    return std::memcmp(a, b, length * sizeof(uint32_t)) == 0;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

// The slot of the window of table.length identities at "window", whose
// hash is "hash", among the windows of "ids" the table holds: the slot
// of an equal one, or the free slot where it goes, or -1 when the first
// kTableProbes slots hold other windows.
int64_t TableSlot(const WindowTable& table, const uint32_t* ids,
                  const uint32_t* window, uint64_t hash) {
  const uint32_t tag = TableTag(hash);
  const std::size_t mask = table.slots.size() - 1;
  const auto length = static_cast<std::size_t>(table.length);
  std::size_t at = TableHome(tag, mask);
  for (std::size_t probe = 0; probe < kTableProbes; ++probe) {
    const WindowTable::Slot& slot = table.slots[at];
    if (slot.first < 0 ||
        (slot.tag == tag &&
         SameWindow(window, ids + static_cast<std::size_t>(slot.first),
                    length))) {
      return static_cast<int64_t>(at);
    }
    at = (at + 1) & mask;
  }
  return -1;
}

// Places the windows of "table" anew in "size" slots; false, and the
// table as it was, when one finds no slot within kTableProbes of its
// home. The windows held are distinct: each takes the first free slot.
bool PlaceWindows(WindowTable* table, std::size_t size) {
  LargeArray<WindowTable::Slot> placed;
  placed.assign(size, WindowTable::Slot{0, -1});
  const std::size_t mask = size - 1;
  for (const WindowTable::Slot& slot : table->slots) {
    if (slot.first < 0) {
      continue;
    }
    std::size_t at = TableHome(slot.tag, mask);
    std::size_t probe = 0;
    for (; placed[at].first >= 0; at = (at + 1) & mask) {
      if (++probe == kTableProbes) {
        return false;
      }
    }
    placed[at] = slot;
  }
  table->slots.swap(placed);
  return true;
}

// Doubles the slots of "table" until its windows lie within kTableProbes
// of their homes, at a load of no less than one eighth; false past that
// (with keys nobody can aim at, a chance too small to meet).
bool GrowTable(WindowTable* table) {
  for (std::size_t size = 2 * table->slots.size();
       size <= 8 * (table->used + 1); size *= 2) {
    if (PlaceWindows(table, size)) {
      return true;
    }
  }
  return false;
}

// The table of x's windows of "length" lines, made when first asked. A
// check's window is y's read-ahead while that is shorter than the check,
// so that a search may ask every length up to the check's: each table
// enters positions only as far as its look-ups need, and the positions
// entered into all of them stay within eight times the lines held.
WindowTable* TableFor(SearchLines* xs, int64_t length) {
  auto& tableBase = searchCounts.tableBase;
  assert(length >= 1 && length <= kMostTableWindow);
  int8_t& index = xs->tableOf[static_cast<std::size_t>(length)];
  if (index >= 0) {
    return &xs->tables[static_cast<std::size_t>(index)];
  }
  index = static_cast<int8_t>(xs->tables.size());
  WindowTable& table = xs->tables.emplace_back();
  table.length = length;
  table.slots.assign(64, WindowTable::Slot{0, -1});
  for (int64_t i = 1; i < length; ++i) {
    table.topPower *= tableBase;
  }
  return &table;
}

// Enters the window at position "at" into "table" (the hash of the
// window in lastHash), unless an equal one is there, and sets lastSame
// to the earlier position of an equal window, or -1; false when the
// table crowds or the tables hold too many windows.
bool EnterWindow(SearchLines* xs, WindowTable* table, std::size_t at) {
  const uint32_t* ids = xs->ids.data();
  if (2 * (table->used + 1) > table->slots.size() && !GrowTable(table)) {
    return false;
  }
  int64_t slot = TableSlot(*table, ids, ids + at, table->lastHash);
  while (slot < 0 && GrowTable(table)) {
    slot = TableSlot(*table, ids, ids + at, table->lastHash);
  }
  if (slot < 0) {
    return false;
  }
  WindowTable::Slot& place = table->slots[static_cast<std::size_t>(slot)];
  if (place.first >= 0) {
    table->lastSame = place.first;
    return true;
  }
  if (++xs->tabled > HeldCount(*xs) / 4 + kTabledSlack) {
    return false;
  }
  place =
      WindowTable::Slot{TableTag(table->lastHash), static_cast<int32_t>(at)};
  ++table->used;
  table->lastSame = -1;
  return true;
}

// The hash of the window at position "at" of "ids", which lies after the
// last one hashed: rolled on from that one, one line at a time, while it
// lies less than a window back, and taken anew from the window's lines
// otherwise, so that each position costs a constant amortised whichever.
uint64_t HashOfEntered(WindowTable* table, const uint32_t* ids,
                       std::size_t at) {
  auto& tableBase = searchCounts.tableBase;
  const auto length = static_cast<std::size_t>(table->length);
  uint64_t hash = table->lastHash;
  if (table->hashedAt < 0 ||
      at - static_cast<std::size_t>(table->hashedAt) >= length) {
    hash = HashOfWindow(ids + at, table->length);
  } else {
    // The window one line on: its first identity out, the next one in.
    for (auto next = static_cast<std::size_t>(table->hashedAt) + 1; next <= at;
         ++next) {
      hash =
          (hash - (uint64_t{ids[next - 1]} + 1) * table->topPower) * tableBase +
          ids[next + length - 1] + 1;
    }
  }
  table->hashedAt = static_cast<int64_t>(at);
  table->lastHash = hash;
  return hash;
}

// Enters the held positions of "xs" whose window is held into "table",
// in file order from the first not entered yet, each window's first
// position kept, until it enters the first position of the window of
// table.length identities at "window", whose hash is "hash": that
// position, or -1 once every such position is entered without it, or
// kTurnAutomata when the table crowds or the tables hold too many
// windows or positions. A window asked again and again that occurs near
// the head (a run of repeated lines shorter than the longest run held)
// so costs its table a few positions, not every held line.
int64_t ExtendTableTo(SearchLines* xs, WindowTable* table,
                      const uint32_t* window, uint64_t hash) {
  const auto length = static_cast<std::size_t>(table->length);
  const int64_t last = HeldCount(*xs) - table->length;
  const uint32_t* ids = xs->ids.data();
  // Kept in a local while the loop runs: the table is written only where
  // a window is looked up.
  int64_t same = table->lastSame;
  // The positions entered into all tables stay within eight times the lines
  // held (and kTabledSlack more): past that, many lengths are asked over
  // and over, and the automata cost less.
  const int64_t steps = 8 * HeldCount(*xs) + kTabledSlack - xs->tableSteps;
  const int64_t from = table->entered;
  int64_t found = -1;
  for (; table->entered <= last; ++table->entered) {
    if (table->entered - from >= steps) {
      found = kTurnAutomata;
      break;
    }
    const auto at = static_cast<std::size_t>(table->entered);
    // The last window equals the one at an earlier "same": this one then
    // equals the one after it, and is held, when their next identities
    // agree. A holding of repeated lines passes most windows so, in
    // constant time whatever their length, and without their hashes: none
    // of them is a window met for the first time.
    if (same >= 0 &&
        ids[static_cast<std::size_t>(same) + length] == ids[at + length - 1]) {
      ++same;
      continue;
    }
    HashOfEntered(table, ids, at);
    if (!EnterWindow(xs, table, at)) {
      found = kTurnAutomata;
      break;
    }
    same = table->lastSame;
    if (same < 0 && table->lastHash == hash &&
        SameWindow(ids + at, window, length)) {
      found = static_cast<int64_t>(at);
      ++table->entered;
      break;
    }
  }
  xs->tableSteps += table->entered - from;
  table->lastSame = same;
  return found;
}

// The hash of the other file's window at "window", its offset "offset"
// among that file's held lines: rolled on from the last one asked when
// that started one line before, as the tables' windows are.
uint64_t HashOfAsked(WindowTable* table, const uint32_t* window,
                     int64_t offset) {
  auto& tableBase = searchCounts.tableBase;
  if (table->asked >= 0 && table->asked + 1 == offset) {
    const auto length = static_cast<std::size_t>(table->length);
    table->askedHash =
        (table->askedHash - (uint64_t{window[-1]} + 1) * table->topPower) *
            tableBase +
        window[length - 1] + 1;
  } else if (table->asked != offset) {
    table->askedHash = HashOfWindow(window, table->length);
  }
  table->asked = offset;
  return table->askedHash;
}

// Whether y's t0 lines from its cursor hold a run of lines of one
// identity longer than any run of it among x's held lines (a line x
// holds nowhere is such a run, of one): then the window occurs nowhere
// among x's held windows. Each of y's lines is passed once a search and
// direction: the run it ends within the window only shortens as y's
// cursor moves on, and x's longest runs only grow while the search runs.
// REQUIRES: t0 <= 64, so that no run asked about reaches 255.
bool WindowHeldNowhere(SearchLines* xs, const SearchLines& ys,
                       const ScanView& view) {
  const uint8_t* longest = searchState->longestRuns.data() + RunsOf(xs);
  const uint32_t* ids = ys.ids.data();
  const int64_t end = view.yOffset + view.t0;
  int64_t at = xs->nowhereAt;
  int64_t run = xs->nowhereRun;
  if (at <= view.yOffset) {
    at = view.yOffset;
    run = 0;
  } else {
    // Counted from an earlier window's start: this one starts later.
    run = std::min(run, at - view.yOffset);
  }
  for (; at < end; ++at) {
    const uint32_t id = ids[static_cast<std::size_t>(at)];
    // The run ending at "at" within the window.
    run = at > view.yOffset && ids[static_cast<std::size_t>(at) - 1] == id
              ? run + 1
              : 1;
    if (run > longest[2 * std::size_t{id}]) {
      break;
    }
  }
  if (at < end) {
    // Looked at again next time: x's runs may have grown.
    xs->nowhereAt = at;
    xs->nowhereRun = run - 1;
    return true;
  }
  xs->nowhereAt = at;
  xs->nowhereRun = run;
  return false;
}

// The first position of the window region where y's t0 lines occur, -1,
// or kTurnAutomata when the tables crowd, hold too many windows or would
// be too many: from the table of x's windows of t0 lines, exactly (the
// identities decide). "equalPairs" becomes t0.
int64_t WindowByTable(SearchLines* xs, const SearchLines& ys,
                      const ScanView& view, int64_t* equalPairs) {
  *equalPairs = view.t0;
  if (WindowHeldNowhere(xs, ys, view)) {
    return -1;
  }
  WindowTable* table = TableFor(xs, view.t0);
  const uint32_t* window =
      ys.ids.data() + static_cast<std::size_t>(view.yOffset);
  // WindowHeldNowhere leaves the run the window ends with: all of it
  // where the window holds one identity.
  const bool oneId = xs->nowhereRun == view.t0;
  if (oneId && table->runId == window[0]) {
    return WindowStartsAt(view, xs->firstLine + table->runFirst, equalPairs);
  }
  const uint64_t hash = HashOfAsked(table, window, view.yOffset);
  // Every window entered lies within kTableProbes of its home: a look-up
  // that finds neither it nor a free slot there finds it absent among
  // them, and it is then looked for among the positions not entered yet.
  const int64_t slot = TableSlot(*table, xs->ids.data(), window, hash);
  int64_t first =
      slot < 0 ? -1 : table->slots[static_cast<std::size_t>(slot)].first;
  if (first < 0) {
    first = ExtendTableTo(xs, table, window, hash);
    if (first < 0) {
      return first;
    }
  }
  if (oneId) {
    table->runId = window[0];
    table->runFirst = first;
  }
  return WindowStartsAt(view, xs->firstLine + first, equalPairs);
}

// Whether the "length" held lines from x's "xOffset" and from y's
// "yOffset" are equal: by their identities on the exact index, by their
// hashes otherwise.
bool SameHeldLines(const SearchLines& xs, int64_t xOffset,
                   const SearchLines& ys, int64_t yOffset, int64_t length) {
  auto& searchCost = searchCounts.searchCost;
  if (searchCost.exact) {
    auto xIds = xs.ids.begin() + xOffset;
    return std::equal(xIds, xIds + length, ys.ids.begin() + yOffset);
  }
  return WindowHash(xs, xOffset, length) == WindowHash(ys, yOffset, length);
}

// The lengths a pass near the tail tries on the chains before the rest
// count as waste.
constexpr int64_t kFreeNearLengths = 16;

// The first position from "near" to lastLine whose lines up to x's held
// end hash as y's as many lines from its cursor, or -1. Equal lines hash
// alike, so no position where they are equal is passed over.
// REQUIRES: y holds that many lines from its cursor.
int64_t FirstHashedEnd(const SearchLines& xs, const SearchLines& ys,
                       const ScanView& view, int64_t near) {
  auto& searchCost = searchCounts.searchCost;
  auto& windowHashMask = searchCounts.windowHashMask;
  auto& windowPowers = searchState->windowPowers;
  const std::size_t xHeld = static_cast<std::size_t>(HeldCount(xs));
  const std::size_t yOffset = static_cast<std::size_t>(view.yOffset);
  const uint32_t xEnd = xs.prefix[xHeld];
  const uint32_t yStart = ys.prefix[yOffset];
  const int64_t longest = view.bx - near;
  const int64_t shortest = view.bx - view.lastLine;
  WindowPower(longest);
  // From the longest end to the shortest, each in constant time from the
  // prefix hashes: x's last L lines hash as y's first L when
  // xEnd - x[xHeld - L] * B^L == y[yOffset + L] - yStart * B^L, that is
  // when (x[xHeld - L] - yStart) * B^L == xEnd - y[yOffset + L].
  const uint32_t* xPrefix = xs.prefix.data() + xHeld;
  const uint32_t* yPrefix = ys.prefix.data() + yOffset;
  const uint32_t* powers = windowPowers.data();
  const uint32_t mask = windowHashMask;
  int64_t length = longest;
  for (; length >= shortest; --length) {
    const uint32_t left = (xPrefix[-length] - yStart) * powers[length];
    const uint32_t right = xEnd - yPrefix[length];
    if (((left ^ right) & mask) == 0) {
      break;
    }
  }
  // Lengths tried past the first few count as waste: where the region
  // stays wide scan after scan, the search turns to the exact index,
  // which finds the position in O(log n).
  const int64_t tried = longest - std::max(length, shortest - 1);
  if (tried > kFreeNearLengths) {
    searchCost.waste += tried - kFreeNearLengths;
  }
  return length >= shortest ? view.bx - length : -1;
}

// Where the run of y's held lines ending at the held line "end" that
// equals an end of x's held lines starts, no earlier than "base", as the
// window hashes tell it: the longest such run is found by halving, and
// equal lines always hash alike, so the run found is never shorter than
// the true one (it may be longer, after a hash that matched by chance).
int64_t HashedRunStart(const SearchLines& xs, const SearchLines& ys,
                       int64_t end, int64_t base) {
  const int64_t xHeld = HeldCount(xs);
  int64_t low = 0;  // a length whose hashes agree
  int64_t high = std::min(xHeld, end - base + 1);
  while (low < high) {
    const int64_t length = low + (high - low + 1) / 2;
    if (WindowHash(xs, xHeld - length, length) ==
        WindowHash(ys, end - length + 1, length)) {
      low = length;
    } else {
      high = length - 1;
    }
  }
  return end - low + 1;
}

// Up to this many lines from the near region's start to x's tail, a pass
// near the tail tries the lengths one by one rather than keep the end
// runs: a constant, whatever the criterion.
constexpr int64_t kShortNearEnd = 128;

// Building the end runs costs about this many times a length tried by
// LongestEndByLengths, for each of y's lines from its cursor.
constexpr int64_t kRebuildCost = 4;

// The runs each line of x changes on average past which the end runs are
// kept over stretches: a stretch costs about kEndGram to name, and a run
// that changes a path of the tree.
constexpr int64_t kManyChanged = 4 * kEndGram;

// y's cursor the end runs of "xs" were built from: their first end is the
// last line of the stretch that starts there.
int64_t EndsCursor(const SearchLines& xs) {
  return xs.ends.base - (xs.endGram - 1);
}

// The symbols the end runs of "xs" are kept over, by the last line of
// each: of x's held lines and of y's.
const uint32_t* OwnSymbols(const SearchLines& xs) {
  return xs.endGram == 1 ? xs.ids.data() : xs.ownGrams.data();
}
const uint32_t* OtherSymbols(const SearchLines& xs, const SearchLines& ys) {
  return xs.endGram == 1 ? ys.ids.data() : xs.otherGrams.data();
}

// Where the end runs of "xs" are kept over stretches, names those that
// end at the held lines of x ("own") or of y from "from" to "to", and
// any between those and the ones named already.
void NameGrams(SearchLines* xs, const SearchLines& ys, bool own, int64_t from,
               int64_t to) {
  if (xs->endGram == 1 || from >= to) {
    return;
  }
  if (xs->ownTo < 0 && xs->otherTo < 0) {
    ClearGramNames(&xs->gramNames, to - from, searchCounts.tableBase);
  }
  LargeArray<uint32_t>& grams = own ? xs->ownGrams : xs->otherGrams;
  int64_t& namedFrom = own ? xs->ownFrom : xs->otherFrom;
  int64_t& namedTo = own ? xs->ownTo : xs->otherTo;
  if (grams.size() < static_cast<std::size_t>(to)) {
    grams.resize(static_cast<std::size_t>(to), 0);
  }
  const uint32_t* const sequences[2] = {xs->ids.data(), ys.ids.data()};
  auto name = [&](int64_t first, int64_t last) {
    for (int64_t end = first; end < last; ++end) {
      grams[static_cast<std::size_t>(end)] =
          NameOfGram(&xs->gramNames, sequences, own ? 0 : 1, end);
    }
  };
  if (namedTo < 0) {
    name(from, to);
    namedFrom = from;
    namedTo = to;
    return;
  }
  if (from < namedFrom) {
    name(from, namedFrom);
    namedFrom = from;
  }
  if (to > namedTo) {
    name(namedTo, to);
    namedTo = to;
  }
}

// What bringing the end runs of "xs" up to its held lines one line at a
// time, and y's lines read since appended, costs (a bound on the tree's
// nodes set), or -1 where they cannot follow x's lines: none built, y's
// cursor before them, no room left for either file's lines, or a
// building not to be followed. Each new line of x is counted once.
int64_t EndRunsGrowthCost(SearchLines* xs, const SearchLines& ys,
                          int64_t yOffset) {
  const EndRuns& ends = xs->ends;
  const int64_t xHeld = HeldCount(*xs);
  // y's lines read since are appended too, and must find room.
  const int64_t more = HeldCount(ys) - xs->endsOther;
  if (xs->endsHeld < 0 || yOffset < EndsCursor(*xs) ||
      xHeld - xs->endsHeld > ends.room - ends.shift ||
      ends.count + more + ends.room - ends.shift - (xHeld - xs->endsHeld) >
          static_cast<int64_t>(ends.leaves) ||
      xs->unfollowedBuilds > 0) {
    return -1;
  }
  // Each run changed costs a path of the tree, and a line that changes
  // many costs the tree once.
  const int64_t leaves = static_cast<int64_t>(ends.leaves);
  const int64_t depth = 64 - __builtin_clzll(ends.leaves);
  NameGrams(xs, ys, true, xs->growthCounted, xHeld);
  for (; xs->growthCounted < xHeld; ++xs->growthCounted) {
    const std::size_t line = static_cast<std::size_t>(xs->growthCounted);
    const int64_t changed = AppendLineCost(
        &xs->ends, OtherSymbols(*xs, ys),
        static_cast<int64_t>(line) >= xs->endGram ? OwnSymbols(*xs)[line - 1]
                                                  : kNoSymbol,
        OwnSymbols(*xs)[line]);
    xs->growthCost += std::min(changed * depth, 2 * leaves);
  }
  // Where x's lines change many runs line after line, rather than now
  // and then, those are runs shorter than a stretch (x's new lines recur
  // in y next to other lines): from then on the runs are built over
  // stretches, where they do not.
  if (xs->growthCost >
      4 * leaves + kManyChanged * depth * (xs->growthCounted - xs->endsHeld)) {
    xs->stretchesWanted = true;
  }
  return xs->growthCost + more * depth;
}

// Brings the runs of y's held lines from its cursor that equal an end of
// x's held lines up to the lines both hold now: x's lines read since
// are followed one at a time where that costs less than a building, y's
// lines read since are appended with the starts their hashes give, and
// otherwise (y's cursor before them, out of room, or "rebuild") they are
// built anew from the identities.
void UpdateEndRuns(SearchLines* xs, const SearchLines& ys, int64_t yOffset,
                   bool rebuild) {
  auto& borderRoom = searchState->borderRoom;
  const int64_t xHeld = HeldCount(*xs);
  const int64_t other = HeldCount(ys);
  EndRuns& ends = xs->ends;
  if (!rebuild && xs->endsHeld >= 0 && yOffset >= EndsCursor(*xs)) {
    bool follow = xs->endsHeld == xHeld;
    if (!follow) {
      const int64_t growth = EndRunsGrowthCost(xs, ys, yOffset);
      follow =
          growth >= 0 && growth <= kRebuildCost * (xs->endsOther - ends.base);
      xs->followed = xs->followed || follow;
    }
    if (follow) {
      NameGrams(xs, ys, true, xs->endsHeld, xHeld);
      for (; xs->endsHeld < xHeld; ++xs->endsHeld) {
        AppendLine(&ends, OtherSymbols(*xs, ys),
                   OwnSymbols(*xs)[static_cast<std::size_t>(xs->endsHeld)]);
      }
      xs->growthCost = 0;
      // A run of lines from "start" on is a run of stretches from the
      // one that starts there.
      NameGrams(xs, ys, false, xs->endsOther, other);
      for (; xs->endsOther < other && RoomForEnd(ends); ++xs->endsOther) {
        AppendEnd(&ends, OtherSymbols(*xs, ys),
                  HashedRunStart(*xs, ys, xs->endsOther, EndsCursor(*xs)) +
                      xs->endGram - 1);
      }
      if (xs->endsOther == other) {
        return;
      }
    }
  }
  // Filing y's lines to follow x costs about a building: where runs filed
  // for it are built again without having followed x once, the next 1,
  // 2, 4, ... up to 16 buildings are not followed, so that filing costs
  // a sixteenth of the buildings at most where it never pays.
  if (xs->followed) {
    xs->followBackoff = 0;
    xs->unfollowedBuilds = 0;
  } else if (ends.filed >= 0) {
    xs->followBackoff =
        std::min<int64_t>(16, std::max<int64_t>(1, 2 * xs->followBackoff));
    xs->unfollowedBuilds = xs->followBackoff;
  } else if (xs->unfollowedBuilds > 0) {
    --xs->unfollowedBuilds;
  }
  xs->followed = false;
  // The stretches from y's cursor on, and as many of x's last ones.
  xs->endGram =
      xs->stretchesWanted || tuning.endRunsOverStretches ? kEndGram : 1;
  const int64_t base = yOffset + xs->endGram - 1;
  const int64_t xStretches = xHeld - (xs->endGram - 1);
  if (xs->endGram > 1) {
    NameGrams(xs, ys, false, base, other);
    NameGrams(xs, ys, true, xHeld - std::min(other - base, xStretches), xHeld);
  }
  BuildEndRuns(OwnSymbols(*xs) + (xs->endGram - 1), xStretches,
               OtherSymbols(*xs, ys), base, other, &ends, &borderRoom);
  xs->triedSinceBuild = 0;
  xs->endsHeld = xHeld;
  xs->endsOther = other;
  xs->growthCounted = xHeld;
  xs->growthCost = 0;
}

// The longest L from "shortest" to "longest", and of at least the runs'
// stretch, for which x's last L held lines equal y's L held lines from
// "yOffset" on, or 0: exactly, from the runs of UpdateEndRuns, in
// O(log n) once they are up to date. L lines from yOffset on are the
// L - endGram + 1 stretches from the one that starts there. A length that
// only appended starts vouch for is confirmed on the identities; after a
// hash that matched by chance the runs are built anew, and then nothing
// but identities decides.
int64_t LongestExactEnd(SearchLines* xs, const SearchLines& ys, int64_t yOffset,
                        int64_t shortest, int64_t longest) {
  auto longestEnd = [xs, yOffset, shortest, longest] {
    return LongestEndOfStretches(xs->ends, xs->endGram, yOffset, shortest,
                                 longest);
  };
  UpdateEndRuns(xs, ys, yOffset, false);
  int64_t length = longestEnd();
  if (length > 0 && !StartFromSymbols(xs->ends, yOffset + length - 1) &&
      !SameHeldLines(*xs, HeldCount(*xs) - length, ys, yOffset, length)) {
    UpdateEndRuns(xs, ys, yOffset, true);
    length = longestEnd();
  }
  return length;
}

// Whether the end runs of "xs" are those of its held lines, from y's
// offset "yOffset" or before.
bool EndRunsHold(const SearchLines& xs, int64_t yOffset) {
  return xs.endsHeld == HeldCount(xs) && yOffset >= EndsCursor(xs);
}

// The longest end as LongestExactEnd finds it, for a near region much
// narrower than y's lines from its cursor, where the runs would have to
// be built anew: each length from the longest down by its prefix hashes,
// the first that agrees confirmed on the identities, and after a hash
// that matched by chance the shorter ones by a prefix matcher over
// identities. O(longest) for the pass.
int64_t LongestEndByLengths(const SearchLines& xs, const SearchLines& ys,
                            const ScanView& view, int64_t near) {
  auto& borderRoom = searchState->borderRoom;
  const int64_t line = FirstHashedEnd(xs, ys, view, near);
  if (line < 0) {
    return 0;
  }
  const int64_t offset = line - xs.firstLine;
  if (SameHeldLines(xs, offset, ys, view.yOffset, view.bx - line)) {
    return view.bx - line;
  }
  const int64_t length = LongestEndThatStartsPattern(
      xs.ids.data() + offset + 1, ys.ids.data() + view.yOffset,
      view.bx - line - 1, &borderRoom);
  return view.bx - length > view.lastLine ? 0 : length;
}

// The longest L from "shortest" to "longest" for which x's last L held
// lines equal y's L held lines from its cursor, or 0, on the exact index:
// by trying the lengths near a short end, from the end runs near a long
// one.
[[gnu::noinline]] int64_t ExactEndLength(SearchLines* xsHeld,
                                         const SearchLines& ys,
                                         const ScanView& view, int64_t near,
                                         int64_t shortest, int64_t longest) {
  const SearchLines& xs = *xsHeld;
  if (longest <= kShortNearEnd) {
    // A short end (the criteria of daily use): the lengths, or y's few
    // lines, are tried at once, which costs less than keeping the runs
    // (a halving and a path of the tree for each line y reads).
    if (view.xLive) {
      return LongestEndByLengths(xs, ys, view, near);
    }
    return SameHeldLines(xs, near - xs.firstLine, ys, view.yOffset, view.ly)
               ? view.ly
               : 0;
  }
  // Where the runs no longer hold, they follow x's new lines if that
  // costs no more than trying this pass's lengths; otherwise the lengths
  // are tried one by one until what that has cost since the runs were
  // built passes what building them costs, and x held as many lines at
  // the pass before (or it has cost four times that): then they are
  // built. So a file that grows a line at every pass costs at most a
  // quarter more than trying the lengths, and one that stands still a
  // building now and then.
  const int64_t width = longest - shortest + 1;
  const bool steady = xsHeld->heldAtLastPass == HeldCount(xs);
  xsHeld->heldAtLastPass = HeldCount(xs);
  if (view.xLive && !EndRunsHold(xs, view.yOffset)) {
    const int64_t growth = EndRunsGrowthCost(xsHeld, ys, view.yOffset);
    const int64_t spent = xsHeld->triedSinceBuild + width;
    const int64_t buildCost = kRebuildCost * view.ly;
    if ((growth < 0 || growth > width) &&
        (spent <= buildCost || (!steady && spent <= 4 * buildCost))) {
      xsHeld->triedSinceBuild += width;
      return LongestEndByLengths(xs, ys, view, near);
    }
  }
  // The runs hold the lengths of a stretch or more; the few shorter ones
  // are tried at once where none of those is found.
  const int64_t length =
      LongestExactEnd(xsHeld, ys, view.yOffset, shortest, longest);
  if (length > 0 || shortest >= xs.endGram) {
    return length;
  }
  return LongestEndByLengths(xs, ys, view,
                             std::max(near, view.bx - (xs.endGram - 1)));
}

// The length of the run of equal identities that y's held lines from
// "yOffset" start with. y's cursor only moves on while a search runs, and
// the run found is kept: each of y's lines is passed once a search and
// direction. REQUIRES: y holds the line at yOffset.
int64_t LeadingRun(SearchLines* xs, const SearchLines& ys, int64_t yOffset) {
  const uint32_t* ids = ys.ids.data();
  const int64_t held = HeldCount(ys);
  if (yOffset < xs->leadFrom || yOffset >= xs->leadTo) {
    xs->leadFrom = yOffset;
    xs->leadTo = yOffset + 1;
  }
  const uint32_t id = ids[static_cast<std::size_t>(yOffset)];
  while (xs->leadTo < held && ids[static_cast<std::size_t>(xs->leadTo)] == id) {
    ++xs->leadTo;
  }
  return xs->leadTo - yOffset;
}

// Whether no end of x's held lines "shortest" to "longest" lines long
// equals as many of y's held lines from "yOffset" on, as the run x's
// lines end with (R lines of identity c) and the run y's lines start with
// (F lines of identity d) tell (docs/indexed-search.md): where c is d,
// every length up to min(R, F) is such an end, and where it is not, or
// past that, a length L needs L >= R + F, and L > R + F where c is d.
// REQUIRES: the exact index, longest <= y's lines held from yOffset.
bool EndsDifferByRuns(SearchLines* xs, const SearchLines& ys, int64_t yOffset,
                      int64_t shortest, int64_t longest) {
  const int64_t trailing = xs->runLength;
  const int64_t leading = LeadingRun(xs, ys, yOffset);
  const bool same = xs->runId == ys.ids[static_cast<std::size_t>(yOffset)];
  if (same && std::min(trailing, leading) >= shortest) {
    return false;
  }
  return longest < trailing + leading + (same ? 1 : 0);
}

// The first position of the near region where a check has an effect, or
// -1. With x's boundary live that is where all of x's lines from the
// position on equal y's lines from its cursor; with it dead, only where
// both files end together. On the exact index "equalPairs" becomes the
// number of pairs from there on known to be equal held lines; on the
// chains a hash only picks the position, and it is 0.
int64_t NearTail(SearchLines* xsHeld, const SearchLines& ys,
                 const ScanView& view, const FileState* x, const FileState* y,
                 int64_t* equalPairs) {
  auto& searchCost = searchCounts.searchCost;
  const SearchLines& xs = *xsHeld;
  *equalPairs = 0;
  int64_t near = std::max({view.from, view.farEnd + 1, view.bx - view.ly});
  if (near > view.lastLine) {
    return -1;
  }
  if (searchCost.exact) {
    int64_t shortest = view.bx - view.lastLine;
    int64_t longest = view.bx - near;
    if (!view.xLive) {
      // Only both files ending together: all of y's ly lines.
      if (!(x->endOfInput && y->endOfInput && near == view.bx - view.ly)) {
        return -1;
      }
      shortest = longest = view.ly;
    }
    if (EndsDifferByRuns(xsHeld, ys, view.yOffset, shortest, longest)) {
      return -1;
    }
    const int64_t length =
        ExactEndLength(xsHeld, ys, view, near, shortest, longest);
    if (length == 0) {
      return -1;
    }
    *equalPairs = view.xLive ? length : std::min(view.t0, view.ly);
    return view.bx - length;
  }
  if (!view.xLive) {
    if (x->endOfInput && y->endOfInput && near == view.bx - view.ly &&
        SameHeldLines(xs, near - xs.firstLine, ys, view.yOffset, view.ly)) {
      return near;
    }
    return -1;
  }
  return FirstHashedEnd(xs, ys, view, near);
}

// Turns the running search to the exact index: every line both files
// hold gets its identity and goes into its file's automaton; the chains
// are given back.
void SwitchToExactIndex(FileState* x, FileState* y) {
  auto& figures = searchCounts.figures;
  auto& searchCost = searchCounts.searchCost;
  searchCost.exact = true;
  searchCost.tables = tuning.windowTables && PairsOfCheck() <= kMostTableWindow;
  ++figures.exactSearches;
  for (FileState* file : {x, y}) {
    SearchLines* lines = LinesOf(file);
    for (WindowChains& chains : lines->chains) {
      chains = WindowChains();
    }
    LineNode* node = lines->marks.empty() ? nullptr : lines->marks[0];
    const std::size_t runs = RunsOf(lines);
    // The records keep no hash: the lines held are hashed once more.
    for (int64_t i = 0; i < HeldCount(*lines); ++i) {
      IndexExactly(lines, node, HashOfLine(node), runs);
      node = node->next;
    }
    lines->match = PrefixMatch{};
    lines->patternOffset = -1;
    lines->endsHeld = -1;
    lines->triedSinceBuild = 0;
    lines->heldAtLastPass = -1;
  }
}

// Turns the exact index from tables of windows to the automata of the
// held lines of both files, built over their identities.
void TurnToAutomata(FileState* x, FileState* y) {
  auto& figures = searchCounts.figures;
  auto& searchCost = searchCounts.searchCost;
  searchCost.tables = false;
  ++figures.turnsToAutomata;
  for (FileState* file : {x, y}) {
    SearchLines* lines = LinesOf(file);
    lines->tables = std::vector<WindowTable>();
    lines->tableOf = MakeTableIndex();
    lines->tabled = 0;
    lines->tableSteps = 0;
    for (uint32_t id : lines->ids) {
      AppendSymbol(&lines->automaton, id);
    }
    lines->match = PrefixMatch{};
    lines->patternOffset = -1;
  }
}

// The first position of the window region where y's t0 lines occur, or
// -1, on the exact index: from the tables, or from the automata once a
// table has crowded.
int64_t WindowExactly(FileState* x, FileState* y, SearchLines* xs,
                      const SearchLines& ys, const ScanView& view,
                      int64_t* equalPairs) {
  auto& searchCost = searchCounts.searchCost;
  if (searchCost.tables) {
    const int64_t found = WindowByTable(xs, ys, view, equalPairs);
    if (found != kTurnAutomata) {
      return found;
    }
    TurnToAutomata(x, y);
  }
  return WindowByAutomaton(xs, ys, view, equalPairs);
}

// What a check can change besides succeeding.
struct CheckTrace {
  int64_t xTail;
  int64_t yTail;
  bool endReached;
};

CheckTrace TraceOf(const FileState* x, const FileState* y) {
  return CheckTrace{x->tailLine, y->tailLine, runState.endReached};
}

// Brings "view" up to the lines both files hold now, with the check's
// "pairs": the regions of x's positions still to try, as ScanView says.
void TakeView(const FileState* x, const FileState* y, const SearchLines& xs,
              const SearchLines& ys, int64_t pairs, ScanView* view) {
  view->bx = xs.firstLine + HeldCount(xs);
  view->yOffset = y->cursorLine - ys.firstLine;
  view->ly = HeldCount(ys) - view->yOffset;
  view->xLive = !(x->endOfInput && runState.endReached);
  const bool yLive = !(y->endOfInput && runState.endReached);
  view->t0 = yLive ? std::min(pairs, view->ly) : pairs;
  view->farEnd = std::min(view->lastLine, view->bx - view->t0);
}

// The next position of x from view.from on where a check has an effect,
// or -1: in the window region from the chains or the exact index, then
// near the tail. "equalPairs" becomes the pairs from there on known to
// be equal held lines (0 where only a hash picked the position).
int64_t NextPosition(FileState* x, FileState* y, SearchLines* xs,
                     SearchLines* ys, const ScanView& view, ChainWalk* walk,
                     int64_t* equalPairs) {
  auto& searchCost = searchCounts.searchCost;
  int64_t found = -1;
  *equalPairs = 0;
  if (view.t0 <= view.ly && view.from <= view.farEnd) {
    if (!searchCost.exact) {
      found = WindowByChains(xs, *ys, view, walk);
      if (found == kTurnExact) {
        SwitchToExactIndex(x, y);
        found = -1;
      }
    }
    if (searchCost.exact) {
      found = WindowExactly(x, y, xs, *ys, view, equalPairs);
    }
  }
  if (found < 0) {
    found = NearTail(xs, *ys, view, x, y, equalPairs);
  }
  return found;
}

// What a check at "found" cost the chains besides its effect: t0 when it
// changed nothing (a window hash matched by chance), and on the chains
// the held pairs past the first few of one with an effect, which the
// exact index passes over, so that a large criterion turns the search to
// the exact index rather than costing its pairs at each check.
void CountCheck(const CheckTrace& before, const CheckTrace& after,
                const ScanView& view, int64_t found) {
  auto& figures = searchCounts.figures;
  auto& searchCost = searchCounts.searchCost;
  if (before.xTail == after.xTail && before.yTail == after.yTail &&
      before.endReached == after.endReached) {
    ++figures.idleChecks;
    searchCost.waste += view.t0;
  } else if (!searchCost.exact) {
    const int64_t heldPairs = std::min(view.t0, view.bx - found);
    if (heldPairs > kFreeNearLengths) {
      searchCost.waste += heldPairs - kFreeNearLengths;
    }
  }
}

// One pass of a scan's loop: takes in the lines read since the last,
// finds the next position of x where a check has an effect and runs the
// check there. False when there is none left or the check succeeded
// (runState.linesEqual tells which); view.from then moves past it.
// "xs" and "ys" are what the search holds of x and of y, found once a scan.
[[gnu::noinline]] bool ScanPass(FileState* x, FileState* y, SearchLines* xs,
                                SearchLines* ys, int64_t pairs, ScanView* view,
                                ChainWalk* walk) {
  auto& searchCost = searchCounts.searchCost;
  HoldNewLines(xs, x);
  HoldNewLines(ys, y);
  if (!searchCost.exact && searchCost.waste > WasteBudget(*xs, *ys)) {
    SwitchToExactIndex(x, y);
  }
  TakeView(x, y, *xs, *ys, pairs, view);
  int64_t equalPairs = 0;
  const int64_t found = NextPosition(x, y, xs, ys, *view, walk, &equalPairs);
  if (found < 0) {
    return false;
  }
  x->cursorLine = found;
  const CheckTrace before = TraceOf(x, y);
  if (equalPairs > 0) {
    CheckPastEqualPairs(x, y, *xs, *ys, equalPairs);
  } else {
    x->cursor = HeldNode(*xs, found - xs->firstLine);
    CheckMatch(x, y);
  }
  if (runState.linesEqual) {
    return false;
  }
  CountCheck(before, TraceOf(x, y), *view, found);
  view->from = found + 1;
  return true;
}

}  // namespace

// Finds what trying every position of "x" finds, trying only the
// positions where a check can have an effect. Why that is exact, and
// what it costs, is set out in docs/indexed-search.md: each pass finds
// the next such position from the last one on (ScanPass), in the window
// region by the chains or the exact index, near x's tail by the prefix
// hashes or the end runs, and runs the ordinary check there, so that
// reads and flags come about as when every position is tried. A run
// costs O((n + S) (H + log n) + sum of min(P, m, C log n)), with n the
// lines read, S the scans, H a line-identity look-up, P the check's
// pairs, m the lines a search holds, and the sum over the passes near
// the tail that follow a read of x, C the end runs that x's lines read
// before the pass change (O(1) a line unless they recur in y's
// read-ahead next to other lines; where they do, the runs are kept over
// stretches of kEndGram lines, which it then takes a period of more than
// eight lines recurring so to change).
void ScanIndexedPositions(FileState* x, FileState* y) {
  // The functions of a scan reach the search state through searchState.
  ThreadSearch();
  auto& searchCost = searchCounts.searchCost;
  auto& figures = searchCounts.figures;
  LineNode* cursor = x->cursor;
  int64_t cursorLine = x->cursorLine;
  int64_t count = RewindCursorBeside(x, y);
  bool endInRange = cursor == nullptr;
  runState.linesEqual = false;
  if (y->cursor != nullptr) {
    ++searchCost.scans;
    ++figures.scans;
    const int64_t pairs = PairsOfCheck();
    ScanView view;
    view.from = x->headLine;
    view.lastLine = endInRange ? cursorLine - 1 : cursorLine;
    ChainWalk walk;
    SearchLines* xs = LinesOf(x);
    SearchLines* ys = LinesOf(y);
    while (ScanPass(x, y, xs, ys, pairs, &view, &walk)) {
    }
    if (runState.linesEqual) {
      return;
    }
  }
  if (endInRange) {
    if (count >= 2) {
      runState.endReached = true;
    }
    x->cursor = nullptr;
    x->cursorLine = cursorLine;
    if (y->cursor == nullptr) {
      CheckMatch(x, y);
      return;
    }
  }
  x->cursor = cursor;
  x->cursorLine = cursorLine;
}

void StartIndexedSearch() {
  SearchState& state = ThreadSearch();
  auto& windowHashMask = searchCounts.windowHashMask;
  auto& lineHashMask = searchCounts.lineHashMask;
  auto& tableBase = searchCounts.tableBase;
  auto& searchCost = searchCounts.searchCost;
  auto& lineIds = state.lineIds;
  ClearSearchLines(LinesOf(&fileA));
  ClearSearchLines(LinesOf(&fileB));
  ClearLineIds(&lineIds);
  // Given back after a search of many distinct lines, as the identities.
  if (state.longestRuns.capacity() > (std::size_t{1} << 21)) {
    state.longestRuns = LargeArray<uint8_t>();
  }
  state.longestRuns.clear();
  searchCost = SearchCost{};
  tableBase =
      (uint64_t{LineHash("window", 6)} << 32 | LineHash("table", 5)) | 1;
  windowHashMask = tuning.weakWindowHashes ? uint32_t{7} : ~uint32_t{0};
  lineHashMask = tuning.weakLineHashes ? uint32_t{3} : ~uint32_t{0};
}

void ResetSearchIndex() {
  threadSearch = SearchState{};
  searchCounts = SearchCounts{};
}

SearchFigures GetSearchFigures() { return searchCounts.figures; }

}  // namespace duotext
