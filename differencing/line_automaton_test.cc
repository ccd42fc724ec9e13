#include "differencing/line_automaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace duotext {
namespace {

using Symbols = std::vector<uint32_t>;

// The longest prefix of pattern[0, length) that occurs in "text", by
// trying every position, and where it first occurs.
struct Occurrence {
  int64_t length = 0;
  int64_t first = 0;
};
Occurrence LongestPrefixIn(const Symbols& text, const uint32_t* pattern,
                           int64_t length) {
  Occurrence best;
  for (std::size_t at = 0; at < text.size(); ++at) {
    int64_t equal = 0;
    while (equal < length && at + equal < text.size() &&
           text[at + equal] == pattern[equal]) {
      ++equal;
    }
    if (equal > best.length) {
      best = Occurrence{equal, static_cast<int64_t>(at)};
    }
  }
  return best;
}

// Sequences whose substrings repeat in every way that matters: one
// symbol throughout, short periods, Thue-Morse and Fibonacci bits, and
// random ones over small alphabets.
std::vector<Symbols> Sequences() {
  std::vector<Symbols> sequences;
  sequences.push_back(Symbols(40, 7));
  Symbols periodic;
  Symbols period6;
  Symbols thueMorse;
  for (uint32_t i = 0; i < 48; ++i) {
    periodic.push_back(i % 3);
    period6.push_back(i % 6 == 5 ? 1 : 0);
    thueMorse.push_back(static_cast<uint32_t>(__builtin_popcount(i) % 2));
  }
  sequences.push_back(periodic);
  sequences.push_back(period6);
  sequences.push_back(thueMorse);
  std::string fibonacci = "0";
  while (fibonacci.size() < 48) {
    std::string next;
    for (char bit : fibonacci) {
      next += bit == '0' ? "01" : "0";
    }
    fibonacci.swap(next);
  }
  Symbols fibonacciBits;
  for (std::size_t i = 0; i < 48; ++i) {
    fibonacciBits.push_back(fibonacci[i] == '1');
  }
  sequences.push_back(fibonacciBits);
  std::mt19937 random(1729);
  for (uint32_t alphabet : {2u, 3u, 5u, 40u}) {
    for (int k = 0; k < 3; ++k) {
      Symbols symbols;
      for (int i = 0; i < 45; ++i) {
        symbols.push_back(random() % alphabet);
      }
      sequences.push_back(symbols);
    }
  }
  return sequences;
}

// After every symbol appended, every substring of the sequence so far is
// looked for, and the same with one symbol changed, and the automaton
// stays within its size bounds.
TEST(LineAutomatonTest, FindsTheFirstOccurrenceOfEverySubstring) {
  for (const Symbols& sequence : Sequences()) {
    LineAutomaton automaton;
    Symbols text;
    for (uint32_t symbol : sequence) {
      AppendSymbol(&automaton, symbol);
      text.push_back(symbol);
      int64_t n = static_cast<int64_t>(text.size());
      if (n >= 2) {
        ASSERT_LE(static_cast<int64_t>(automaton.states.size()), 2 * n - 1);
      }
      if (n >= 3) {
        ASSERT_LE(static_cast<int64_t>(TransitionCount(automaton)), 3 * n - 4);
      }
      for (int64_t start = 0; start < n; ++start) {
        for (int64_t length = 1; start + length <= n; ++length) {
          Symbols pattern(text.begin() + start, text.begin() + start + length);
          // The substring, and with its first or its last symbol changed.
          for (int64_t changed : {int64_t{-1}, int64_t{0}, length - 1}) {
            Symbols tried = pattern;
            if (changed >= 0) {
              tried[static_cast<std::size_t>(changed)] += 1;
            }
            PrefixMatch match;
            ExtendMatch(&automaton, tried.data(), length, &match);
            Occurrence expected = LongestPrefixIn(text, tried.data(), length);
            ASSERT_EQ(expected.length, match.length) << "length " << n;
            if (expected.length > 0) {
              ASSERT_EQ(expected.first, FirstStart(automaton, match));
            }
          }
        }
      }
    }
  }
}

// A pattern that slides one symbol at a time while the sequence grows,
// with a target that may shrink by one a step at most: the kept match is
// always the longest prefix of the pattern, up to the target, that occurs.
// The pattern may also hold a symbol the sequence gains late or never
// (a line the other file alone holds), where a match stops without a
// look-up.
TEST(LineAutomatonTest, SlidingMatchFollowsAGrowingSequence) {
  struct Case {
    uint32_t alphabet;
    // Symbols the pattern has that the sequence lacks at first, and one
    // in how many appended symbols is one of them (0: never).
    uint32_t extra;
    uint32_t extraEvery;
  };
  std::mt19937 random(65537);
  for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 0, 0},
                        Case{1, 1, 0}, Case{2, 1, 40}, Case{3, 2, 15}}) {
    const uint32_t alphabet = c.alphabet;
    for (int round = 0; round < 40; ++round) {
      Symbols pattern;
      for (int i = 0; i < 400; ++i) {
        pattern.push_back(random() % (alphabet + c.extra));
      }
      LineAutomaton automaton;
      Symbols text;
      PrefixMatch match;
      int64_t offset = 0;
      int64_t patternStart = 0;
      int64_t target = 1;
      while (offset + 16 < static_cast<int64_t>(pattern.size())) {
        switch (random() % 4) {
          case 0: {
            uint32_t symbol = c.extraEvery > 0 && random() % c.extraEvery == 0
                                  ? alphabet + random() % c.extra
                                  : random() % alphabet;
            AppendSymbol(&automaton, symbol);
            text.push_back(symbol);
            break;
          }
          case 1:
            NormaliseMatch(automaton, &match);
            DropFirstSymbol(automaton, &match);
            ++offset;
            patternStart = offset;
            target = std::max<int64_t>(1, target - 1);
            break;
          case 2: {
            // Moved on by a few symbols at once, as a pattern followed
            // only now and then is.
            const int64_t moved = 1 + static_cast<int64_t>(random() % 4);
            FollowPatternStart(automaton, offset + moved, &match,
                               &patternStart);
            offset += moved;
            target = std::max<int64_t>(1, target - moved);
            break;
          }
          default:
            target = std::min<int64_t>(12, target + 1);
            break;
        }
        NormaliseMatch(automaton, &match);
        ExtendMatch(&automaton, pattern.data() + offset, target, &match);
        Occurrence expected =
            LongestPrefixIn(text, pattern.data() + offset, target);
        ASSERT_EQ(expected.length, match.length);
        if (expected.length > 0) {
          ASSERT_EQ(expected.first, FirstStart(automaton, match));
        }
      }
    }
  }
}

// Long sequences that give states many transitions (a few symbols each
// followed by many distinct ones, and such a state split afterwards, its
// copy gaining transitions of symbols near and far), many copies over
// many words of their marks, and symbols too large for the start's
// array, all in one
// automaton cleared between them: every window of up to eight symbols,
// and each with its last symbol changed, is found at its first
// occurrence, as a table of every window gives it.
TEST(LineAutomatonTest, LongSequencesFindEveryShortWindow) {
  std::vector<Symbols> sequences;
  Symbols runs;
  for (uint32_t distinct = 100; runs.size() < 3000; ++distinct) {
    for (int i = 0; i < 5; ++i) {
      runs.push_back(static_cast<uint32_t>(i % 2));
    }
    runs.push_back(distinct);
  }
  sequences.push_back(runs);
  // "1 2" is followed by 300 distinct symbols; "3 2" splits the state of
  // "2" from that of "1 2", and "2" is then followed by more.
  Symbols split;
  for (uint32_t i = 0; i < 300; ++i) {
    split.insert(split.end(), {1, 2, 100 + i});
  }
  split.insert(split.end(), {3, 2});
  for (uint32_t i = 0; i < 300; ++i) {
    split.insert(split.end(), {2, i % 16 == 0 ? 5000000 + i : 700 + i});
  }
  sequences.push_back(split);
  std::string fibonacci = "0";
  while (fibonacci.size() < 3000) {
    std::string next;
    for (char bit : fibonacci) {
      next += bit == '0' ? "01" : "0";
    }
    fibonacci.swap(next);
  }
  Symbols fibonacciBits;
  for (std::size_t i = 0; i < 3000; ++i) {
    fibonacciBits.push_back(fibonacci[i] == '1');
  }
  sequences.push_back(fibonacciBits);
  std::mt19937 random(8191);
  Symbols large;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t symbol = random() % 7;
    large.push_back(symbol < 3 ? kTrackedSymbols + symbol : symbol);
  }
  sequences.push_back(large);
  Symbols wide;
  for (int i = 0; i < 3000; ++i) {
    wide.push_back(random() % 4 == 0 ? random() % 600 : 0);
  }
  sequences.push_back(wide);

  constexpr int64_t kLongest = 8;
  LineAutomaton automaton;
  for (const Symbols& sequence : sequences) {
    ClearAutomaton(&automaton);
    std::map<Symbols, int64_t> firsts;
    const int64_t n = static_cast<int64_t>(sequence.size());
    for (int64_t at = 0; at < n; ++at) {
      AppendSymbol(&automaton, sequence[static_cast<std::size_t>(at)]);
      for (int64_t length = 1; length <= std::min(kLongest, at + 1); ++length) {
        firsts.emplace(Symbols(sequence.begin() + at - length + 1,
                               sequence.begin() + at + 1),
                       at - length + 1);
      }
    }
    ASSERT_LE(static_cast<int64_t>(automaton.states.size()), 2 * n - 1);
    ASSERT_LE(static_cast<int64_t>(TransitionCount(automaton)), 3 * n - 4);
    for (int64_t start = 0; start + kLongest <= n; ++start) {
      for (bool changed : {false, true}) {
        Symbols pattern(sequence.begin() + start,
                        sequence.begin() + start + kLongest);
        if (changed) {
          pattern.back() += 1;
        }
        int64_t length = kLongest;
        while (!firsts.contains(
            Symbols(pattern.begin(), pattern.begin() + length))) {
          --length;
        }
        PrefixMatch match;
        ExtendMatch(&automaton, pattern.data(), kLongest, &match);
        ASSERT_EQ(length, match.length) << "from " << start;
        ASSERT_EQ(firsts[Symbols(pattern.begin(), pattern.begin() + length)],
                  FirstStart(automaton, match))
            << "from " << start;
      }
    }
  }
}

TEST(LineAutomatonTest, ClearedAutomatonHoldsNothingOfTheOldSequence) {
  LineAutomaton automaton;
  for (uint32_t symbol : {1u, 2u, 1u, 2u, 3u}) {
    AppendSymbol(&automaton, symbol);
  }
  ClearAutomaton(&automaton);
  EXPECT_EQ(-1, Transition(automaton, 0, 1));
  for (uint32_t symbol : {2u, 3u}) {
    AppendSymbol(&automaton, symbol);
  }
  Symbols pattern = {2, 3};
  PrefixMatch match;
  ExtendMatch(&automaton, pattern.data(), 2, &match);
  EXPECT_EQ(2, match.length);
  EXPECT_EQ(0, FirstStart(automaton, match));
  pattern = {1, 2};
  match = PrefixMatch{};
  ExtendMatch(&automaton, pattern.data(), 2, &match);
  EXPECT_EQ(0, match.length);
}

// Symbols held once put off their transitions from the states between the
// start and the sequence before them; the automaton answers as one that
// makes them at once, state by state and symbol by symbol, while such
// symbols come back (their transitions made as they are appended again),
// are looked up by matches (made then), or stay put off while later splits
// put copies among the states that should have them.
TEST(LineAutomatonTest, PutOffTransitionsAnswerAsTheReference) {
  struct Case {
    uint32_t alphabet;
    uint32_t freshEvery;   // one in how many symbols is new
    uint32_t repeatEvery;  // one in how many repeats an earlier new one
    bool lookUp;           // matches look up the new symbols as they go
  };
  std::mt19937 random(8191);
  for (const Case& c :
       {Case{1, 5, 0, false}, Case{1, 7, 9, true}, Case{2, 4, 6, false},
        Case{2, 6, 5, true}, Case{3, 3, 4, true}, Case{6, 8, 3, false}}) {
    for (int round = 0; round < 6; ++round) {
      // Two in one array: two on the stack of one function make the
      // compiler warn of their initial states.
      std::vector<LineAutomaton> both(2);
      LineAutomaton& automaton = both[0];
      LineAutomaton& reference = both[1];
      reference.putOff = false;
      Symbols text;
      Symbols fresh;
      uint32_t next = c.alphabet;
      for (int i = 0; i < 300; ++i) {
        uint32_t symbol = random() % c.alphabet;
        if (random() % c.freshEvery == 0) {
          symbol = next++;
          fresh.push_back(symbol);
        } else if (c.repeatEvery > 0 && !fresh.empty() &&
                   random() % c.repeatEvery == 0) {
          symbol = fresh[random() % fresh.size()];
        }
        AppendSymbol(&automaton, symbol);
        AppendSymbol(&reference, symbol);
        text.push_back(symbol);
        if (c.lookUp && i % 3 == 0) {
          const int64_t start = static_cast<int64_t>(random() % text.size());
          const int64_t length = static_cast<int64_t>(text.size()) - start;
          PrefixMatch match;
          ExtendMatch(&automaton, text.data() + start, length, &match);
          ASSERT_EQ(length, match.length);
          ASSERT_EQ(LongestPrefixIn(text, text.data() + start, length).first,
                    FirstStart(automaton, match));
        }
        if (i % 10 != 9) {
          continue;
        }
        ASSERT_EQ(reference.states.size(), automaton.states.size());
        ASSERT_EQ(TransitionCount(reference), TransitionCount(automaton))
            << c.alphabet << " " << c.freshEvery << " " << round << " "
            << text.size();
        for (int32_t state = 0;
             state < static_cast<int32_t>(automaton.states.size()); ++state) {
          for (uint32_t tried = 0; tried <= next; ++tried) {
            ASSERT_EQ(Transition(reference, state, tried),
                      Transition(automaton, state, tried))
                << "state " << state << " symbol " << tried << " after "
                << text.size();
          }
        }
      }
    }
  }
}

// On two symbols no state but the start has more than two transitions:
// the second of each lies in the table on its own, with no head beside
// it, and the table holds no more than that. With a third symbol heads
// come back for the states that gain a third transition, and every
// transition is still found.
TEST(LineAutomatonTest, AStateOfTwoTransitionsTakesOneSlot) {
  std::mt19937 random(4099);
  for (uint32_t alphabet : {2u, 3u}) {
    LineAutomaton automaton;
    Symbols text;
    for (int i = 0; i < 4000; ++i) {
      text.push_back(random() % alphabet);
      AppendSymbol(&automaton, text.back());
    }
    if (alphabet == 2) {
      EXPECT_EQ(automaton.usedEdges, automaton.usedSlots);
    } else {
      EXPECT_LT(automaton.usedEdges, automaton.usedSlots);
    }
    // Every window of six is found where it first occurs.
    for (std::size_t start = 0; start + 6 <= text.size(); start += 7) {
      PrefixMatch match;
      ExtendMatch(&automaton, text.data() + start, 6, &match);
      ASSERT_EQ(6, match.length);
      const int64_t first = FirstStart(automaton, match);
      ASSERT_TRUE(std::equal(text.begin() + first, text.begin() + first + 6,
                             text.begin() + static_cast<int64_t>(start)));
      ASSERT_EQ(std::search(text.begin(), text.end(),
                            text.begin() + static_cast<int64_t>(start),
                            text.begin() + static_cast<int64_t>(start) + 6) -
                    text.begin(),
                first);
    }
  }
}

// Lines with the texts given and a hash given, so that unequal texts can
// share a hash.
struct TestLine {
  std::string text;
  LineNode node;
};

TEST(LineIdsTest, EqualTextsShareAnIdentity) {
  static const struct {
    const char* text;
    uint32_t hash;
    uint32_t expected;
  } kCases[] = {
      {"x", 5, 0}, {"y", 5, 1},  // the same hash, another text
      {"x", 5, 0}, {"", 5, 2},  {"x ", 5, 3}, {"xy", 9, 4},
      {"", 5, 2},  {"y", 5, 1}, {"xy", 9, 4},
  };
  LineIds ids;
  std::vector<TestLine> lines(sizeof kCases / sizeof kCases[0]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i].text = kCases[i].text;
    lines[i].node.next = nullptr;
    lines[i].node.length = static_cast<uint8_t>(lines[i].text.size());
    lines[i].node.text = lines[i].text.data();
    EXPECT_EQ(kCases[i].expected,
              IdOfLine(&ids, &lines[i].node, kCases[i].hash))
        << i << ": " << kCases[i].text;
  }
  ClearLineIds(&ids);
  EXPECT_EQ(0u, IdOfLine(&ids, &lines[1].node, kCases[1].hash));
  // Many texts on three hashes, the table grown several times.
  std::vector<TestLine> many(500);
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i].text = "line " + std::to_string(i % 250);
    many[i].node.next = nullptr;
    many[i].node.length = static_cast<uint8_t>(many[i].text.size());
    many[i].node.text = many[i].text.data();
  }
  ClearLineIds(&ids);
  for (std::size_t i = 0; i < many.size(); ++i) {
    uint32_t id =
        IdOfLine(&ids, &many[i].node, static_cast<uint32_t>(i % 250 % 3));
    if (i < 250) {
      EXPECT_EQ(i, id);
    } else {
      EXPECT_EQ(i - 250, id) << i;
    }
  }
}

// The direct table of texts of no byte or one gives the identities the
// hash table alone gives, through clears and round the count of
// generations, among longer texts and whether or not the hashes collide.
TEST(LineIdsTest, ShortTextsAsByTheHashTable) {
  const std::string kTexts[] = {"",   "a",  "b",   "\xff", std::string(1, '\0'),
                                "ab", "a ", "abc", "line"};
  std::mt19937 random(4181);
  std::vector<TestLine> lines(3000);
  for (TestLine& line : lines) {
    line.text = kTexts[random() % std::size(kTexts)];
  }
  for (TestLine& line : lines) {
    line.node.next = nullptr;
    line.node.length = static_cast<uint32_t>(line.text.size());
    line.node.text = line.text.data();
  }
  for (uint32_t hashes : {1u, 4u, ~0u}) {
    SCOPED_TRACE(hashes);
    LineIds direct;
    LineIds reference;
    // Two clears before the count of generations comes round.
    direct.generation = ~uint32_t{0} - 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (random() % 400 == 0) {
        ClearLineIds(&direct);
        ClearLineIds(&reference);
      }
      const std::string& text = lines[i].text;
      const uint32_t hash =
          static_cast<uint32_t>(std::hash<std::string>()(text)) % hashes;
      ASSERT_EQ(IdOfLineByHash(&reference, &lines[i].node, hash),
                IdOfLine(&direct, &lines[i].node, hash))
          << i << ": " << text;
    }
  }
}

}  // namespace
}  // namespace duotext
