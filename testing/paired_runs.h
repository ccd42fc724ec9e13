// A fast path against the plain path it replaces: a pair of inputs run
// with one switch of the engine off, then on, must write the same report,
// take the same records and end the same way. The pairs' generators and
// the tests that run them stand beside the code they test.
#ifndef DUOTEXT_TESTING_PAIRED_RUNS_H_
#define DUOTEXT_TESTING_PAIRED_RUNS_H_

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/compare_text.h"

namespace duotext {

struct Pair {
  std::string a;
  std::string b;
  CompareSwitches switches;
};

// The lines, each ended by "end": an input file.
inline std::string Render(const std::vector<std::string>& lines,
                          const std::string& end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + end;
  }
  return text;
}

// Every switch of a run that may matter, then both inputs.
inline std::string Describe(const Pair& pair) {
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
         (s.weakLineHashes ? ", weak line hashes" : "") +
         (s.exactIndex == ExactIndexUse::kAtFirstScan    ? ", exact at once"
          : s.exactIndex == ExactIndexUse::kAtFirstWaste ? ", exact at waste"
                                                         : "") +
         (s.windowTables ? "" : ", automata") +
         (s.endRunsOverStretches ? ", end runs over stretches" : "") +
         (s.unified >= 0 ? ", unified " + std::to_string(s.unified) : "") +
         (s.beside > 0 ? ", beside" : "") +
         (s.ignore.caseless ? ", CASE" : "") +
         (s.ignore.spaceRuns ? ", SPACE" : "") +
         (s.ignore.allSpace ? ", ALLSPACE" : "") +
         (s.ignore.patterns.empty() ? ""
                                    : ", PATTERN " + s.ignore.patterns[0]) +
         "\na:\n" + pair.a + "b:\n" + pair.b;
}

// Now and then rules that change compared forms: equal forms of unequal
// lines must find the same matches, and records the same rooms, on every
// path.
inline void AddRandomRules(std::mt19937* random, CompareSwitches* switches) {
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

// Runs "pair" with the switch "mode" off, then on; in a child process
// when "inChild", so that a stop can be seen.
inline std::pair<CompareOutcome, CompareOutcome> RunBothWays(
    Pair pair, bool CompareSwitches::*mode, bool inChild) {
  auto run = inChild ? CompareTextsInChild : CompareTexts;
  pair.switches.*mode = false;
  CompareOutcome off = run(pair.a, pair.b, pair.switches);
  pair.switches.*mode = true;
  CompareOutcome on = run(pair.a, pair.b, pair.switches);
  return {off, on};
}

// Whether two runs show the same: report, records taken and flags.
inline ::testing::AssertionResult SameRun(const CompareOutcome& x,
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
inline void ExpectSameRuns(const Family& family, uint32_t seed, int count) {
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
inline void ExpectSameStops(const Family& family, uint32_t seed, int count,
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

}  // namespace duotext

#endif  // DUOTEXT_TESTING_PAIRED_RUNS_H_
