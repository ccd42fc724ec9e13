/*
 * Scores how alike two lines are at their ends, pairs a block's lines by those scores, and deals
 * the block out row by row. PairBlockLines fills a table of best totals from the last line back,
 * then reads the pairs off it from the first line on. BlockRows builds its pairs once and walks
 * both chains of nodes along them. Both ask BlockIsAligned whether the table is worth its cost, so
 * they agree on when position alone decides.
 */
#include "reports/line_pairing.h"

#include <algorithm>
#include <cstring>

namespace duotext {

SharedEnds SharedEndsOf(std::string_view a, std::string_view b) {
  // Eight bytes at a time while they agree, then byte by byte: the
  // alignment compares many pairs of long lines that share long ends.
  auto word = [](std::string_view text, std::size_t at) {
    // Copied rather than cast, so any address will do; only equality is asked, so byte order does
    // not matter.
    uint64_t value;
    std::memcpy(&value, text.data() + at, sizeof value);
    return value;
  };
  SharedEnds ends;
  const std::size_t common = std::min(a.size(), b.size());
  while (ends.prefix + 8 <= common &&
         word(a, ends.prefix) == word(b, ends.prefix)) {
    ends.prefix += 8;
  }
  while (ends.prefix < common && a[ends.prefix] == b[ends.prefix]) {
    ++ends.prefix;
  }
  // The suffix may use only what the prefix left of the shorter line, so the two never count a
  // byte twice.
  const std::size_t rest = common - ends.prefix;
  while (ends.suffix + 8 <= rest && word(a, a.size() - ends.suffix - 8) ==
                                        word(b, b.size() - ends.suffix - 8)) {
    ends.suffix += 8;
  }
  while (ends.suffix < rest &&
         a[a.size() - 1 - ends.suffix] == b[b.size() - 1 - ends.suffix]) {
    ++ends.suffix;
  }
  return ends;
}

namespace {

int64_t Shared(std::string_view a, std::string_view b) {
  SharedEnds ends = SharedEndsOf(a, b);
  return static_cast<int64_t>(ends.prefix + ends.suffix);
}

}  // namespace

bool BlockIsAligned(int64_t p, int64_t q) {
  const int64_t s = std::min(p, q);
  const int64_t d = std::max(p, q) - s;
  // Equal sides leave no choice of partner, and an empty side has no pairs.
  if (d == 0 || s == 0) {
    return false;
  }
  // s * (d + 1) cells, compared without overflow.
  const int64_t most = std::min(kPairingCellsPerLine * (p + q), kPairingCells);
  // For 200 and 300 lines, most is 64 * 500 = 32000 and 32000 / 101 = 316, so 200 passes.
  return s <= most / (d + 1);
}

std::vector<PairedLines> PairBlockLines(
    const std::vector<std::string_view>& a,
    const std::vector<std::string_view>& b) {
  const bool aShorter = a.size() <= b.size();
  const std::vector<std::string_view>& shorter = aShorter ? a : b;
  const std::vector<std::string_view>& longer = aShorter ? b : a;
  const int64_t s = static_cast<int64_t>(shorter.size());
  const int64_t d = static_cast<int64_t>(longer.size()) - s;
  std::vector<PairedLines> pairs;
  pairs.reserve(static_cast<std::size_t>(s));
  // Puts the indices back in the order a, b when b is the shorter side.
  auto add = [&](int64_t i, int64_t j) {
    pairs.push_back(aShorter ? PairedLines{i, j} : PairedLines{j, i});
  };
  if (!BlockIsAligned(static_cast<int64_t>(a.size()),
                      static_cast<int64_t>(b.size()))) {
    for (int64_t i = 0; i < s; ++i) {
      add(i, i);
    }
    return pairs;
  }
  // best[i * (d + 1) + k]: the most the lines i.. of the shorter side can
  // share when line i pairs with line i + k of the longer or a later one.
  const int64_t row = d + 1;
  // The extra row s stays zero: past the last line nothing more is shared.
  std::vector<int64_t> best(static_cast<std::size_t>((s + 1) * row), 0);
  auto at = [&](int64_t i, int64_t k) -> int64_t& {
    return best[static_cast<std::size_t>(i * row + k)];
  };
  // Backwards, since each cell reads the one below it and the one to its right.
  for (int64_t i = s - 1; i >= 0; --i) {
    for (int64_t k = d; k >= 0; --k) {
      int64_t paired = Shared(shorter[i], longer[i + k]) + at(i + 1, k);
      at(i, k) = k < d ? std::max(paired, at(i, k + 1)) : paired;
    }
  }
  // Each line in turn takes the earliest partner that keeps the best.
  int64_t k = 0;
  for (int64_t i = 0; i < s; ++i) {
    // A cell that its own pairing does not reach took its value from k + 1, so stepping on loses
    // nothing. k is kept for the next line, which keeps the partners in order.
    while (k < d &&
           Shared(shorter[i], longer[i + k]) + at(i + 1, k) != at(i, k)) {
      ++k;
    }
    add(i, i + k);
  }
  return pairs;
}

std::string_view ShownText(const LineText& line, bool stripTrailingBlanks) {
  std::string_view text = line.kept;
  while (stripTrailingBlanks && !text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

BlockRows::BlockRows(const Block& block, bool stripTrailingBlanks)
    : countA_(block.a.lineCount),
      countB_(block.b.lineCount),
      aligned_(BlockIsAligned(countA_, countB_)),
      nodeA_(block.a.head),
      nodeB_(block.b.head) {
  // By position the index is the partner, so the number of pairs is enough.
  if (!aligned_) {
    pairCount_ = static_cast<std::size_t>(std::min(countA_, countB_));
    return;
  }
  std::vector<std::string_view> texts[2];
  const BlockSide* sides[2] = {&block.a, &block.b};
  for (int s = 0; s < 2; ++s) {
    const LineNode* node = sides[s]->head;
    for (int64_t i = 0; i < sides[s]->lineCount; ++i, node = node->next) {
      texts[s].push_back(ShownText(TextOf(node), stripTrailingBlanks));
    }
  }
  pairs_ = PairBlockLines(texts[0], texts[1]);
  pairCount_ = pairs_.size();
}

bool BlockRows::Next(BlockRow* row) {
  // The lines alone before the next pair, or up to the sides' ends.
  const bool pairLeft = pair_ < pairCount_;
  // With no pair left, the counts are the bounds and the remaining lines come out alone.
  int64_t toA = countA_;
  int64_t toB = countB_;
  if (pairLeft) {
    const auto index = static_cast<int64_t>(pair_);
    toA = aligned_ ? pairs_[pair_].a : index;
    toB = aligned_ ? pairs_[pair_].b : index;
  }
  const bool takeA = nextA_ < toA || (nextB_ >= toB && pairLeft);
  const bool takeB = nextA_ >= toA && (nextB_ < toB || pairLeft);
  if (!takeA && !takeB) {
    return false;
  }
  *row = BlockRow{nullptr, nullptr, nextA_, nextB_};
  if (takeA) {
    row->a = nodeA_;
    nodeA_ = nodeA_->next;
    ++nextA_;
  }
  if (takeB) {
    row->b = nodeB_;
    nodeB_ = nodeB_->next;
    ++nextB_;
  }
  if (takeA && takeB) {
    ++pair_;
  }
  return true;
}

}  // namespace duotext
