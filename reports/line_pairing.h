#ifndef DUOTEXT_REPORTS_LINE_PAIRING_H_
#define DUOTEXT_REPORTS_LINE_PAIRING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "differencing/report_writer.h"

namespace duotext {

// Which lines of a block stand side by side: the lines of its two sides
// that are shown as pairs, with their columns compared, and the others
// shown alone.

// What two lines share: their longest common first bytes, and of the rest
// their longest common last bytes. The bytes between, on either side, are
// where the two differ.
struct SharedEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};

SharedEnds SharedEndsOf(std::string_view a, std::string_view b);

// A line of file a's side (by its index from 0) shown beside one of file
// b's side.
struct PairedLines {
  int64_t a = 0;
  int64_t b = 0;
};

// The block's lines shown as pairs, in order of both sides: every line of
// the shorter side beside one of the longer side. Sides of as many lines
// pair by position. Where the sides differ in length, each line of the
// shorter is paired with a line of the longer so that the pairs, in
// order, share the most bytes at their ends (SharedEndsOf: prefix plus
// suffix) taken together; among alignments that share as many, each line
// takes the earliest partner it can. The alignment costs one comparison
// of two lines for each of its s * (d + 1) cells (s the shorter side's
// lines, d the difference), so it is made only where that is at most
// kPairingCellsPerLine * (p + q) for a block of p and q lines, and at
// most kPairingCells: then the comparisons cost O((p + q) * w) for lines
// of at most w bytes, and the table 8 bytes a cell. A larger block pairs
// by position.
std::vector<PairedLines> PairBlockLines(const std::vector<std::string_view>& a,
                                        const std::vector<std::string_view>& b);

// The most cells an alignment takes, for each line of its block, and in
// all: beyond them the block pairs by position.
constexpr int64_t kPairingCellsPerLine = 64;
constexpr int64_t kPairingCells = int64_t{1} << 22;

// Whether a block of "p" and "q" lines is aligned (else it pairs by
// position).
bool BlockIsAligned(int64_t p, int64_t q);

// The text a view of both files shows of a line: all of its kept text but
// its trailing blanks, where those do not count ("stripTrailingBlanks").
std::string_view ShownText(const LineText& line, bool stripTrailingBlanks);

// One row of a block in a view of both files: a pair, or a line of one
// file alone. A side without a line on the row has a null node.
struct BlockRow {
  const LineNode* a = nullptr;
  const LineNode* b = nullptr;
  // The lines' places in their sides, from 0 (of the next line where the
  // row has none of that side).
  int64_t indexA = 0;
  int64_t indexB = 0;
};

// Walks the rows of a block in the order of both files: its pairs, and
// before, between and after them the lines that stand alone, file a's
// first. The pairs are those PairBlockLines gives on the lines' ShownText
// where the block is aligned (BlockIsAligned), else the lines by position,
// without their texts gathered.
class BlockRows {
 public:
  BlockRows(const Block& block, bool stripTrailingBlanks);

  // The next row into "row"; false once every line has had its row.
  bool Next(BlockRow* row);

 private:
  int64_t countA_;
  int64_t countB_;
  std::vector<PairedLines> pairs_;
  bool aligned_ = false;
  // The pairs left: the next's index, and how many there are.
  std::size_t pair_ = 0;
  std::size_t pairCount_ = 0;
  const LineNode* nodeA_;
  const LineNode* nodeB_;
  int64_t nextA_ = 0;
  int64_t nextB_ = 0;
};

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_LINE_PAIRING_H_
