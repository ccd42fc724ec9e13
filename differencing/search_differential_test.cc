// The indexed search against the search that tries every position: on
// many generated pairs both must write the same report, read the same
// lines and end the same way.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "differencing/compare_text.h"

namespace duotext {
namespace {

struct Pair {
  std::string a;
  std::string b;
  CompareSwitches switches;
};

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
  return pair;
}

std::string Describe(const Pair& pair) {
  return "criterion " + std::to_string(pair.switches.matchCriterion) +
         (pair.switches.markDifferences ? " MARK" : "") +
         (pair.switches.stripTrailingBlanks ? "" : " TRAILING") + ", heap " +
         std::to_string(pair.switches.heapCapacity) + "\na:\n" + pair.a +
         "b:\n" + pair.b;
}

TEST(SearchDifferentialTest, SameReportsAndReads) {
  std::mt19937 random(20261222);
  for (int i = 0; i < 4000; ++i) {
    Pair pair = RandomPair(&random);
    pair.switches.indexedSearch = false;
    CompareOutcome every = CompareTexts(pair.a, pair.b, pair.switches);
    pair.switches.indexedSearch = true;
    CompareOutcome indexed = CompareTexts(pair.a, pair.b, pair.switches);
    ASSERT_EQ(every.report, indexed.report) << Describe(pair);
    ASSERT_EQ(every.recordsTaken, indexed.recordsTaken) << Describe(pair);
    ASSERT_EQ(every.noDifferences, indexed.noDifferences) << Describe(pair);
    ASSERT_EQ(every.longLineSeen, indexed.longLineSeen) << Describe(pair);
  }
}

TEST(SearchDifferentialTest, SameStopWhenTheHeapRunsOut) {
  std::mt19937 random(4096);
  int stopped = 0;
  for (int i = 0; i < 600; ++i) {
    Pair pair = RandomPair(&random);
    pair.switches.heapCapacity =
        146 * std::uniform_int_distribution<int>(2, 30)(random) +
        std::uniform_int_distribution<int>(0, 146)(random);
    pair.switches.indexedSearch = false;
    CompareOutcome every = CompareTextsInChild(pair.a, pair.b, pair.switches);
    pair.switches.indexedSearch = true;
    CompareOutcome indexed = CompareTextsInChild(pair.a, pair.b, pair.switches);
    ASSERT_EQ(every.status, indexed.status) << Describe(pair);
    ASSERT_EQ(every.report, indexed.report) << Describe(pair);
    ASSERT_TRUE(every.status == 0 || every.status == 2) << Describe(pair);
    stopped += every.status == 2;
  }
  // The heaps are small enough that many runs end in the stop.
  EXPECT_GT(stopped, 50);
}

}  // namespace
}  // namespace duotext
