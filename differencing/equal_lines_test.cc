/*
 * Checks the equal-line counters from two sides: tables of small inputs whose counts, byte totals
 * and long-line answers are worked out by hand, and thousands of generated inputs whose answers
 * come from a slow line-by-line model. The tables pin the rules for line ends and for what makes a
 * character; the generated bytes show that the block scans agree with the model, and so with each
 * other. Which scan runs is shared state in tuning, so the generated test sets it before each call
 * and puts the default back when its rounds are done.
 */
#include "differencing/equal_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "differencing/run_state.h"

namespace duotext {
namespace {

// One size serves both ranges, so the two strings of a case must be equally long; the check only
// records a mismatch and the call still follows. The watch keeps its defaults, width 140 and
// single bytes as characters.
EqualLines Find(const std::string& a, const std::string& b, bool lf) {
  EXPECT_EQ(a.size(), b.size());
  LineWatch watch;
  return FindEqualLines(a.data(), b.data(), a.size(), lf, &watch);
}

TEST(FindLfAgainstCrLfLinesTest, Cases) {
  // 139 and 140 lie on either side of the default width: 140 characters are already long.
  const std::string x139(139, 'x');
  const std::string x140(140, 'x');
  // The 30th-byte cases put the odd byte at offset 29 of its line. A sixteen-byte block scan
  // passes the first block and must stop in the second, at bit 13, where no LF is near.
  const struct {
    const char* name;
    std::string lf;
    std::string cr;
    int64_t count;
    std::size_t bytes;
    // A line ended by CR LF takes one byte more here than in "lf", one ended by a bare LF the
    // same: "a", "b", "c" with one bare LF take 6 bytes there and 3 + 2 + 3 = 8 here.
    std::size_t otherBytes;
    // Only counted lines matter, so 140 characters whose final LF is cut off leave this false.
    bool longLine;
  } kCases[] = {
      {"the same text", "a\nbc\n\n", "a\r\nbc\r\n\r\n", 3, 6, 9, false},
      {"differ inside line 2", "a\nbx\n", "a\r\nby\r\n", 1, 2, 3, false},
      {"a bare LF ends a line with CR ends too", "a\nb\nc\n", "a\r\nb\nc\r\n",
       3, 6, 8, false},
      {"a CR alone where a CR LF is due", "a\nb\n", "a\r\nb\rc", 1, 2, 3,
       false},
      {"the LF after the last CR not yet read", "a\nb\n", "a\r\nb\r", 1, 2, 3,
       false},
      {"a CR inside the line", "a\rb\n", "a\rb\r\n", 0, 0, 0, false},
      {"a CR LF in the LF input", "a\r\n", "a\r\r\n", 0, 0, 0, false},
      {"a Ctrl-Z inside the line is text", "a\nb\x1a\n", "a\r\nb\x1a\r\n", 2, 5,
       7, false},
      {"last line without its end", "a\nb", "a\r\nb", 1, 2, 3, false},
      {"139 characters", x139 + "\n", x139 + "\r\n", 1, 140, 141, false},
      {"140 characters", "a\n" + x140 + "\n", "a\r\n" + x140 + "\r\n", 2, 143,
       145, true},
      {"differ in the 30th byte", "a\n" + x139 + "\n",
       "a\r\n" + std::string(29, 'x') + "y" + std::string(109, 'x') + "\r\n", 1,
       2, 3, false},
      {"a CR in the 30th byte", std::string(29, 'x') + "\r" + x139 + "\n",
       std::string(29, 'x') + "\r" + x139 + "\r\n", 0, 0, 0, false},
      {"a long line's end cut off", "a\n" + x140 + "\n", "a\r\n" + x140 + "\r",
       1, 2, 3, false},
      {"140 characters, then a difference", x140 + "\nx\n", x140 + "\r\ny\r\n",
       1, 141, 142, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LineWatch watch;
    EqualLines lines = FindLfAgainstCrLfLines(c.lf.data(), c.lf.size(),
                                              c.cr.data(), c.cr.size(), &watch);
    EXPECT_EQ(c.count, lines.count);
    EXPECT_EQ(c.bytes, lines.bytes);
    EXPECT_EQ(c.otherBytes, lines.otherBytes);
    EXPECT_EQ(c.longLine, lines.longLine);
  }
}

TEST(FindEqualLinesTest, Cases) {
  const std::string x139(139, 'x');
  const std::string x140(140, 'x');
  const struct {
    const char* name;
    std::string a;
    std::string b;
    bool lf;
    int64_t count;
    // Line ends are included: an empty line, then 139 characters with CR LF, take 1 + 139 + 2 =
    // 142.
    std::size_t bytes;
    // With LF ends only a CR right before the LF is dropped. So 139 characters and CR LF are not
    // long, while 139, a CR and "q" make 141 characters and are.
    bool longLine;
  } kCases[] = {
      {"LF, all alike", "a\nb\nc\n", "a\nb\nc\n", true, 3, 6, false},
      {"LF, differ inside line 2", "a\nbx\n", "a\nby\n", true, 1, 2, false},
      {"LF, differ at the very last byte", "a\nb\n", "a\nb\r", true, 1, 2,
       false},
      {"LF, last line without its end", "a\nb", "a\nb", true, 1, 2, false},
      {"LF, differ at the first byte", "a\n", "b\n", true, 0, 0, false},
      {"LF, empty lines", "\n\n\n", "\n\n\n", true, 3, 3, false},
      {"CR LF, the last LF is known", "a\r\nb\r\n", "a\r\nb\r\n", false, 2, 6,
       false},
      {"CR, the byte after the last CR is unknown", "a\rb\r", "a\rb\r", false,
       1, 2, false},
      {"CR, the byte after the CR differs", "a\r\nb", "a\rxb", false, 0, 0,
       false},
      {"CR, a line feed after the CR belongs to it", "a\r\nb\rc", "a\r\nb\rc",
       false, 2, 5, false},
      {"CR, a bare line feed ends a line", "a\nb\r\nz", "a\nb\r\nz", false, 2,
       5, false},
      {"CR, bare line feeds in a row", "a\n\n\nb", "a\n\n\nb", false, 3, 4,
       false},
      {"CR, a line feed first ends an empty line", "\n" + x139 + "\r\nz",
       "\n" + x139 + "\r\nz", false, 2, 142, false},
      {"CR, the line before an unknown CR ends at a bare LF", "a\nb\r",
       "a\nb\r", false, 1, 2, false},
      {"LF, 139 characters", x139 + "\nz", x139 + "\nz", true, 1, 140, false},
      {"LF, 140 characters", x140 + "\nz", x140 + "\nz", true, 1, 141, true},
      {"LF, 139 characters and a CR", x139 + "\r\nz", x139 + "\r\nz", true, 1,
       141, false},
      {"LF, 140 characters and a CR", x140 + "\r\nz", x140 + "\r\nz", true, 1,
       142, true},
      {"LF, a lone CR counts", x139 + "\rq\nz", x139 + "\rq\nz", true, 1, 142,
       true},
      {"CR, 139 characters", x139 + "\r\nz", x139 + "\r\nz", false, 1, 141,
       false},
      {"CR, 140 characters", x140 + "\r\nz", x140 + "\r\nz", false, 1, 142,
       true},
      {"CR, 140 characters before a bare LF", x140 + "\nz", x140 + "\nz", false,
       1, 141, true},
      {"CR, a long line that does not count", "a\r\n" + x140 + "\r",
       "a\r\n" + x140 + "\r", false, 1, 3, false},
      {"LF, a Ctrl-Z is text", "a\nb\x1a\nc\n", "a\nb\x1a\nc\n", true, 3, 7,
       false},
      {"CR, a Ctrl-Z right after a CR", "a\r\nb\r\x1a", "a\r\nb\r\x1a", false,
       2, 5, false},
      {"LF, a long line past the difference", "a\n" + x140 + "1\n",
       "a\n" + x140 + "2\n", true, 1, 2, false},
  };
  for (const auto& c : kCases) {
    EqualLines lines = Find(c.a, c.b, c.lf);
    EXPECT_EQ(c.count, lines.count) << c.name;
    EXPECT_EQ(c.bytes, lines.bytes) << c.name;
    EXPECT_EQ(c.longLine, lines.longLine) << c.name;
  }
}

// Under a multi-byte set the long-line test counts characters: a valid
// UTF-8 sequence is one, any other byte one.
TEST(FindEqualLinesTest, LongLinesCountCharacters) {
  const std::string e = "\xc3\xa9";  // é
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
      text += piece;
    }
    return text;
  };
  // The expected answers follow from counting by hand: 100 two-byte characters and "A" are 101
  // characters but 201 bytes, so only the byte set finds them long. Malformed sequences count byte
  // by byte: 70 overlong pairs give 140, and 35 four-byte forms past the last code point give 140
  // too.
  const struct {
    const char* name;
    std::string line;
    CharacterSet set;
    bool longLine;
  } kCases[] = {
      {"139 two-byte characters", repeated(e, 139), CharacterSet::MultiByte,
       false},
      {"140 two-byte characters", repeated(e, 140), CharacterSet::MultiByte,
       true},
      {"100 two-byte characters and one", repeated(e, 100) + "A",
       CharacterSet::MultiByte, false},
      {"the same bytes in the C locale", repeated(e, 100) + "A",
       CharacterSet::Bytes, true},
      {"stray continuation bytes are characters", std::string(140, '\x80'),
       CharacterSet::MultiByte, true},
      {"an overlong form is two characters", repeated("\xc0\xaf", 70),
       CharacterSet::MultiByte, true},
      {"four-byte characters", repeated("\xf0\x9f\x98\x80", 139) + "x",
       CharacterSet::MultiByte, true},
      {"past U+10FFFF is four characters", repeated("\xf4\x90\x80\x80", 35),
       CharacterSet::MultiByte, true},
      {"three-byte characters, one short", repeated("\xe6\x97\xa5", 139),
       CharacterSet::MultiByte, false},
  };
  for (const auto& c : kCases) {
    for (bool lf : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (lf ? ", LF" : ", CR LF"));
      // The line under test comes second, so its start has to be found from the end before it. The
      // "z" has no line end and never counts, which leaves 2 lines.
      std::string text = "a" + std::string(lf ? "\n" : "\r\n") + c.line +
                         (lf ? "\n" : "\r\n") + "z";
      LineWatch watch;
      watch.set = c.set;
      EqualLines lines =
          FindEqualLines(text.data(), text.data(), text.size(), lf, &watch);
      EXPECT_EQ(2, lines.count);
      EXPECT_EQ(c.longLine, lines.longLine);
    }
  }
}

// Line by line, as a reader would divide the bytes, with what "watch"
// asks learnt of each line.
EqualLines Reference(const std::string& a, const std::string& b, bool lf,
                     LineWatch* watch) {
  EqualLines lines;
  std::size_t agreed = 0;
  // Only the length of "a" bounds this loop, so "b" must be at least as long.
  while (agreed < a.size() && a[agreed] == b[agreed]) {
    ++agreed;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < agreed && a[end] != '\n' && (lf || a[end] != '\r')) {
      ++end;
    }
    if (end >= agreed) {
      break;
    }
    std::size_t next = end + 1;
    // A CR is an end only if the byte after it is also agreed on, since that byte decides whether
    // the line takes one byte more.
    if (!lf && a[end] == '\r') {
      if (next >= agreed) {
        break;
      }
      if (a[next] == '\n') {
        ++next;
      }
    }
    std::string line = a.substr(start, end - start);
    if (lf && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (watch->width > 0) {
      lines.longLine =
          lines.longLine ||
          CutCharacters(line, static_cast<std::size_t>(watch->width),
                        watch->set)
              .full;
    } else {
      if (watch->stripTrailingBlanks) {
        // For a line of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
      }
      // The count is still that of the lines before this one, so the first line goes to index 0;
      // raising the count earlier would swap the two lengths.
      std::size_t& longest = watch->longest[lines.count % 2];
      longest = std::max(longest, line.size());
    }
    ++lines.count;
    lines.bytes = next;
    start = next;
  }
  lines.otherBytes = lines.bytes;
  return lines;
}

TEST(FindEqualLinesTest, AgreesWithLineByLineOnGeneratedBytes) {
  // Lines of every length around the block sizes and the width, at every
  // offset, with a difference anywhere or none, through every scan, at
  // widths below and above a block, under both character sets and with
  // whole lines.
  std::mt19937 random(140);
  // Each rate gets 500 of the 3000 rounds, from no line ends at all to one byte in four.
  static const int kEndsPerThousand[] = {0, 3, 8, 20, 60, 250};
  // The last two bytes form one two-byte character when they fall together in this order, and are
  // stray bytes otherwise.
  static const char kText[] = {'x', 'y', ' ', '\x1a', '\xc3', '\xa9'};
  // Zero stands twice, so about a quarter of the rounds measure whole lines.
  static const int kWidths[] = {140, 1, 5, 63, 64, 65, 0, 0};
  for (int round = 0; round < 3000; ++round) {
    std::string a;
    int size = std::uniform_int_distribution<int>(0, 700)(random);
    int rate = kEndsPerThousand[round % 6];
    while (static_cast<int>(a.size()) < size) {
      int choice = std::uniform_int_distribution<int>(0, 999)(random);
      // Below the rate, even choices give a CR and odd ones an LF; a rate of 3 takes 0, 1 and 2,
      // hence CR, LF, CR.
      a += choice < rate ? (choice % 2 == 0 ? '\r' : '\n')
                         : kText[choice % sizeof kText];
    }
    std::string b = a;
    // About two thirds of the nonempty inputs get a difference. The empty case must be left out
    // first, as size() - 1 would wrap.
    if (!b.empty() && random() % 3 != 0) {
      std::size_t at =
          std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(random);
      // The new byte always differs from the old one, and it may replace a line end.
      b[at] = b[at] == 'x' ? 'y' : 'x';
    }
    LineWatch watch;
    watch.width = kWidths[random() % 8];
    watch.set =
        random() % 2 == 0 ? CharacterSet::Bytes : CharacterSet::MultiByte;
    watch.stripTrailingBlanks = random() % 2 == 0;
    // Starting lengths of 0 to 79 make some lines raise them and others not, so a scan must also
    // keep a larger value it was given.
    watch.longest[0] = random() % 80;
    watch.longest[1] = random() % 80;
    for (EqualLinesScan scan :
         {EqualLinesScan::kWidest, EqualLinesScan::kNarrow,
          EqualLinesScan::kWords}) {
      tuning.equalLinesScan = scan;
      int scanNumber = static_cast<int>(scan);
      for (bool lf : {true, false}) {
        // The model and the scan each raise the longest lengths in their own copy; a shared one
        // would hand the second the results of the first.
        LineWatch expectedWatch = watch;
        EqualLines expected = Reference(a, b, lf, &expectedWatch);
        LineWatch found = watch;
        EqualLines lines =
            FindEqualLines(a.data(), b.data(), a.size(), lf, &found);
        std::string context = std::to_string(lf) + " scan " +
                              std::to_string(scanNumber) + " width " +
                              std::to_string(watch.width) + "\n" + a;
        ASSERT_EQ(expected.count, lines.count) << context;
        ASSERT_EQ(expected.bytes, lines.bytes) << context;
        ASSERT_EQ(expected.longLine, lines.longLine) << context;
        // With a width above 0 the model leaves the longest lengths alone, so there is nothing to
        // compare.
        if (watch.width == 0) {
          ASSERT_EQ(expectedWatch.longest[0], found.longest[0]) << context;
          ASSERT_EQ(expectedWatch.longest[1], found.longest[1]) << context;
        }
      }
    }
  }
  // Tests that run later in the same process would otherwise go on with the word scan, the last
  // one set.
  tuning.equalLinesScan = EqualLinesScan::kWidest;
}

}  // namespace
}  // namespace duotext
