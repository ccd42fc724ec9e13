#include "differencing/end_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace duotext {
namespace {

using Symbols = std::vector<uint32_t>;

void FillAtRandom(std::mt19937* random, uint32_t alphabet, Symbols* symbols) {
  for (uint32_t& symbol : *symbols) {
    symbol = (*random)() % alphabet;
  }
}

// Where the run of y's lines from "base" on that ends at "end" and equals
// an end of x starts: end + 1 for an empty run.
int64_t RunStart(const Symbols& x, const Symbols& y, int64_t base,
                 int64_t end) {
  int64_t start = end + 1;
  while (
      start > base && end - start + 1 < static_cast<int64_t>(x.size()) &&
      std::equal(x.end() - (end - start + 2), x.end(), y.begin() + start - 1)) {
    --start;
  }
  return start;
}

TEST(LongestEndThatStartsPatternTest, AgreesWithEveryLength) {
  std::mt19937 random(4099);
  std::vector<int32_t> scratch;
  for (uint32_t alphabet : {1u, 2u, 3u}) {
    for (int round = 0; round < 300; ++round) {
      int64_t count = random() % 14;
      Symbols text;
      Symbols pattern;
      for (int64_t i = 0; i < count; ++i) {
        text.push_back(random() % alphabet);
        pattern.push_back(random() % alphabet);
      }
      int64_t expected = 0;
      for (int64_t length = count; length > 0; --length) {
        if (std::equal(text.end() - length, text.end(), pattern.begin())) {
          expected = length;
          break;
        }
      }
      ASSERT_EQ(expected, LongestEndThatStartsPattern(
                              text.data(), pattern.data(), count, &scratch));
    }
  }
}

// Every query of the runs against the longest length found by trying
// each one, on random sequences of one to three symbols (long equal runs
// and periods), from every base and start, over every range of lengths.
TEST(EndRunsTest, AgreesWithEveryLength) {
  std::mt19937 random(6007);
  std::vector<int32_t> scratch;
  EndRuns runs;
  for (uint32_t alphabet : {1u, 2u, 3u}) {
    for (int round = 0; round < 200; ++round) {
      Symbols x(random() % 12);
      Symbols y(1 + random() % 16);
      FillAtRandom(&random, alphabet, &x);
      FillAtRandom(&random, alphabet, &y);
      const int64_t xCount = static_cast<int64_t>(x.size());
      const int64_t yCount = static_cast<int64_t>(y.size());
      const int64_t base = static_cast<int64_t>(random() % y.size());
      BuildEndRuns(x.data(), xCount, y.data(), base, yCount, &runs, &scratch);
      for (int64_t start = base; start < yCount; ++start) {
        for (int64_t shortest = 1; start + shortest <= yCount; ++shortest) {
          for (int64_t longest = shortest; start + longest <= yCount;
               ++longest) {
            int64_t expected = 0;
            for (int64_t length = std::min(longest, xCount); length >= shortest;
                 --length) {
              if (std::equal(x.end() - length, x.end(), y.begin() + start)) {
                expected = length;
                break;
              }
            }
            ASSERT_EQ(expected, LongestEndAt(runs, start, shortest, longest))
                << "base " << base << " start " << start << " lengths "
                << shortest << " to " << longest;
          }
        }
      }
    }
  }
}

// The runs as x and y grow, a symbol at a time in random turns (x by
// AppendLine, y by AppendEnd with the start its run has), against the
// longest length found by trying each one after every step, and against
// runs built anew on the sequences as they stand.
TEST(EndRunsTest, FollowsBothSequencesAsTheyGrow) {
  std::mt19937 random(8191);
  std::vector<int32_t> scratch;
  EndRuns runs;
  EndRuns built;
  for (uint32_t alphabet : {1u, 2u, 3u, 9u}) {
    for (int round = 0; round < 200; ++round) {
      Symbols x(random() % 6);
      Symbols y(1 + random() % 40);
      FillAtRandom(&random, alphabet, &x);
      FillAtRandom(&random, alphabet, &y);
      const int64_t base = static_cast<int64_t>(random() % y.size());
      BuildEndRuns(x.data(), static_cast<int64_t>(x.size()), y.data(), base,
                   static_cast<int64_t>(y.size()), &runs, &scratch);
      auto expectedAt = [&](int64_t start, int64_t shortest, int64_t longest) {
        for (int64_t length = std::min(longest, static_cast<int64_t>(x.size()));
             length >= shortest; --length) {
          if (std::equal(x.end() - length, x.end(), y.begin() + start)) {
            return length;
          }
        }
        return int64_t{0};
      };
      for (int step = 0; step < 30; ++step) {
        if (random() % 3 != 0 && RoomForLine(runs)) {
          x.push_back(random() % alphabet);
          AppendLine(&runs, y.data(), x.back());
        } else if (RoomForEnd(runs)) {
          y.push_back(random() % alphabet);
          const int64_t end = static_cast<int64_t>(y.size()) - 1;
          const int64_t start = RunStart(x, y, base, end);
          AppendEnd(&runs, y.data(), start);
        }
        const int64_t yCount = static_cast<int64_t>(y.size());
        ASSERT_EQ(runs.count, yCount - base);
        BuildEndRuns(x.data(), static_cast<int64_t>(x.size()), y.data(), base,
                     yCount, &built, &scratch);
        for (int64_t start = base; start < yCount; ++start) {
          for (int64_t shortest = 1; start + shortest <= yCount; ++shortest) {
            const int64_t longest =
                shortest + static_cast<int64_t>(
                               random() % (yCount - start - shortest + 1));
            const int64_t expected = expectedAt(start, shortest, longest);
            ASSERT_EQ(expected, LongestEndAt(runs, start, shortest, longest))
                << "base " << base << " start " << start << " lengths "
                << shortest << " to " << longest << " step " << step;
            ASSERT_EQ(expected, LongestEndAt(built, start, shortest, longest));
          }
        }
      }
    }
  }
}

// The runs kept over the names of stretches, built and then following
// both sequences as they grow (x's new stretches by AppendLine, y's by
// AppendEnd with the start of its run of symbols moved on to the
// stretch that starts there), against the longest length of kEndGram or
// more found by trying each one. The sequences repeat a short period
// with a symbol changed now and then, and x's new symbols keep to another
// period, so that runs of symbols shorter than a stretch begin and end
// everywhere and runs longer than one begin, go on and end.
TEST(EndRunsTest, OverStretchesAgreeWithEveryLength) {
  std::mt19937 random(7919);
  std::vector<int32_t> scratch;
  EndRuns runs;
  GramNames names;
  const int64_t gram = kEndGram;
  for (int round = 0; round < 150; ++round) {
    const uint32_t alphabet = 2 + random() % 2;
    auto periodic = [&](Symbols* symbols, std::size_t count) {
      Symbols period(1 + random() % 4);
      FillAtRandom(&random, alphabet, &period);
      for (std::size_t i = 0; i < count; ++i) {
        symbols->push_back(random() % 12 == 0 ? random() % alphabet
                                              : period[i % period.size()]);
      }
    };
    Symbols x;
    Symbols y;
    periodic(&x, gram + random() % 30);
    periodic(&y, gram + 1 + random() % 60);
    Symbols grown;  // what x gains
    periodic(&grown, 40);
    std::vector<uint32_t> xNames(x.size() + grown.size());
    std::vector<uint32_t> yNames(y.size() + 80);
    ClearGramNames(&names, 4, 0x9E3779B97F4A7C15ull);
    const int64_t base = static_cast<int64_t>(random() % (y.size() - gram + 1));
    auto name = [&](int which, int64_t end) {
      const uint32_t* const data[2] = {x.data(), y.data()};
      (which == 0 ? xNames : yNames)[static_cast<std::size_t>(end)] =
          NameOfGram(&names, data, which, end);
    };
    for (int64_t end = gram - 1; end < static_cast<int64_t>(x.size()); ++end) {
      name(0, end);
    }
    for (int64_t end = base + gram - 1; end < static_cast<int64_t>(y.size());
         ++end) {
      name(1, end);
    }
    BuildEndRuns(xNames.data() + gram - 1,
                 static_cast<int64_t>(x.size()) - (gram - 1), yNames.data(),
                 base + gram - 1, static_cast<int64_t>(y.size()), &runs,
                 &scratch);
    auto expectedAt = [&](int64_t start, int64_t shortest, int64_t longest) {
      for (int64_t length = std::min(longest, static_cast<int64_t>(x.size()));
           length >= std::max(shortest, gram); --length) {
        if (std::equal(x.end() - length, x.end(), y.begin() + start)) {
          return length;
        }
      }
      return int64_t{0};
    };
    for (int step = 0; step < 30; ++step) {
      if (random() % 3 != 0 && RoomForLine(runs)) {
        x.push_back(grown[static_cast<std::size_t>(step)]);
        name(0, static_cast<int64_t>(x.size()) - 1);
        AppendLine(&runs, yNames.data(), xNames[x.size() - 1]);
      } else if (RoomForEnd(runs)) {
        y.push_back(random() % 4 == 0 ? random() % alphabet
                                      : y[y.size() - 1 - random() % 3]);
        const int64_t end = static_cast<int64_t>(y.size()) - 1;
        name(1, end);
        const int64_t start = RunStart(x, y, base, end);
        AppendEnd(&runs, yNames.data(), start + gram - 1);
      }
      const int64_t yCount = static_cast<int64_t>(y.size());
      for (int64_t start = base; start + gram <= yCount; ++start) {
        for (int64_t shortest = 1; start + shortest <= yCount; ++shortest) {
          const int64_t longest =
              std::max(shortest, gram) +
              static_cast<int64_t>(
                  random() % (yCount - start - std::max(shortest, gram) + 1));
          ASSERT_EQ(expectedAt(start, shortest, longest),
                    LongestEndOfStretches(runs, gram, start, shortest, longest))
              << "base " << base << " start " << start << " lengths "
              << shortest << " to " << longest << " step " << step;
        }
      }
    }
  }
}

// Names of stretches over both sequences against comparing the stretches
// themselves: one name exactly where the symbols agree, on periods with a
// symbol changed now and then. A key of 1 gives
// every stretch of small symbols one tag, so that each look-up walks the
// names met so far and only the symbols tell them apart.
TEST(GramNamesTest, OneNameExactlyForEqualStretches) {
  std::mt19937 random(9001);
  GramNames names;
  for (uint64_t key : {uint64_t{1}, uint64_t{0x9E3779B97F4A7C15ull}}) {
    for (uint32_t alphabet : {1u, 2u, 3u}) {
      for (int round = 0; round < 20; ++round) {
        Symbols sequences[2] = {Symbols(kEndGram + random() % 60),
                                Symbols(kEndGram + random() % 60)};
        // A period with a symbol changed now and then: many stretches
        // equal, many differing in one place.
        Symbols period(1 + random() % 20);
        FillAtRandom(&random, alphabet, &period);
        for (Symbols& sequence : sequences) {
          for (std::size_t i = 0; i < sequence.size(); ++i) {
            sequence[i] = random() % 8 == 0 ? random() % (alphabet + 1)
                                            : period[i % period.size()];
          }
        }
        const uint32_t* const data[2] = {sequences[0].data(),
                                         sequences[1].data()};
        ClearGramNames(&names, 4, key);
        std::vector<std::pair<int, int64_t>> stretches;
        std::vector<uint32_t> given;
        for (int which : {1, 0}) {
          for (int64_t end = kEndGram - 1;
               end < static_cast<int64_t>(sequences[which].size()); ++end) {
            stretches.emplace_back(which, end);
            given.push_back(NameOfGram(&names, data, which, end));
          }
        }
        for (std::size_t i = 0; i < stretches.size(); ++i) {
          for (std::size_t j = 0; j < stretches.size(); ++j) {
            const uint32_t* first =
                data[stretches[i].first] + stretches[i].second - kEndGram + 1;
            const uint32_t* second =
                data[stretches[j].first] + stretches[j].second - kEndGram + 1;
            ASSERT_EQ(std::equal(first, first + kEndGram, second),
                      given[i] == given[j]);
          }
          // Named again, a stretch keeps its name.
          ASSERT_EQ(given[i], NameOfGram(&names, data, stretches[i].first,
                                         stretches[i].second));
        }
      }
    }
  }
}

}  // namespace
}  // namespace duotext
