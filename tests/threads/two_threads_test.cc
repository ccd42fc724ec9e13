// Comparisons at once, one on each of several threads, with different
// pairs, different switches and every form of report: each thread's
// report must be byte for byte the one its comparison gives alone. What
// a run reads and writes is its thread's own; under ThreadSanitizer a
// write that two threads share shows as a race.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "differencing/comparison.h"
#include "testing/compare_text.h"

namespace duotext {
namespace {

// Lines drawn from a small vocabulary, so that a search finds many equal
// lines in the wrong places. Every "changeEvery"th line (none for 0) is
// changed, and with "shout" written in capitals with doubled blanks, which
// only /IGNORE:CASE,SPACE takes as equal.
std::string Lines(int count, uint32_t seed, int changeEvery,
                  bool shout = false) {
  static const char* const kWords[] = {"alpha", "beta x", "gamma", "delta",
                                       "{",     "}",      "",      "return x;"};
  std::string text;
  uint32_t state = seed;
  for (int line = 0; line < count; ++line) {
    state = state * 1103515245u + 12345u;
    std::string word = kWords[(state >> 16) % 8];
    if (changeEvery > 0 && line % changeEvery == 0) {
      word += " changed";
    }
    if (shout && line % 5 == 0) {
      for (char& c : word) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
      word = "  " + word;
    }
    text += word;
    text += '\n';
  }
  return text;
}

struct PairRun {
  const char* name;
  std::string a;
  std::string b;
  CompareSwitches switches;
};

std::string ReportOf(const PairRun& run) {
  CompareOutcome outcome = CompareTexts(run.a, run.b, run.switches);
  // A thread's heap, buffers and report stay its own until it resets.
  ResetEngine();
  return std::to_string(outcome.status) +
         (outcome.noDifferences ? " equal " : " differ ") +
         std::to_string(outcome.recordsTaken) + "\n" + outcome.report;
}

// One run for each form of report, and for the ways of the engine that
// keep state of their own: caret lines, whole lines passed without
// records and the heap's figures, the indexed search with colliding
// hashes and its exact index, the rules that change compared forms.
std::vector<PairRun> Runs() {
  std::vector<PairRun> runs;
  PairRun designed{
      "designed, carets, /L:3", Lines(6000, 1, 0), Lines(6000, 1, 37), {}};
  designed.switches.markDifferences = true;
  designed.switches.matchCriterion = 3;
  runs.push_back(designed);

  PairRun whole{"designed, whole lines, the heap's figures",
                Lines(5000, 4, 0) + Lines(3000, 5, 0),
                Lines(5000, 4, 0) + Lines(3000, 6, 0),
                {}};
  whole.switches.comparedWidth = 0;
  whole.switches.showHeapUse = true;
  whole.switches.withSummary = true;
  runs.push_back(whole);

  PairRun unified{"unified, colliding window hashes, no skip",
                  Lines(9000, 2, 0),
                  Lines(9000, 3, 0),
                  {}};
  unified.switches.unified = 3;
  unified.switches.weakWindowHashes = true;
  unified.switches.skipEqualStretches = false;
  runs.push_back(unified);

  PairRun beside{"side by side, /IGNORE:CASE,SPACE",
                 Lines(4000, 7, 0),
                 Lines(4000, 7, 41, true),
                 {}};
  beside.switches.beside = 100;
  beside.switches.ignore.caseless = true;
  beside.switches.ignore.spaceRuns = true;
  runs.push_back(beside);

  PairRun page{"page, a pattern, the exact index at once",
               Lines(3000, 8, 0),
               Lines(3000, 8, 23),
               {}};
  page.switches.html = true;
  page.switches.ignore.patterns = {"x;?$"};
  page.switches.weakLineHashes = true;
  page.switches.exactIndex = ExactIndexUse::kAtFirstScan;
  runs.push_back(page);
  return runs;
}

TEST(TwoThreadsTest, EachReportIsTheOneItGivesAlone) {
  const std::vector<PairRun> runs = Runs();
  std::vector<std::string> alone;
  for (const PairRun& run : runs) {
    alone.push_back(ReportOf(run));
    ASSERT_NE(alone.back().find(" differ "), std::string::npos) << run.name;
  }

  constexpr int kRounds = 3;
  std::vector<std::vector<std::string>> together(runs.size());
  std::latch start(static_cast<std::ptrdiff_t>(runs.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        together[i].push_back(ReportOf(runs[i]));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_EQ(together[i].size(), static_cast<std::size_t>(kRounds));
    for (const std::string& report : together[i]) {
      EXPECT_EQ(report, alone[i]) << runs[i].name;
    }
  }
}

}  // namespace
}  // namespace duotext
