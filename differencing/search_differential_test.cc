// The fast paths against their step-by-step forms: the indexed
// search against the search that tries every position, and the walk in
// step that passes byte-equal stretches against the walk that reads every
// line. On many generated pairs both must write the same report, take the
// same records and end the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "differencing/match_search.h"
#include "differencing/search_index.h"
#include "tests/harness/compare_text.h"

namespace duotext {
namespace {

struct Pair {
  std::string a;
  std::string b;
  CompareSwitches switches;
};

// The lines, each ended by "end": an input file.
std::string Render(const std::vector<std::string>& lines,
                   const std::string& end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + end;
  }
  return text;
}

// A file of 0 to 40 lines over a small alphabet, so that equal lines
// abound; some lines carry trailing blanks, so TRAILING matters.
std::string RandomFile(std::mt19937* random, int alphabet) {
  // The two long lines agree in their first 140 characters: equal.
  static const std::string kLines[] = {"a",
                                       "b",
                                       "c",
                                       "",
                                       "a ",
                                       "d",
                                       "b  ",
                                       std::string(150, 'l'),
                                       std::string(140, 'l') + "x"};
  int count = std::uniform_int_distribution<int>(0, 40)(*random);
  std::string text;
  for (int i = 0; i < count; ++i) {
    text +=
        kLines[std::uniform_int_distribution<int>(0, alphabet - 1)(*random)];
    text += "\r\n";
  }
  return text;
}

// Now and then rules that change compared forms: equal forms of unequal
// lines must find the same matches on every path.
void AddRandomRules(std::mt19937* random, CompareSwitches* switches) {
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  if (below(4) != 0) {
    return;
  }
  static const char* const kPatterns[] = {"^a", "[bc]", "l+", "x|d", ""};
  IgnoreRules& rules = switches->ignore;
  rules.caseless = below(2) == 0;
  rules.spaceRuns = below(2) == 0;
  rules.allSpace = below(4) == 0;
  if (below(2) == 0) {
    rules.patterns.push_back(kPatterns[below(5)]);
  }
}

Pair RandomPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-3, -1, 0, 1, 1, 2, 2, 3, 4, 6};
  Pair pair;
  int alphabet = std::uniform_int_distribution<int>(2, 9)(*random);
  pair.a = RandomFile(random, alphabet);
  if (std::uniform_int_distribution<int>(0, 3)(*random) == 0) {
    // A near copy: a few lines changed, inserted or dropped.
    pair.b = pair.a;
    int edits = std::uniform_int_distribution<int>(1, 4)(*random);
    for (int i = 0; i < edits && !pair.b.empty(); ++i) {
      std::size_t at = std::uniform_int_distribution<std::size_t>(
          0, pair.b.size() - 1)(*random);
      at = pair.b.rfind('\n', at);
      at = at == std::string::npos ? 0 : at + 1;
      pair.b.insert(at, "e\r\n");
    }
  } else {
    pair.b = RandomFile(random, alphabet);
  }
  pair.switches.matchCriterion = kCriteria[std::uniform_int_distribution<int>(
      0, sizeof kCriteria / sizeof kCriteria[0] - 1)(*random)];
  pair.switches.markDifferences = (*random)() % 2 == 0;
  pair.switches.stripTrailingBlanks = (*random)() % 2 == 0;
  AddRandomRules(random, &pair.switches);
  return pair;
}

// Every switch of a run that may matter, then both inputs.
std::string Describe(const Pair& pair) {
  const CompareSwitches& s = pair.switches;
  return "criterion " + std::to_string(s.matchCriterion) +
         (s.markDifferences ? " MARK" : "") +
         (s.stripTrailingBlanks ? "" : " TRAILING") + ", width " +
         std::to_string(s.comparedWidth) +
         (s.characterSet == CharacterSet::MultiByte ? " UTF-8" : "") +
         ", heap " + std::to_string(s.heapCapacity) + ", buffer " +
         std::to_string(s.inputBufferBytes) +
         (s.indexedSearch ? ", indexed" : ", every position") +
         (s.weakWindowHashes ? ", weak hashes" : "") +
         (s.exactIndex == ExactIndexUse::kAtFirstScan    ? ", exact at once"
          : s.exactIndex == ExactIndexUse::kAtFirstWaste ? ", exact at waste"
                                                         : "") +
         (s.unified >= 0 ? ", unified " + std::to_string(s.unified) : "") +
         (s.beside > 0 ? ", beside" : "") +
         (s.ignore.caseless ? ", CASE" : "") +
         (s.ignore.spaceRuns ? ", SPACE" : "") +
         (s.ignore.allSpace ? ", ALLSPACE" : "") +
         (s.ignore.patterns.empty() ? ""
                                    : ", PATTERN " + s.ignore.patterns[0]) +
         "\na:\n" + pair.a + "b:\n" + pair.b;
}

// Runs "pair" with the switch "mode" off, then on; in a child process
// when "inChild", so that a stop can be seen.
std::pair<CompareOutcome, CompareOutcome> RunBothWays(
    Pair pair, bool CompareSwitches::*mode, bool inChild) {
  auto run = inChild ? CompareTextsInChild : CompareTexts;
  pair.switches.*mode = false;
  CompareOutcome off = run(pair.a, pair.b, pair.switches);
  pair.switches.*mode = true;
  CompareOutcome on = run(pair.a, pair.b, pair.switches);
  return {off, on};
}

// Whether two runs show the same: report, records taken and flags.
::testing::AssertionResult SameRun(const CompareOutcome& x,
                                   const CompareOutcome& y) {
  if (x.report != y.report) {
    return ::testing::AssertionFailure() << "reports differ:\n"
                                         << x.report << "---\n"
                                         << y.report;
  }
  if (x.recordsTaken != y.recordsTaken) {
    return ::testing::AssertionFailure() << "records taken: " << x.recordsTaken
                                         << " against " << y.recordsTaken;
  }
  if (x.heapRemaining != y.heapRemaining) {
    return ::testing::AssertionFailure()
           << "heap remaining: " << x.heapRemaining << " against "
           << y.heapRemaining;
  }
  if (x.noDifferences != y.noDifferences || x.longLineSeen != y.longLineSeen) {
    return ::testing::AssertionFailure() << "flags differ";
  }
  return ::testing::AssertionSuccess();
}

// A generator of pairs and the switch whose two settings must give the
// same runs.
struct Family {
  Pair (*generate)(std::mt19937*);
  bool CompareSwitches::*mode;
};

// Runs "count" pairs of "family" both ways in process: the same report,
// records and flags each time.
void ExpectSameRuns(const Family& family, uint32_t seed, int count) {
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    Pair pair = family.generate(&random);
    auto [off, on] = RunBothWays(pair, family.mode, false);
    ASSERT_TRUE(SameRun(off, on)) << Describe(pair);
  }
}

// Runs "count" pairs of "family" both ways in a child, each with a heap
// of 2 to "mostRecords" records and part of one more, after "prepare"
// (when given) has set what else the run needs: the same status and
// report each time, and many runs end in the heap's stop.
void ExpectSameStops(const Family& family, uint32_t seed, int count,
                     int mostRecords, void (*prepare)(Pair*)) {
  std::mt19937 random(seed);
  int stopped = 0;
  for (int i = 0; i < count; ++i) {
    Pair pair = family.generate(&random);
    pair.switches.heapCapacity =
        146 * std::uniform_int_distribution<int>(2, mostRecords)(random) +
        std::uniform_int_distribution<int>(0, 146)(random);
    if (prepare != nullptr) {
      prepare(&pair);
    }
    auto [off, on] = RunBothWays(pair, family.mode, true);
    ASSERT_EQ(off.status, on.status) << Describe(pair);
    ASSERT_EQ(off.report, on.report) << Describe(pair);
    ASSERT_TRUE(off.status == 0 || off.status == 2) << Describe(pair);
    stopped += off.status == 2;
  }
  // The heaps are small enough that many runs end in the stop.
  EXPECT_GT(stopped, 50);
}

const Family kRandomPairs = {RandomPair, &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReads) {
  ExpectSameRuns(kRandomPairs, 20261222, 4000);
}

TEST(SearchDifferentialTest, SameStopWhenTheHeapRunsOut) {
  ExpectSameStops(kRandomPairs, 4096, 600, 30, nullptr);
}

// One large search, then many small ones whose lines are the large
// one's: the index kept from the large search must hold none of its lines
// any more, whatever size its tables grew to.
TEST(SearchDifferentialTest, LaterSearchesSeeNoLinesOfEarlierOnes) {
  for (int region : {60, 3000}) {
    SCOPED_TRACE(region);
    std::string a;
    std::string b;
    for (int i = 0; i < region; ++i) {
      a += "L" + std::to_string(i) + "\r\n";
      b += "M" + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < 80; ++i) {
      std::string common;
      for (int k = 0; k < 7; ++k) {
        common += "c" + std::to_string(i) + "_" + std::to_string(k) + "\r\n";
      }
      // Each small difference brings back lines of the large region, on
      // both sides, so their hashes are looked up in both indexes.
      a += common + "M" + std::to_string(i % region) + "\r\nL" +
           std::to_string((i * 7) % region) + "\r\n";
      b += common + "L" + std::to_string(i % region) + "\r\n";
    }
    CompareSwitches switches;
    switches.indexedSearch = false;
    CompareOutcome every = CompareTexts(a, b, switches);
    switches.indexedSearch = true;
    // On the chains, and on the exact index whose automata and line
    // identities each search starts afresh.
    for (ExactIndexUse use :
         {ExactIndexUse::kWhenChainsWaste, ExactIndexUse::kAtFirstScan}) {
      switches.exactIndex = use;
      CompareOutcome indexed = CompareTexts(a, b, switches);
      EXPECT_EQ(every.report, indexed.report);
      EXPECT_EQ(every.recordsTaken, indexed.recordsTaken);
    }
    // The small differences are found one by one, not merged into one.
    int blocks = 0;
    for (std::size_t at = every.report.find("*\n"); at != std::string::npos;
         at = every.report.find("*\n", at + 1)) {
      ++blocks;
    }
    EXPECT_GT(blocks, 80);
  }
}

// A pair made of runs of equal lines, some longer and some shorter than
// the criterion, over two or three texts, so that a search meets many
// equal positions whose runs end just before, at or after the criterion
// and at the files' ends: "b" is "a" with a few runs grown, shrunk or
// replaced, or cut short, or lengthened at its end. Criteria from the
// smallest to the largest, read buffers small and large, and window
// hashes that collide all the time in a part of the runs.
Pair RunsPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-32768, -1, 0, 1, 2, 3, 4, 6, 9, 32767};
  static const char* const kTexts[] = {"", "}", "x"};
  static const std::size_t kBuffers[] = {1, 3, 64, 4096};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  int16_t criterion = kCriteria[below(10)];
  int longest = criterion > 1 && criterion < 12 ? 2 * criterion : 8;
  int alphabet = 2 + below(2);
  std::vector<std::pair<int, int>> runs;  // text, length
  int count = 1 + below(12);
  for (int i = 0; i < count; ++i) {
    runs.push_back({below(alphabet), 1 + below(longest)});
  }
  std::vector<std::pair<int, int>> other = runs;
  int edits = below(4);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = static_cast<std::size_t>(below(other.size()));
    switch (below(3)) {
      case 0:
        other[at].second = 1 + below(longest);
        break;
      case 1:
        other[at].first = below(alphabet);
        break;
      default:
        other.insert(other.begin() + at, {below(alphabet), 1 + below(3)});
        break;
    }
  }
  if (below(4) == 0) {
    other.resize(1 + below(other.size()));
  } else if (below(4) == 0) {
    other.push_back({below(alphabet), 1 + below(longest)});
  }
  auto render = [](const std::vector<std::pair<int, int>>& lines) {
    std::string text;
    for (auto [line, length] : lines) {
      for (int k = 0; k < length; ++k) {
        text += kTexts[line];
        text += "\n";
      }
    }
    return text;
  };
  Pair pair;
  pair.a = render(runs);
  pair.b = render(other);
  if (below(2) == 0) {
    std::swap(pair.a, pair.b);
  }
  pair.switches.matchCriterion = criterion;
  pair.switches.inputBufferBytes = kBuffers[below(4)];
  pair.switches.weakWindowHashes = below(3) == 0;
  return pair;
}

const Family kRunsPairs = {RunsPair, &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsOnRunsOfEqualLines) {
  ExpectSameRuns(kRunsPairs, 65536, 6000);
}

TEST(SearchDifferentialTest, SameStopOnRunsOfEqualLines) {
  ExpectSameStops(kRunsPairs, 32767, 600, 40,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// The same pairs with the exact index from every search's first scan, or
// from the first chain entry walked in vain, so that it and the turn to it
// are tried on small inputs too, where the chains would never turn.
ExactIndexUse EarlyExactIndex(std::mt19937* random) {
  return (*random)() % 2 == 0 ? ExactIndexUse::kAtFirstScan
                              : ExactIndexUse::kAtFirstWaste;
}
Pair ExactRandomPair(std::mt19937* random) {
  Pair pair = RandomPair(random);
  pair.switches.exactIndex = EarlyExactIndex(random);
  return pair;
}
Pair ExactRunsPair(std::mt19937* random) {
  Pair pair = RunsPair(random);
  pair.switches.exactIndex = EarlyExactIndex(random);
  return pair;
}
const Family kExactRandomPairs = {ExactRandomPair,
                                  &CompareSwitches::indexedSearch};
const Family kExactRunsPairs = {ExactRunsPair, &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, ExactIndexGivesTheSameReportsAndReads) {
  ExpectSameRuns(kExactRandomPairs, 7, 3000);
  ExpectSameRuns(kExactRunsPairs, 8, 4000);
}

TEST(SearchDifferentialTest, ExactIndexGivesTheSameStop) {
  ExpectSameStops(kExactRandomPairs, 9, 300, 30, nullptr);
  ExpectSameStops(kExactRunsPairs, 10, 300, 40,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// Pairs built to make a search walk equal positions in vain, small: one
// line throughout against runs of it broken by other lines (each its own,
// or one text every k-th line), pieces of a cycle at every phase against
// the cycle, Thue-Morse against Fibonacci bits, empty lines against some
// "0" lines, random lines of two to four values, two periods of one
// alphabet. Criteria around the runs' length and from the smallest to
// the largest, every line end, read buffers small and large, weak window
// hashes and the exact index early in some runs.
Pair HardPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-32768, -1, 0,  1,  2,    3,    5,
                                      6,      7,  20, 50, 1000, 32767};
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  static const std::size_t kBuffers[] = {1, 3, 64, 4096};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  int lines = 1 + below(260);
  int period = 1 + below(12);
  std::vector<std::string> a;
  std::vector<std::string> b;
  switch (below(7)) {
    case 0:
      for (int i = 0; i < lines; ++i) {
        a.push_back(i % (period + 1) < period ? "x" : "d" + std::to_string(i));
        b.push_back("x");
      }
      break;
    case 1:
      for (int i = 0; i < lines; ++i) {
        a.push_back("x");
        b.push_back(i % (period + 1) == period ? "y" : "x");
      }
      break;
    case 2: {
      int cycle = 2 + below(7);
      int piece = 1 + below(cycle);
      for (int i = 0; i < lines / (piece + 1) + 1; ++i) {
        for (int k = 0; k < piece; ++k) {
          a.push_back("c" + std::to_string((i + k) % cycle));
        }
        a.push_back("S");
      }
      for (int i = 0; i < lines; ++i) {
        b.push_back("c" + std::to_string(i % cycle));
      }
      break;
    }
    case 3: {
      std::string fibonacci = "0";
      while (fibonacci.size() < static_cast<std::size_t>(lines)) {
        std::string next;
        for (char bit : fibonacci) {
          next += bit == '0' ? "01" : "0";
        }
        fibonacci.swap(next);
      }
      for (int i = 0; i < lines; ++i) {
        a.push_back(__builtin_popcount(static_cast<unsigned>(i)) % 2 ? "1"
                                                                     : "0");
        b.push_back(std::string(1, fibonacci[static_cast<std::size_t>(i)]));
      }
      break;
    }
    case 4:
      for (int i = 0; i < lines; ++i) {
        a.push_back("");
        b.push_back(i % (period + 1) == period ? "0" : "");
      }
      break;
    case 5: {
      int values = 2 + below(3);
      for (int i = 0; i < lines; ++i) {
        a.push_back(std::to_string(below(values)));
        b.push_back(std::to_string(below(values)));
      }
      break;
    }
    default: {
      int other = 1 + below(12);
      for (int i = 0; i < lines; ++i) {
        a.push_back(std::to_string(i % period % 3));
        b.push_back(std::to_string(i % other % 3));
      }
      break;
    }
  }
  // The files' lengths apart, and now and then a common start.
  b.resize(static_cast<std::size_t>(std::max(1, lines + below(21) - 10)), "x");
  if (below(4) == 0) {
    a.insert(a.begin(), "first");
    b.insert(b.begin(), "first");
  }
  Pair pair;
  std::string end = kEnds[below(3)];
  pair.a = Render(a, end);
  pair.b = Render(b, end);
  if (below(2) == 0) {
    std::swap(pair.a, pair.b);
  }
  pair.switches.matchCriterion =
      below(3) == 0 ? static_cast<int16_t>(period + below(3))
                    : kCriteria[below(sizeof kCriteria / sizeof kCriteria[0])];
  pair.switches.inputBufferBytes = kBuffers[below(4)];
  pair.switches.weakWindowHashes = below(4) == 0;
  if (below(2) == 0) {
    pair.switches.exactIndex = EarlyExactIndex(random);
  }
  return pair;
}

const Family kHardPairs = {HardPair, &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsOnHardPairs) {
  ExpectSameRuns(kHardPairs, 1597, 3000);
}

TEST(SearchDifferentialTest, SameStopOnHardPairs) {
  ExpectSameStops(kHardPairs, 2584, 400, 300,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// The exact index runs a check only where it has an effect: with window
// hashes that collide all the time, the chains run many checks that
// change nothing, the exact index none.
TEST(SearchDifferentialTest, ExactIndexRunsNoIdleCheck) {
  std::mt19937 random(4181);
  int64_t idleOnChains = 0;
  for (int i = 0; i < 1500; ++i) {
    Pair pair = i % 2 == 0 ? HardPair(&random) : RunsPair(&random);
    pair.switches.weakWindowHashes = true;
    pair.switches.exactIndex = ExactIndexUse::kWhenChainsWaste;
    CompareTexts(pair.a, pair.b, pair.switches);
    idleOnChains += GetSearchFigures().idleChecks;
    pair.switches.exactIndex = ExactIndexUse::kAtFirstScan;
    CompareTexts(pair.a, pair.b, pair.switches);
    ASSERT_EQ(0, GetSearchFigures().idleChecks) << Describe(pair);
  }
  EXPECT_GT(idleOnChains, 100);
}

// "count" lines "line", then "last".
std::vector<std::string> RunThenLine(std::size_t count, const char* line,
                                     const char* last) {
  std::vector<std::string> lines(count, line);
  lines.push_back(last);
  return lines;
}

// Long pairs of the hard kinds at the criteria they defeat: the chains
// walk equal positions in vain until the search turns to the exact
// index by itself, and the runs stay those of the step-by-step scan.
// Pairs of unique or few repeated lines never need it.
TEST(SearchDifferentialTest, TurnsToTheExactIndexWhereChainsWalkInVain) {
  static const struct {
    const char* name;
    std::vector<std::string> a;
    std::vector<std::string> b;
    int16_t criterion;
    bool exact;
  } kCases[] = {
      {"runs of 5 and a line", {"x", "x", "x", "x", "x", "d"}, {"x"}, 6, true},
      {"every 6th changed", {"x"}, {"x", "x", "x", "x", "x", "y"}, 6, true},
      {"every 49th changed, criterion 50",
       {"x"},
       RunThenLine(48, "x", "y"),
       50,
       true},
      {"empty lines, every 3rd a 0", {""}, {"", "", "0"}, 6, true},
      {"alternating", {"a", "b"}, {"a", "c"}, 6, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> a;
    std::vector<std::string> b;
    for (std::size_t i = 0; i < 1200; ++i) {
      a.push_back(c.a[i % c.a.size()]);
      b.push_back(c.b[i % c.b.size()]);
    }
    Pair pair{Render(a, "\n"), Render(b, "\n"), {}};
    pair.switches.matchCriterion = c.criterion;
    pair.switches.indexedSearch = true;
    CompareOutcome indexed = CompareTexts(pair.a, pair.b, pair.switches);
    EXPECT_EQ(c.exact, GetSearchFigures().exactSearches > 0);
    pair.switches.indexedSearch = false;
    CompareOutcome every = CompareTexts(pair.a, pair.b, pair.switches);
    EXPECT_TRUE(SameRun(every, indexed));
  }
}

// Long files of a few repeated lines, where a search holds thousands of
// equal positions, with the criteria of real use and the largest.
TEST(SearchDifferentialTest, SameReportsOnLongRepeatedFiles) {
  static const struct {
    const char* name;
    std::vector<std::string> a;
    std::vector<std::string> b;
    int16_t criterion;
  } kCases[] = {
      {"alternating", {"a", "b"}, {"a", "c"}, 6},
      {"paragraphs", {"", "old"}, {"", "new"}, 2},
      {"blocks",
       {"u", "s", "s", "s", "s", "s", "s", "s"},
       {"v", "s", "s", "s", "s", "s", "s", "s"},
       9},
      {"blocks, largest criterion",
       {"u", "s", "s", "s"},
       {"s", "s", "v"},
       32767},
      {"braces", {"", "}", "", "{", "x", "", "}"}, {"", "}", "{", "", "y"}, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string a;
    std::string b;
    for (int i = 0; i < 3000; ++i) {
      a += c.a[static_cast<std::size_t>(i) % c.a.size()] + "\n";
      b += c.b[static_cast<std::size_t>(i) % c.b.size()] + "\n";
    }
    Pair pair{a, b, {}};
    pair.switches.matchCriterion = c.criterion;
    auto [every, indexed] =
        RunBothWays(pair, &CompareSwitches::indexedSearch, false);
    EXPECT_TRUE(SameRun(every, indexed));
  }
}

// One file opens with a long run of one line, the other with as long a run
// of another and then a few lines of the first: the search holds hundreds
// of equal positions, and the match is at the earliest of them.
TEST(SearchDifferentialTest, MatchesAtTheFirstOfManyEqualPositions) {
  static const struct {
    int run;
    int copies;
    int16_t criterion;
  } kCases[] = {{300, 2, 2}, {1000, 6, 6}, {700, 3, 9}, {300, 1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("run " + std::to_string(c.run) + ", criterion " +
                 std::to_string(c.criterion));
    std::string a;
    std::string b;
    for (int i = 0; i < c.run; ++i) {
      a += "x\n";
      b += "w\n";
    }
    for (int i = 0; i < c.copies; ++i) {
      b += "x\n";
    }
    a += "end\n";
    b += "end\n";
    Pair pair{a, b, {}};
    pair.switches.matchCriterion = c.criterion;
    auto [every, indexed] =
        RunBothWays(pair, &CompareSwitches::indexedSearch, false);
    EXPECT_TRUE(SameRun(every, indexed));
  }
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// Lines for pairs that agree over long stretches: long lines (two of
// them equal once cut), trailing blanks, a bare CR and a bare LF (text
// with LF ends, a line end with CR ends), a Ctrl-Z, lines whose UTF-8
// characters are fewer than their bytes, on both sides of the width, and
// lines of many lengths, which grow the records of whole lines.
const std::string kStretchLines[] = {
    "a",
    "b",
    "",
    "a  ",
    "}",
    std::string(150, 'l'),
    std::string(140, 'l') + "x",
    std::string(139, 'm'),
    std::string(140, 'm'),
    "x\ry",
    "p\nq",
    "some longer line of text, 40 characters",
    "z\x1az",
    Repeated("\xc3\xa9", 100) + "A",
    Repeated("\xc3\xa9", 140),
    Repeated("\xe6\x97\xa5", 50),
    std::string(70, 'v') + "\xf4\x90\x80\x80" + std::string(70, 'v'),
    std::string(300, 'c') + "   ",
    std::string(65, 'd'),
    std::string(63, 'e') + "  "};

// A pair that agrees over long stretches, so that the walk in step passes
// them without reading line by line: a few edits, a file's line ends
// (LF, CR LF, CR alone, LF after a first line in CR LF, or CR LF lines
// and then LF ones, which the reader takes with CR ends), sometimes a
// Ctrl-Z among the text or after it, or a last byte changed, widths below
// and above a block and whole lines, bytes or UTF-8 characters, and read
// buffers of every size.
Pair StretchPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-2, 0, 1, 2, 3, 6};
  static const int kWidths[] = {140, 140, 1, 5, 64, 65, 300, 0, 0, 0};
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  static const std::size_t kBuffers[] = {1,   2,    3,    7,    64,   100,
                                         333, 4095, 4096, 4097, 65536};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  std::vector<std::string> lines;
  int count = 1 + below(300);
  int alphabet = 1 + below(static_cast<int>(std::size(kStretchLines)));
  for (int i = 0; i < count; ++i) {
    lines.push_back(kStretchLines[below(alphabet)]);
  }
  std::vector<std::string> other = lines;
  int edits = below(4);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = static_cast<std::size_t>(below(other.size() + 1));
    switch (below(3)) {
      case 0:
        other.insert(other.begin() + at, "e");
        break;
      case 1:
        if (at < other.size()) {
          other.erase(other.begin() + at);
        }
        break;
      default:
        if (at < other.size()) {
          other[at] += "e";
        }
        break;
    }
  }
  std::string endA = kEnds[below(3)];
  std::string endB = below(4) == 0 ? kEnds[below(3)] : endA;
  Pair pair;
  pair.a = Render(lines, endA);
  pair.b = Render(other, endB);
  if (below(6) == 0) {
    // CR LF ends the first line only, a bare LF the others: LF ends for
    // both files, the first one's CR dropped, so that the lines agree
    // where the bytes may not.
    pair.a = "first\r\n" + Render(lines, "\n");
    pair.b = (below(2) == 0 ? "first\n" : "first\r\n") + Render(other, "\n");
  }
  if (below(6) == 0) {
    // CR LF lines, then LF lines: CR ends where the first 4096 bytes hold
    // no bare LF, so that the LF lines end at their bare LFs.
    std::size_t half = lines.size() / 2;
    std::vector<std::string> head(lines.begin(), lines.begin() + half);
    std::vector<std::string> tail(lines.begin() + half, lines.end());
    pair.a = Render(head, "\r\n") + Render(tail, "\n");
    if (below(2) == 0) {
      pair.b = pair.a;
    }
  }
  if (below(8) == 0) {
    std::size_t at = static_cast<std::size_t>(below(pair.a.size() + 1));
    pair.a.insert(at, "\x1a");
    if (below(2) == 0 && at <= pair.b.size()) {
      pair.b.insert(at, "\x1a");
    }
  }
  if (below(10) == 0) {
    // The end-of-file mark and the padding after it.
    std::string padding(static_cast<std::size_t>(1 + below(300)), '\x1a');
    pair.a += padding;
    pair.b += below(2) == 0 ? padding : "\x1a";
  }
  if (below(8) == 0 && !pair.b.empty()) {
    pair.b.back() = pair.b.back() == 'z' ? 'y' : 'z';
  }
  pair.switches.matchCriterion = kCriteria[below(6)];
  pair.switches.markDifferences = below(2) == 0;
  pair.switches.stripTrailingBlanks = below(2) == 0;
  pair.switches.indexedSearch = below(2) == 0;
  pair.switches.inputBufferBytes = kBuffers[below(11)];
  pair.switches.comparedWidth = kWidths[below(10)];
  pair.switches.characterSet =
      below(2) == 0 ? CharacterSet::Bytes : CharacterSet::MultiByte;
  pair.switches.showHeapUse = below(2) == 0;
  pair.switches.withSummary = true;
  AddRandomRules(random, &pair.switches);
  return pair;
}

const Family kStretchPairs = {StretchPair,
                              &CompareSwitches::skipEqualStretches};

TEST(StretchDifferentialTest, SameReportsAndRecords) {
  ExpectSameRuns(kStretchPairs, 1073741824, 3000);
}

// Read buffers of a few bytes are tried in process; in a child their many
// reads only cost time.
void TakeBuffersOfAtLeast64Bytes(Pair* pair) {
  pair->switches.inputBufferBytes =
      std::max<std::size_t>(pair->switches.inputBufferBytes, 64);
}

// Heaps that run out at the walk's third or fourth record, or in a search
// after a long equal stretch.
TEST(StretchDifferentialTest, SameStopWhenTheHeapRunsOut) {
  ExpectSameStops(kStretchPairs, 146, 500, 12, TakeBuffersOfAtLeast64Bytes);
}

// A stretch pair written as a unified diff with 0 to 5 lines of context,
// or side by side: records keep whole lines, with or without their line
// ends, and the equal lines around each block are kept, from records or
// from the read buffers where a stretch is passed at once.
Pair StretchPairInAnotherForm(std::mt19937* random) {
  static const int kContexts[] = {0, 1, 3, 5};
  Pair pair = StretchPair(random);
  if ((*random)() % 2 == 0) {
    pair.switches.unified = kContexts[(*random)() % 4];
  } else {
    pair.switches.beside = 80;
  }
  return pair;
}

const Family kStretchPairsInOtherForms = {StretchPairInAnotherForm,
                                          &CompareSwitches::skipEqualStretches};

TEST(StretchDifferentialTest, SameReportsAndRecordsInTheOtherForms) {
  ExpectSameRuns(kStretchPairsInOtherForms, 20261224, 3000);
}

TEST(StretchDifferentialTest, SameStopInTheOtherForms) {
  ExpectSameStops(kStretchPairsInOtherForms, 292, 400, 12,
                  TakeBuffersOfAtLeast64Bytes);
}

}  // namespace
}  // namespace duotext
