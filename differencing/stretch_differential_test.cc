// The walk in step that passes byte-equal stretches against the walk that
// reads every line: on many generated pairs both must write the same
// report, take the same records and end the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testing/compare_text.h"
#include "testing/paired_runs.h"

namespace duotext {
namespace {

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
