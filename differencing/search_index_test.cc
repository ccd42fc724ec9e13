// The indexed search against the search that tries every position: on
// many generated pairs both must write the same report, take the same
// records and end the same way.

#include "differencing/search_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "differencing/ignored_lines.h"
#include "differencing/line_hash.h"
#include "differencing/match_search.h"
#include "testing/compare_text.h"
#include "testing/paired_runs.h"

namespace duotext {
namespace {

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
  pair.switches.weakLineHashes = below(4) == 0;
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
  pair.switches.weakLineHashes = below(4) == 0;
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

// Pairs whose changed regions hold lines that take no part in the search:
// blank lines, lines of blanks, and comment lines that a pattern empties,
// among lines over a small alphabet (equal lines abound) and lines of
// their own (a rewrite). "b" is "a" with lines rewritten, inserted,
// dropped and ignored lines strewn in, or another file; now and then one
// ends in ignored lines. Criteria from the smallest to the largest, read
// buffers small and large.
Pair IgnoredLinesPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-32768, -1, 0, 1, 1,  2,
                                      2,      3,  4, 6, 50, 1000};
  static const char* const kIgnored[] = {"", "  ", "# note", "#"};
  static const std::size_t kBuffers[] = {1, 3, 64, 4096};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  const int alphabet = 2 + below(6);
  const int ignoredEvery = 2 + below(10);
  auto line = [&](int serial) -> std::string {
    if (below(ignoredEvery) == 0) {
      return kIgnored[below(4)];
    }
    if (below(3) == 0) {
      return "u" + std::to_string(serial);
    }
    return std::string(1, static_cast<char>('a' + below(alphabet)));
  };
  const int lines = below(3) == 0 ? below(400) : below(60);
  std::vector<std::string> a;
  for (int i = 0; i < lines; ++i) {
    a.push_back(line(i));
  }
  std::vector<std::string> b;
  if (below(4) == 0) {
    for (int i = 0; i < lines + below(21) - 10; ++i) {
      b.push_back(line(1000 + i));
    }
  } else {
    const int changes = 1 + below(20);
    for (int i = 0; i < lines; ++i) {
      if (below(lines / changes + 1) != 0) {
        b.push_back(a[static_cast<std::size_t>(i)]);
        continue;
      }
      switch (below(4)) {
        case 0:
          b.push_back(line(2000 + i));
          break;
        case 1:
          b.push_back(kIgnored[below(4)]);
          b.push_back(a[static_cast<std::size_t>(i)]);
          break;
        case 2:
          break;
        default: {
          // A rewritten stretch with ignored lines among its lines.
          const int length = 1 + below(30);
          for (int k = 0; k < length; ++k) {
            b.push_back(line(3000 + 40 * i + k));
          }
          break;
        }
      }
    }
  }
  if (below(4) == 0) {
    b.push_back(kIgnored[below(4)]);
  }
  Pair pair;
  pair.a = Render(a, "\n");
  pair.b = Render(b, "\n");
  if (below(2) == 0) {
    std::swap(pair.a, pair.b);
  }
  pair.switches.matchCriterion =
      kCriteria[below(sizeof kCriteria / sizeof kCriteria[0])];
  pair.switches.inputBufferBytes = kBuffers[below(4)];
  pair.switches.markDifferences = below(2) == 0;
  pair.switches.stripTrailingBlanks = below(4) != 0;
  const int rules = 1 + below(3);
  pair.switches.ignore.blankLines = (rules & 1) != 0;
  if ((rules & 2) != 0) {
    pair.switches.ignore.patterns.push_back("^#.*");
  }
  if (below(2) == 0) {
    pair.switches.exactIndex = EarlyExactIndex(random);
  }
  return pair;
}

const Family kIgnoredLinesPairs = {IgnoredLinesPair,
                                   &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsPastIgnoredLines) {
  ExpectSameRuns(kIgnoredLinesPairs, 4181, 4000);
}

TEST(SearchDifferentialTest, SameStopPastIgnoredLines) {
  ExpectSameStops(kIgnoredLinesPairs, 6765, 400, 200,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// The lines of "text", each ended by "end".
std::vector<std::string> SplitLines(const std::string& text,
                                    const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find(end, at);
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// Makes "a" and "b" the files of "pair", each with lines that take no
// part in the search (blank lines, lines of blanks, comment lines that a
// pattern empties) strewn among its lines at a rate of its own, under
// BLANKLINES, a pattern or both.
void StrewIgnoredLines(std::mt19937* random, std::vector<std::string> a,
                       std::vector<std::string> b, const std::string& end,
                       Pair* pair) {
  static const char* const kIgnored[] = {"", "  ", "# note", "#"};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  for (std::vector<std::string>* lines : {&a, &b}) {
    const int every = 2 + below(9);
    std::vector<std::string> strewn;
    for (const std::string& line : *lines) {
      while (below(every) == 0) {
        strewn.push_back(kIgnored[below(4)]);
      }
      strewn.push_back(line);
    }
    lines->swap(strewn);
  }
  pair->a = Render(a, end);
  pair->b = Render(b, end);
  pair->switches.stripTrailingBlanks = below(4) != 0;
  const int rules = 1 + below(3);
  pair->switches.ignore.blankLines = (rules & 1) != 0;
  if ((rules & 2) != 0) {
    pair->switches.ignore.patterns.push_back("^#.*");
  }
}

// The pairs built to make a search walk equal positions in vain, or
// braces among blank lines with the middle rewritten, with ignored lines
// strewn in: the lines that take part repeat, so that many held lines
// equal each new one and long runs of them agree, at every criterion the
// hard pairs draw. The hard pairs' weak line hashes make distinct lines
// collide in the identities.
Pair IgnoredHardPair(std::mt19937* random) {
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  Pair pair = HardPair(random);
  std::string end = pair.a.find("\r\n") != std::string::npos ||
                            pair.b.find("\r\n") != std::string::npos
                        ? "\r\n"
                    : pair.a.find('\n') != std::string::npos ||
                            pair.b.find('\n') != std::string::npos
                        ? "\n"
                        : "\r";
  std::vector<std::string> a = SplitLines(pair.a, end);
  std::vector<std::string> b = SplitLines(pair.b, end);
  if (below(4) == 0) {
    a.clear();
    b.clear();
    const int lines = below(400);
    for (int i = 0; i < lines; ++i) {
      const int pick = below(10);
      const std::string line = pick < 4   ? ""
                               : pick < 6 ? "}"
                               : pick < 7 ? "{"
                                          : "s" + std::to_string(below(4));
      a.push_back(line);
      const bool middle = i >= lines / 4 && i < lines - lines / 4;
      b.push_back(middle && pick >= 7 ? "t" + std::to_string(i) : line);
    }
  }
  StrewIgnoredLines(random, a, b, end, &pair);
  return pair;
}

const Family kIgnoredHardPairs = {IgnoredHardPair,
                                  &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsPastIgnoredRepeats) {
  ExpectSameRuns(kIgnoredHardPairs, 10946, 2500);
}

TEST(SearchDifferentialTest, SameStopPastIgnoredRepeats) {
  ExpectSameStops(kIgnoredHardPairs, 17711, 300, 200,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// The exact index's tables of windows against its automata, on the hard
// pairs and the runs with the exact index early: the same reports, reads
// and flags. Weak window hashes crowd the tables, which turns the search
// to the automata in the middle of a search.
Pair HardExactPair(std::mt19937* random) {
  Pair pair = HardPair(random);
  pair.switches.exactIndex = EarlyExactIndex(random);
  return pair;
}

TEST(SearchDifferentialTest, WindowTablesFindWhatAutomataFind) {
  ExpectSameRuns({HardExactPair, &CompareSwitches::windowTables}, 4181, 3000);
  ExpectSameRuns({ExactRunsPair, &CompareSwitches::windowTables}, 6765, 3000);
  ExpectSameStops({HardExactPair, &CompareSwitches::windowTables}, 10946, 300,
                  300, nullptr);
}

// Lines 0 to count - 1 of "a" against those of "b", then the other way
// round: step by step, then indexed with the switch "toggle" off and on,
// each with the same report and records taken; the figure "path" counts
// the indexed search taking the path the case is about, which it must
// take exactly when the switch is on and "taken" says so.
void ExpectSameWithSwitchEitherWay(const char* name, std::string (*a)(int),
                                   std::string (*b)(int), int count,
                                   CompareSwitches switches,
                                   bool CompareSwitches::*toggle,
                                   int64_t SearchFigures::*path, bool taken) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int i = 0; i < count; ++i) {
    first.push_back(a(i));
    second.push_back(b(i));
  }
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(std::string(name) + (swapped ? ", swapped" : ""));
    const std::string x = Render(swapped ? second : first, "\n");
    const std::string y = Render(swapped ? first : second, "\n");
    switches.indexedSearch = false;
    const CompareOutcome every = CompareTexts(x, y, switches);
    switches.indexedSearch = true;
    for (bool on : {false, true}) {
      switches.*toggle = on;
      const CompareOutcome indexed = CompareTexts(x, y, switches);
      EXPECT_EQ(every.report, indexed.report);
      EXPECT_EQ(every.recordsTaken, indexed.recordsTaken);
      EXPECT_EQ(GetSearchFigures().*path > 0, on && taken);
    }
  }
}

// Windows mostly distinct outgrow what the tables may hold, and the
// search turns to the automata after thousands of lines; windows that
// repeat stay in the tables to the end, and so do windows of distinct
// lines that a run of repeated lines rules out (a run longer than the
// other file holds) or that the table meets near its head. Both as the
// step-by-step scan, with either file the one whose windows give way.
TEST(SearchDifferentialTest, WindowTablesTurnToAutomataWhereWindowsDiffer) {
  // Line i of a pair's first and second file.
  using Line = std::string (*)(int);
  struct Case {
    const char* name;
    Line a;
    Line b;
    bool turns;
  };
  const Case cases[] = {
      // Repeated lines against repeated lines with a marker: few windows.
      {"one line", [](int) -> std::string { return "x"; },
       [](int i) -> std::string { return i % 7 == 6 ? "y" : "x"; }, false},
      // Runs of five and a distinct line against runs of six with a
      // marker: every window of the first file differs, but the other
      // file's windows are ruled out by their runs or met near the head.
      {"runs of five",
       [](int i) -> std::string {
         return i % 6 < 5 ? "x" : "d" + std::to_string(i);
       },
       [](int i) -> std::string { return i % 7 == 6 ? "y" : "x"; }, false},
      // Distinct lines against the same lines with neighbours swapped:
      // every window of either file is distinct and found nowhere.
      {"swapped neighbours",
       [](int i) -> std::string { return "d" + std::to_string(i); },
       [](int i) -> std::string { return "d" + std::to_string(i ^ 1); }, true},
  };
  for (const Case& test : cases) {
    CompareSwitches switches;
    switches.matchCriterion = 6;
    switches.exactIndex = ExactIndexUse::kAtFirstScan;
    ExpectSameWithSwitchEitherWay(test.name, test.a, test.b, 12000, switches,
                                  &CompareSwitches::windowTables,
                                  &SearchFigures::turnsToAutomata, test.turns);
  }
}

// Windows of many repeated lines whose chains of single lines are long:
// the chains of longer windows are put off while walking the positions
// one by one costs less, and built in the middle of a search once it
// costs as much. Long runs of one line among distinct lines need them
// rarely; lines of two texts at every scan, and the search goes on to
// the exact index. Both as the step-by-step
// scan, either way round, walking first and chaining at once, and as
// the step-by-step scan on random pairs of runs and hard pairs.
TEST(SearchDifferentialTest, WalksBeforeChainsFindWhatChainsFind) {
  using Line = std::string (*)(int);
  struct Case {
    const char* name;
    Line a;
    Line b;
    int criterion;
    bool chainsAfterWalks;
  };
  const Case cases[] = {
      {"runs among distinct lines",
       [](int i) -> std::string {
         return i % 60 < 40 ? "x" : "d" + std::to_string(i);
       },
       [](int i) -> std::string {
         return i % 60 < 40     ? "x"
                : i % 180 == 59 ? "e"
                                : "d" + std::to_string(i);
       },
       20, false},
      // Two texts in an order of their own in each file: a window of
      // twenty is met nowhere, and every scan walks all the positions.
      {"two texts",
       [](int i) -> std::string {
         return (static_cast<uint32_t>(i) * 2654435761u) >> 31 ? "p" : "q";
       },
       [](int i) -> std::string {
         return (static_cast<uint32_t>(i) * 2246822519u) >> 31 ? "p" : "q";
       },
       20, true},
      // The same at windows of three, met a few positions on: the walks
      // stay short, and no chain of longer windows is built.
      {"two texts, short windows",
       [](int i) -> std::string {
         return (static_cast<uint32_t>(i) * 2654435761u) >> 31 ? "p" : "q";
       },
       [](int i) -> std::string {
         return (static_cast<uint32_t>(i) * 2246822519u) >> 31 ? "p" : "q";
       },
       3, false},
  };
  for (const Case& test : cases) {
    CompareSwitches switches;
    switches.matchCriterion = static_cast<int16_t>(test.criterion);
    ExpectSameWithSwitchEitherWay(test.name, test.a, test.b, 6000, switches,
                                  &CompareSwitches::walkBeforeChains,
                                  &SearchFigures::chainsAfterWalks,
                                  test.chainsAfterWalks);
  }
  ExpectSameRuns({RunsPair, &CompareSwitches::walkBeforeChains}, 10, 3000);
  ExpectSameRuns({HardPair, &CompareSwitches::walkBeforeChains}, 11, 2000);
}

// Runs of one line broken by a marker against runs of other lengths
// broken by the same markers: the windows of one file hold runs the
// other holds or lacks by one line, and the ends of one file start or
// end with runs just shorter or longer than the criterion, so that the
// runs that rule windows and ends out decide at their bounds. As the
// step-by-step scan, either way round, on the tables and the automata.
TEST(SearchDifferentialTest, RunsRuleOutWindowsAndEndsExactly) {
  // Each file: blocks of "x" lines, then "z" lines, then a marker.
  struct Case {
    int criterion;
    int xRunA;
    int zRunA;
    int xRunB;
    int zRunB;
  };
  const Case cases[] = {
      {6, 5, 0, 6, 0},      {6, 6, 0, 6, 0},      {6, 7, 0, 5, 0},
      {6, 3, 0, 7, 0},      {6, 1, 0, 2, 0},      {6, 2, 2, 2, 3},
      {6, 3, 2, 2, 3},      {6, 1, 4, 4, 1},      {50, 49, 0, 50, 0},
      {50, 50, 0, 49, 0},   {50, 51, 0, 48, 0},   {50, 25, 0, 51, 0},
      {50, 20, 20, 20, 21}, {50, 30, 19, 19, 30},
  };
  for (const Case& test : cases) {
    // The k-th marker of both files is the same line.
    auto runs = [](int xRun, int zRun, int lines) {
      std::vector<std::string> file;
      const int block = xRun + zRun + 1;
      for (int i = 0; i < lines; ++i) {
        const int at = i % block;
        file.push_back(at < xRun          ? "x"
                       : at < xRun + zRun ? "z"
                                          : "d" + std::to_string(i / block));
      }
      return file;
    };
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::to_string(test.criterion) + ": " +
                   std::to_string(test.xRunA) + "/" +
                   std::to_string(test.zRunA) + " against " +
                   std::to_string(test.xRunB) + "/" +
                   std::to_string(test.zRunB) + (swapped ? ", swapped" : ""));
      std::vector<std::string> a = runs(test.xRunA, test.zRunA, 3000);
      std::vector<std::string> b = runs(test.xRunB, test.zRunB, 3000);
      if (swapped) {
        a.swap(b);
      }
      CompareSwitches switches;
      switches.matchCriterion = static_cast<int16_t>(test.criterion);
      switches.exactIndex = ExactIndexUse::kAtFirstScan;
      switches.indexedSearch = false;
      const CompareOutcome every =
          CompareTexts(Render(a, "\n"), Render(b, "\n"), switches);
      switches.indexedSearch = true;
      for (bool tables : {false, true}) {
        switches.windowTables = tables;
        const CompareOutcome indexed =
            CompareTexts(Render(a, "\n"), Render(b, "\n"), switches);
        EXPECT_EQ(every.report, indexed.report);
        EXPECT_EQ(every.recordsTaken, indexed.recordsTaken);
      }
    }
  }
}

// The switches of the pairs whose checks span the files: a criterion of
// "criteria", read buffers of one byte to a page, weak hashes now and
// then, and the exact index early in half of them.
void SetLongCheckSwitches(std::mt19937* random, const int16_t* criteria,
                          std::size_t count, Pair* pair) {
  static const std::size_t kBuffers[] = {1, 64, 4096};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  pair->switches.matchCriterion = criteria[below(static_cast<int>(count))];
  pair->switches.inputBufferBytes = kBuffers[below(3)];
  pair->switches.weakWindowHashes = below(4) == 0;
  pair->switches.weakLineHashes = below(6) == 0;
  if (below(2) == 0) {
    pair->switches.exactIndex = EarlyExactIndex(random);
  }
}

// One file's lines, against lines of its own and then that file's lines in
// pieces longer than a short end near the tail, each piece followed by a
// line of its own and now and then with a line changed: a check far back
// reads a piece ahead in one file while the other grows a line at a time
// against it, so that the end runs near the tail follow its new lines.
// The lines are distinct, or drawn from a few that the pieces hold too,
// so that runs begin and end on many diagonals at each line; the files
// swap now and then, so that either one grows.
Pair ReadAheadPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-32768, -1, 0, 0, 1000, 32767, 200, 20};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  const int lines = 300 + below(500);
  const int piece = 129 + below(200);
  const int fewShare = below(4) * 3;  // in ten: 0, 3, 6 or 9
  const int few = 1 + below(3);
  std::vector<std::string> a;
  for (int i = 0; i < lines; ++i) {
    a.push_back(below(10) < fewShare ? "f" + std::to_string(below(few))
                                     : "a" + std::to_string(i));
  }
  std::vector<std::string> b;
  for (int i = 0; i < piece; ++i) {
    b.push_back("j" + std::to_string(i));
  }
  for (int from = 0; static_cast<int>(b.size()) < lines; from += piece) {
    for (int k = 0; k < piece && from + k < lines; ++k) {
      b.push_back(below(60) == 0 ? "changed" : a[from + k]);
    }
    b.push_back("k" + std::to_string(from));
  }
  if (below(3) == 0) {
    std::swap(a, b);
  }
  Pair pair;
  pair.a = Render(a, "\n");
  pair.b = Render(b, "\n");
  SetLongCheckSwitches(random, kCriteria,
                       sizeof kCriteria / sizeof kCriteria[0], &pair);
  // Half of them with the end runs over stretches at once (drawn from the
  // pair, so that the pairs drawn stay as they were).
  pair.switches.endRunsOverStretches = pair.a.size() % 2 == 0;
  return pair;
}

const Family kReadAheadPairs = {ReadAheadPair, &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsAgainstLongReadAheads) {
  ExpectSameRuns(kReadAheadPairs, 4099, 300);
}

TEST(SearchDifferentialTest, SameStopAgainstLongReadAheads) {
  ExpectSameStops(kReadAheadPairs, 4100, 120, 300,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// One file repeats a period of 2 to 5 lines for a piece longer than a
// short end near the tail and then one line, or another period, or the
// same period, throughout; the other holds lines of its own and then that
// piece, or as many of the first file's lines from anywhere, again and
// again, each time followed by a line of its own (and now and then with a
// line changed). A check far back reads a piece ahead
// while the first file grows a line at a time against it, its new lines
// recurring all over the read-ahead next to other lines: runs of equal
// lines shorter than a stretch begin and end at most of the read-ahead's
// lines with every line it gains, and where the periods agree runs longer
// than one go on. The files swap in half of them, so that either grows.
Pair AlternatesPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {0, -1, 1000, 32767, 200, 150};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  const int lines = 300 + below(600);
  const int piece = 129 + below(200);
  const int period = 2 + below(4);
  std::vector<std::string> word;
  for (int i = 0; i < period; ++i) {
    word.push_back(i == 0          ? "b"
                   : below(3) == 0 ? "a" + std::to_string(i)
                                   : "a");
  }
  // What the first file repeats past the piece: one line of the period,
  // a few of them in another order, or the period itself from anywhere.
  std::vector<std::string> tail;
  switch (below(3)) {
    case 0:
      tail.push_back(word[static_cast<std::size_t>(below(period))]);
      break;
    case 1:
      for (int i = 1 + below(6); i > 0; --i) {
        tail.push_back(word[static_cast<std::size_t>(below(period))]);
      }
      break;
    default:
      tail = word;
      std::rotate(tail.begin(), tail.begin() + below(period), tail.end());
  }
  std::vector<std::string> a;
  for (int i = 0; i < lines; ++i) {
    a.push_back(i < piece ? word[static_cast<std::size_t>(i % period)]
                          : tail[static_cast<std::size_t>(i) % tail.size()]);
  }
  std::vector<std::string> b;
  for (int i = 0; i < piece; ++i) {
    b.push_back("j" + std::to_string(i));
  }
  while (static_cast<int>(b.size()) < lines) {
    // The piece, or as many of the first file's lines from anywhere.
    const int from = below(2) == 0 ? 0 : below(lines);
    for (int k = 0; k < piece && static_cast<int>(b.size()) < lines; ++k) {
      b.push_back(below(80) == 0
                      ? "changed"
                      : a[static_cast<std::size_t>((from + k) % lines)]);
    }
    b.push_back("k" + std::to_string(b.size()));
  }
  if (below(2) == 0) {
    std::swap(a, b);
  }
  Pair pair;
  pair.a = Render(a, "\n");
  pair.b = Render(b, "\n");
  SetLongCheckSwitches(random, kCriteria,
                       sizeof kCriteria / sizeof kCriteria[0], &pair);
  pair.switches.endRunsOverStretches = below(4) != 0;
  return pair;
}

const Family kAlternatesPairs = {AlternatesPair,
                                 &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsAgainstRecurringLines) {
  ExpectSameRuns(kAlternatesPairs, 5003, 300);
}

TEST(SearchDifferentialTest, SameStopAgainstRecurringLines) {
  ExpectSameStops(kAlternatesPairs, 5004, 200, 1500,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// Mostly equal files whose few differences lie at random in each: the
// line "x" with a "y" now and then, or a period of lines with a random
// line changed now and then, at criteria whose checks span the files
// (0 and less, 1000, the largest), so that a search holds everything and
// its cursors read far ahead, and a few small ones. Both files get their
// changes independently; weak hashes and the exact index early in some.
Pair RareChangesPair(std::mt19937* random) {
  static const int16_t kCriteria[] = {-32768, -1, 0, 0, 1000, 32767, 3, 6};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  const int lines = 1 + below(400);
  const int rate = 2 + below(40);
  const int period = 1 + below(7);
  const bool periodic = below(2) == 0;
  std::vector<std::string> files[2];
  for (std::vector<std::string>& file : files) {
    const int length = std::max(1, lines + below(5) - 2);
    for (int i = 0; i < length; ++i) {
      if (below(rate) == 0) {
        file.push_back(periodic ? "changed " + std::to_string(below(3)) : "y");
      } else {
        file.push_back(periodic ? "p" + std::to_string(i % period) : "x");
      }
    }
  }
  Pair pair;
  pair.a = Render(files[0], "\n");
  pair.b = Render(files[1], "\n");
  SetLongCheckSwitches(random, kCriteria,
                       sizeof kCriteria / sizeof kCriteria[0], &pair);
  return pair;
}

const Family kRareChangesPairs = {RareChangesPair,
                                  &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsOnRareChanges) {
  ExpectSameRuns(kRareChangesPairs, 3001, 2500);
}

TEST(SearchDifferentialTest, SameStopOnRareChanges) {
  ExpectSameStops(kRareChangesPairs, 3002, 300, 400,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
}

// The mostly equal files of rare changes with ignored lines strewn in: a
// search holds everything and its cursors read far ahead, so that the
// near end of the lines that take part is long, at criteria whose checks
// span the files; weak window hashes make the runs' hashes collide.
Pair IgnoredRareChangesPair(std::mt19937* random) {
  Pair pair = RareChangesPair(random);
  StrewIgnoredLines(random, SplitLines(pair.a, "\n"), SplitLines(pair.b, "\n"),
                    "\n", &pair);
  return pair;
}

const Family kIgnoredRareChangesPairs = {IgnoredRareChangesPair,
                                         &CompareSwitches::indexedSearch};

// Near a short end the scan past ignored lines tries the lengths; near a
// long one it keeps the runs that equal the end: both, with the short end
// lowered so that these pairs reach the runs.
TEST(SearchDifferentialTest, SameReportsAndReadsPastIgnoredRareChanges) {
  for (int64_t shortEnd : {128, 2}) {
    SetShortNearEnd(shortEnd);
    ExpectSameRuns(kIgnoredRareChangesPairs, 28657, 1500);
  }
  SetShortNearEnd(128);
}

TEST(SearchDifferentialTest, SameStopPastIgnoredRareChanges) {
  SetShortNearEnd(2);
  ExpectSameStops(kIgnoredRareChangesPairs, 46368, 300, 400,
                  [](Pair* pair) { pair->switches.inputBufferBytes = 4096; });
  SetShortNearEnd(128);
}

// The line hashes' key picks nothing a report shows: the same pairs under
// two keys, and with lines whose hashes all but collide, run as the
// step-by-step scan runs them.
TEST(SearchDifferentialTest, SameRunsWhateverTheKey) {
  const HashKey saved = lineHashKey;
  std::mt19937 random(6765);
  for (int i = 0; i < 600; ++i) {
    Pair pair = i % 2 == 0 ? HardPair(&random) : RunsPair(&random);
    pair.switches.indexedSearch = false;
    CompareOutcome every = CompareTexts(pair.a, pair.b, pair.switches);
    pair.switches.indexedSearch = true;
    for (const HashKey& key : {HashKey{1, 2}, HashKey{~0ull, 12345}}) {
      FixLineHashKey(key);
      ASSERT_TRUE(SameRun(every, CompareTexts(pair.a, pair.b, pair.switches)))
          << Describe(pair);
    }
  }
  FixLineHashKey(saved);
}

// Distinct lines that all share a hash, and the other file the same lines
// shuffled: the line identities must stay exact when every look-up meets
// all the others' hash (the table's tree takes them), on the chains and on
// the exact index, at small and large criteria.
TEST(SearchDifferentialTest, DistinctLinesOfOneHash) {
  std::mt19937 random(10946);
  std::vector<std::string> a;
  for (int i = 0; i < 1500; ++i) {
    a.push_back("line of its own " + std::to_string(i));
  }
  std::vector<std::string> b = a;
  std::shuffle(b.begin(), b.end(), random);
  // A few runs of the first file's order, so that some matches exist.
  for (int at = 100; at < 1400; at += 300) {
    std::copy(a.begin() + at, a.begin() + at + 12, b.begin() + at + 5);
  }
  for (int16_t criterion : {int16_t{1}, int16_t{6}, int16_t{0}}) {
    Pair pair{Render(a, "\n"), Render(b, "\n"), {}};
    pair.switches.matchCriterion = criterion;
    pair.switches.weakLineHashes = true;
    auto [every, indexed] =
        RunBothWays(pair, &CompareSwitches::indexedSearch, false);
    EXPECT_TRUE(SameRun(every, indexed)) << criterion;
    pair.switches.exactIndex = ExactIndexUse::kAtFirstScan;
    EXPECT_TRUE(SameRun(every, CompareTexts(pair.a, pair.b, pair.switches)))
        << criterion;
  }
}

// Mostly distinct lines with their keyed hashes, the other file the same
// lines shuffled with runs of the first file's order copied in, now and
// then a line repeated every few lines: the chains hold one position each
// for most windows, checks read the other file ahead, so that the next
// pass of a scan asks for a longer window that starts on the chain just
// walked, and x's reads bring positions near its tail into the window
// region. "lines" lines, a run of the first file's order every
// "runEvery".
Pair ShuffledPair(std::mt19937* random, int lines, int runEvery) {
  static const int16_t kCriteria[] = {2, 2, 3, 4, 6, 50};
  static const std::size_t kBuffers[] = {1, 64, 4096};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  const int repeatEvery = below(2) == 0 ? 0 : 3 + below(6);
  std::vector<std::string> a;
  for (int i = 0; i < lines; ++i) {
    a.push_back(repeatEvery > 0 && i % repeatEvery == 0
                    ? "}"
                    : "line " + std::to_string(i));
  }
  std::vector<std::string> b = a;
  std::shuffle(b.begin(), b.end(), *random);
  for (int at = below(runEvery); at < lines; at += 1 + below(runEvery)) {
    const int run = std::min(1 + below(12), lines - at);
    const int to = below(lines - run + 1);
    std::copy(a.begin() + at, a.begin() + at + run, b.begin() + to);
  }
  b.resize(static_cast<std::size_t>(std::max(1, lines + below(9) - 4)),
           "added");
  Pair pair{Render(a, "\n"), Render(b, "\n"), {}};
  if (below(2) == 0) {
    std::swap(pair.a, pair.b);
  }
  pair.switches.matchCriterion =
      kCriteria[below(sizeof kCriteria / sizeof kCriteria[0])];
  pair.switches.inputBufferBytes = kBuffers[below(3)];
  return pair;
}

Pair SmallShuffledPair(std::mt19937* random) {
  return ShuffledPair(random,
                      std::uniform_int_distribution<int>(2, 60)(*random), 8);
}

const Family kShuffledPairs = {SmallShuffledPair,
                               &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsOnShuffledLines) {
  ExpectSameRuns(kShuffledPairs, 28657, 3000);
  // Long ones, whose chain tables grow many times; lines of their own
  // never make the chains walk in vain.
  std::mt19937 random(46368);
  for (int i = 0; i < 12; ++i) {
    Pair pair = ShuffledPair(&random, 3000, 200);
    auto [every, indexed] =
        RunBothWays(pair, &CompareSwitches::indexedSearch, false);
    ASSERT_TRUE(SameRun(every, indexed)) << Describe(pair);
  }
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

// Where a check near x's tail has an effect, the position the search
// takes there decides what the report says only where that check goes on
// to succeed. So: y is read ahead by a check on a first copy of a piece
// B (k lines) in x that then meets another line; x goes on with lines of
// its own and then B again from its s-th line, L lines of it so far at
// x's tail at the pass where y's cursor reaches that line, and then B's
// rest and lines that both files go on with (or both files end there, or
// a few lines later). At that pass x's last L lines equal y's first L
// from its cursor: the check there reads x's next lines and succeeds,
// and a check one line off either way meets unequal lines (B distinct)
// or succeeds elsewhere (B a period of one to three lines). The passes
// before, while y's cursor walks B's first s lines, find nothing near
// the tail, so that a search of a large criterion turns from trying the
// lengths to the end runs before the one that counts.
struct TailShape {
  int16_t criterion;
  int piece;       // k, the lines of B
  int firstPiece;  // the lines of B's first copy in x, before a line z
  int own;         // x's lines of its own after z
  int skip;        // s, where x's second copy of B starts
  int atTail;      // L, the lines of that copy x holds at the pass
  int shift;       // y's lines before B, off the count that gives L
  int period;      // B's lines repeat every "period" lines (0: distinct)
  int after;       // the lines both files go on with (0: both end)
};

// The lines of one such search, the "motif"-th of the files, appended to
// "x" and "y".
void AppendTailMotif(const TailShape& shape, int motif,
                     std::vector<std::string>* x, std::vector<std::string>* y) {
  const std::string tag = std::to_string(motif) + "_";
  std::vector<std::string> piece;
  for (int i = 0; i < shape.piece; ++i) {
    piece.push_back("B" + tag +
                    std::to_string(shape.period > 0 ? i % shape.period : i));
  }
  x->push_back("D" + tag);
  x->insert(x->end(), piece.begin(), piece.begin() + shape.firstPiece);
  x->push_back("z" + tag);
  for (int i = 0; i < shape.own; ++i) {
    x->push_back("J" + tag + std::to_string(i));
  }
  x->insert(x->end(), piece.begin() + shape.skip, piece.end());
  // Both cursors move a line a round: y's reaches B's s-th line in the
  // round x's reaches the L-th line of its second copy.
  const int lead = std::max(0, shape.firstPiece + shape.own + 1 + shape.atTail -
                                   shape.skip + shape.shift);
  for (int i = 0; i < lead; ++i) {
    y->push_back("E" + tag + std::to_string(i));
  }
  y->insert(y->end(), piece.begin(), piece.end());
  for (int i = 0; i < shape.after; ++i) {
    x->push_back("C" + tag + std::to_string(i));
    y->push_back("C" + tag + std::to_string(i));
  }
}

// A criterion from 1 to 20, or one past the lengths a pass near the tail
// tries one by one (150, 1000) or whose checks span the files (0, -1),
// with B past those lengths and the second copy late in B, so that the
// end runs hold the answer; L at and around the near region's bounds (1,
// t0, the criterion, 16, 128) or anywhere in B's copy; one to three such
// searches in a row where the criterion lets the lines after B end each.
TailShape DrawTailShape(std::mt19937* random) {
  static const int16_t kLarge[] = {0, -1, 1000, 150, 150};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  TailShape shape{};
  shape.criterion =
      below(2) == 0 ? static_cast<int16_t>(1 + below(20)) : kLarge[below(5)];
  const bool small = shape.criterion > 0 && shape.criterion <= 20;
  if (small) {
    shape.piece = 1 + below(40);
    shape.skip = below(3) == 0 ? below(shape.piece) : 0;
    shape.own = below(4) == 0 ? below(10) : 0;
  } else {
    shape.piece = 150 + below(200);
    shape.skip = below(4) == 0 ? 0 : 17 + below(60);
    shape.own = below(3) == 0 ? 0 : below(40);
  }
  shape.firstPiece = below(3) == 0 ? 1 + below(shape.piece) : shape.piece;
  // t0 at the pass: y is read ahead through B's first copy and a line.
  const int pairs = shape.criterion > 0 ? shape.criterion : 65536;
  const int t0 = std::min(pairs, shape.firstPiece + 1 - shape.skip);
  const int kBounds[] = {1,  2,  3,  t0 - 2, t0 - 1, t0,  t0 + 1,
                         14, 15, 16, 17,     127,    128, 129};
  shape.atTail = below(4) == 0
                     ? 1 + below(shape.piece)
                     : kBounds[below(sizeof kBounds / sizeof *kBounds)];
  shape.atTail = std::clamp(shape.atTail, 1, shape.piece - shape.skip);
  shape.shift = below(5) - 2;
  shape.period = below(4) == 0 ? 1 + below(3) : 0;
  // A match P pairs long (below 1000), or both files end within a few
  // lines, or (at a small criterion) the lines after B too few for a
  // match.
  shape.after = below(4) == 0 || pairs > 200 ? below(8) : pairs + below(4);
  if (small && below(4) == 0) {
    shape.after = below(pairs);
  }
  return shape;
}

Pair TailPair(std::mt19937* random) {
  static const std::size_t kBuffers[] = {1, 3, 64, 4096};
  static const ExactIndexUse kUses[] = {ExactIndexUse::kWhenChainsWaste,
                                        ExactIndexUse::kAtFirstWaste,
                                        ExactIndexUse::kAtFirstScan};
  auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  TailShape shape = DrawTailShape(random);
  const int motifs =
      shape.after >= shape.criterion && shape.criterion > 0 ? 1 + below(3) : 1;
  std::vector<std::string> x;
  std::vector<std::string> y;
  for (int motif = 0; motif < motifs; ++motif) {
    AppendTailMotif(shape, motif, &x, &y);
  }
  Pair pair;
  pair.a = Render(x, "\n");
  pair.b = Render(y, "\n");
  if (below(2) == 0) {
    std::swap(pair.a, pair.b);
  }
  CompareSwitches& switches = pair.switches;
  switches.matchCriterion = shape.criterion;
  // Small read buffers where the files are short.
  switches.inputBufferBytes =
      kBuffers[shape.piece > 40 ? 2 + below(2) : below(4)];
  switches.exactIndex = kUses[below(3)];
  switches.windowTables = below(3) != 0;
  switches.endRunsOverStretches = below(2) == 0;
  switches.weakWindowHashes = below(4) == 0;
  switches.weakLineHashes = below(6) == 0;
  return pair;
}

const Family kTailPairs = {TailPair, &CompareSwitches::indexedSearch};

TEST(SearchDifferentialTest, SameReportsAndReadsWhereChecksNearTheTailSucceed) {
  ExpectSameRuns(kTailPairs, 1009, 1500);
}

// Each length at and around the near region's bounds in turn, on each
// index: the chains, the tables of windows, the automata, and the
// automata with the end runs over stretches, at a criterion the lengths
// are tried at, one past the tables, and two whose near regions the end
// runs hold (the second copy of B late, so that the passes before have
// spent what building the runs costs).
TEST(SearchDifferentialTest, SameReportsAtEachLengthNearTheTail) {
  static const struct {
    const char* name;
    ExactIndexUse use;
    bool tables;
    bool stretches;
  } kIndexes[] = {
      {"chains", ExactIndexUse::kWhenChainsWaste, true, false},
      {"tables", ExactIndexUse::kAtFirstScan, true, false},
      {"automata", ExactIndexUse::kAtFirstScan, false, false},
      {"stretches", ExactIndexUse::kAtFirstScan, false, true},
  };
  for (int16_t criterion :
       {int16_t{6}, int16_t{20}, int16_t{150}, int16_t{0}}) {
    const bool large = criterion == 0 || criterion > 20;
    std::vector<int> lengths;
    for (int length = 1; length <= 20; ++length) {
      lengths.push_back(length);
    }
    if (large) {
      lengths.insert(lengths.end(), {126, 127, 128, 129, 130});
    }
    for (int length : lengths) {
      const int pairs = criterion > 0 ? criterion : 65536;
      TailShape shape{};
      shape.criterion = criterion;
      shape.piece = large ? 240 : 30;
      shape.firstPiece = shape.piece;
      shape.skip = large ? 40 : 0;
      shape.atTail = length;
      shape.after = pairs <= 200 ? pairs + 1 : 0;
      std::vector<std::string> x;
      std::vector<std::string> y;
      AppendTailMotif(shape, 0, &x, &y);
      for (const auto& index : kIndexes) {
        SCOPED_TRACE(std::string(index.name) + ", criterion " +
                     std::to_string(criterion) + ", L " +
                     std::to_string(length));
        Pair pair{Render(x, "\n"), Render(y, "\n"), {}};
        pair.switches.matchCriterion = criterion;
        pair.switches.exactIndex = index.use;
        pair.switches.windowTables = index.tables;
        pair.switches.endRunsOverStretches = index.stretches;
        auto [every, indexed] =
            RunBothWays(pair, &CompareSwitches::indexedSearch, false);
        ASSERT_TRUE(SameRun(every, indexed));
      }
    }
  }
}

}  // namespace
}  // namespace duotext
