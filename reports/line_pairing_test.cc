/*
 * Tests the pairing from the score of two lines up to the rows of a whole block. The small cases
 * sit in tables and are compared as short strings, which Shown and RowsOf build, so a failure
 * prints the whole layout. Larger blocks are tried on both sides of the bound that BlockIsAligned
 * sets. SideRecords supplies the chained lines that BlockRows walks, and has to outlive the walk.
 */
#include "reports/line_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace duotext {
namespace {

// The views point into the strings of "lines", which must outlive the result.
std::vector<std::string_view> Views(const std::vector<std::string>& lines) {
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

// The pairs as "a-b" from 0, one blank between.
std::string Shown(const std::vector<PairedLines>& pairs) {
  std::string out;
  for (const PairedLines& pair : pairs) {
    out += (out.empty() ? "" : " ") + std::to_string(pair.a) + "-" +
           std::to_string(pair.b);
  }
  return out;
}

// "Port 22" is used up by the prefix, so the 22 at both ends adds no suffix. In the case with 20
// and 13, the prefix takes two steps of eight and four single bytes, the suffix one step of eight
// and five single bytes.
TEST(SharedEndsTest, PrefixThenSuffixOfTheRest) {
  static const struct {
    const char* a;
    const char* b;
    std::size_t prefix;
    std::size_t suffix;
  } kCases[] = {
      {"Port 22", "Port 2222", 7, 0},
      {"foo bar baz", "foo qux baz", 4, 4},
      {"aaa", "aaaa", 3, 0},  // the suffix never reaches into the prefix
      {"", "x", 0, 0},
      {"abc", "xyz", 0, 0},
      // Past eight bytes a step, on either side of the change.
      {"aaaaaaaaaaaaaaaaaaaaXbbbbbbbbbbbbb",
       "aaaaaaaaaaaaaaaaaaaaYYbbbbbbbbbbbbb", 20, 13},
      {"aaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaa", 20, 0},
      {"xaaaaaaaaaaaaaaaaaaa", "yaaaaaaaaaaaaaaaaaaa", 0, 19},
  };
  for (const auto& c : kCases) {
    SharedEnds ends = SharedEndsOf(c.a, c.b);
    EXPECT_EQ(c.prefix, ends.prefix) << c.a << " / " << c.b;
    EXPECT_EQ(c.suffix, ends.suffix) << c.a << " / " << c.b;
  }
}

TEST(PairBlockLinesTest, EachLineBesideTheOneItSharesMostWith) {
  static const struct {
    const char* what;
    std::vector<std::string> a;
    std::vector<std::string> b;
    const char* expected;
  } kCases[] = {
      {"the port beside the port, not the comment",
       {"Port 22"},
       {"# hardened", "Port 2222"},
       "0-1"},
      {"1 against 5: the last is the like one",
       {"value = 17;"},
       {"// one", "// two", "int x;", "int y;", "value = 18;"},
       "0-4"},
      {"5 against 1",
       {"alpha", "beta", "gamma delta", "epsilon", "zeta"},
       {"gamma delta!"},
       "2-0"},
      {"nothing shared: by position",
       {"abc", "def"},
       {"123", "456", "789"},
       "0-0 1-1"},
      {"in order: a later like line cannot come before",
       {"first line", "second line"},
       {"second line!", "zzz", "first line!"},
       "0-0 1-1"},
      {"as many lines: by position, however alike",
       {"x", "Port 22"},
       {"Port 2222", "y"},
       "0-0 1-1"},
      {"one side empty", {}, {"a", "b"}, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, Shown(PairBlockLines(Views(c.a), Views(c.b))))
        << c.what;
  }
}

TEST(PairBlockLinesTest, LargeBlocksAlignedAndPastTheBoundByPosition) {
  // 200 against 300: every line of a has its own in b, between two new
  // ones.
  std::vector<std::string> a;
  std::vector<std::string> b;
  for (int i = 0; i < 200; ++i) {
    a.push_back("line number " + std::to_string(i) + " of the block");
    if (i % 2 == 0) {
      b.push_back("inserted " + std::to_string(i));
    }
    b.push_back("line number " + std::to_string(i) + " of the block, edited");
  }
  ASSERT_EQ(300u, b.size());
  // 200 * 101 = 20200 cells, within 64 * 500 = 32000.
  ASSERT_TRUE(BlockIsAligned(200, 300));
  std::vector<PairedLines> pairs = PairBlockLines(Views(a), Views(b));
  ASSERT_EQ(200u, pairs.size());
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(i, pairs[i].a);
    EXPECT_EQ(i + i / 2 + 1, pairs[i].b) << i;
  }
  // Past the bound the block pairs by position.
  EXPECT_FALSE(BlockIsAligned(2000, 4000));
  // These sides would take 2000 * 2001 = 4002000 cells. That is under kPairingCells, but over the
  // 64 * 6000 = 384000 that the block's own lines allow.
  std::vector<std::string> many(4000, "x");
  std::vector<std::string> few(2000, "y");
  few[0] = "x";
  std::vector<PairedLines> byPosition = PairBlockLines(Views(few), Views(many));
  ASSERT_EQ(2000u, byPosition.size());
  EXPECT_EQ(1999, byPosition.back().b);
}

// The records of "lines", chained, as one side of a block holds them.
class SideRecords {
 public:
  // The nodes point at each other and into texts_, and side_ points at the nodes, so a copy of the
  // object would still refer to the first one's records.
  SideRecords(std::vector<std::string> lines, char letter)
      : texts_(std::move(lines)) {
    // Sized in full before the loop: growing later would move the nodes whose addresses are
    // already linked.
    nodes_.resize(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const auto size = static_cast<uint32_t>(texts_[i].size());
      nodes_[i] = LineNode{i + 1 < texts_.size() ? &nodes_[i + 1] : nullptr,
                           texts_[i].data(), size, size};
    }
    // The head is set to null by hand for an empty side, as data() of an empty vector need not be
    // null.
    side_ = BlockSide{letter, 1, static_cast<int64_t>(texts_.size()), false,
                      nodes_.empty() ? nullptr : nodes_.data()};
  }
  const BlockSide& side() const { return side_; }

 private:
  std::vector<std::string> texts_;
  std::vector<LineNode> nodes_;
  BlockSide side_;
};

// The rows of the block of "a" and "b": "0|2" for a pair, "1<" for a line
// of file a alone, ">0" for one of file b, one blank between.
std::string RowsOf(const std::vector<std::string>& a,
                   const std::vector<std::string>& b, bool strip) {
  // Named locals, so that the nodes the rows point to last until the string is built.
  const SideRecords sideA(a, 'a');
  const SideRecords sideB(b, 'b');
  // BlockRows reads nothing but the two sides, so the last member can be null.
  const Block block{sideA.side(), sideB.side(), nullptr};
  BlockRows rows(block, strip);
  std::string out;
  for (BlockRow row; rows.Next(&row);) {
    out += out.empty() ? "" : " ";
    // An index is printed only beside a node; without one it is the place of that side's next
    // line.
    if (row.a != nullptr) {
      out += std::to_string(row.indexA);
    }
    out += row.a == nullptr ? ">" : row.b == nullptr ? "<" : "|";
    if (row.b != nullptr) {
      out += std::to_string(row.indexB);
    }
  }
  return out;
}

// In the last two cases, stripping turns the lines into "x" against "x" and an empty line, so the
// first pair shares most. Unstripped, "x  " shares one byte with "x" but two with the blanks, and
// pairs with those.
TEST(BlockRowsTest, PairsAndLoneLinesInTheOrderOfBothFiles) {
  static const struct {
    const char* what;
    std::vector<std::string> a;
    std::vector<std::string> b;
    bool strip;
    const char* expected;
  } kCases[] = {
      {"the lone lines before the pair",
       {"value = 17;"},
       {"// one", "// two", "value = 18;"},
       true,
       ">0 >1 0|2"},
      {"lone lines of a first, then of b",
       {"alpha", "x = 1;", "omega"},
       {"x = 2;"},
       true,
       "0< 1|0 2<"},
      {"as many lines: by position", {"x", "y"}, {"p", "q"}, true, "0|0 1|1"},
      {"one side empty", {}, {"a", "b"}, true, ">0 >1"},
      {"trailing blanks left out of the pairing",
       {"x  "},
       {"x", "  "},
       true,
       "0|0 >1"},
      {"trailing blanks that count", {"x  "}, {"x", "  "}, false, ">0 0|1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, RowsOf(c.a, c.b, c.strip)) << c.what;
  }
}

TEST(BlockRowsTest, PastTheBoundByPositionThenAlone) {
  ASSERT_FALSE(BlockIsAligned(2000, 4000));
  const std::vector<std::string> few(2000, "y");
  std::vector<std::string> many(4000, "x");
  many[3000] = "y";
  const SideRecords sideA(few, 'a');
  const SideRecords sideB(many, 'b');
  // The block can be a temporary, because the walk keeps its counts and nodes and no reference to
  // it.
  BlockRows rows(Block{sideA.side(), sideB.side(), nullptr}, true);
  BlockRow row;
  for (int64_t i = 0; i < 4000; ++i) {
    ASSERT_TRUE(rows.Next(&row));
    // SideRecords holds its nodes in one vector, so head + i is line i.
    EXPECT_EQ(i < 2000 ? sideA.side().head + i : nullptr, row.a) << i;
    EXPECT_EQ(sideB.side().head + i, row.b) << i;
    EXPECT_EQ(i, row.indexB);
  }
  // The longer side sets the number of rows: 2000 pairs, then 2000 lines of b alone.
  EXPECT_FALSE(rows.Next(&row));
}

}  // namespace
}  // namespace duotext
