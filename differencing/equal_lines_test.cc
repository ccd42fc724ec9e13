#include "differencing/equal_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace duotext {
namespace {

constexpr int kWidth = 140;

EqualLines Find(const std::string& a, const std::string& b, bool lf) {
  EXPECT_EQ(a.size(), b.size());
  return FindEqualLines(a.data(), b.data(), a.size(), lf, kWidth);
}

TEST(FindLfAgainstCrLfLinesTest, Cases) {
  const std::string x139(139, 'x');
  const std::string x140(140, 'x');
  const struct {
    const char* name;
    std::string lf;
    std::string crlf;
    int64_t count;
    std::size_t bytes;
    bool longLine;
  } kCases[] = {
      {"the same text", "a\nbc\n\n", "a\r\nbc\r\n\r\n", 3, 6, false},
      {"differ inside line 2", "a\nbx\n", "a\r\nby\r\n", 1, 2, false},
      {"an LF end where a CR LF is due", "a\nb\n", "a\r\nb\n", 1, 2, false},
      {"a CR alone where a CR LF is due", "a\nb\n", "a\r\nb\rc", 1, 2, false},
      {"the LF after the last CR not yet read", "a\nb\n", "a\r\nb\r", 1, 2,
       false},
      {"a CR inside the line", "a\rb\n", "a\rb\r\n", 0, 0, false},
      {"a CR LF in the LF input", "a\r\n", "a\r\r\n", 0, 0, false},
      {"a Ctrl-Z inside the line", "a\nb\x1a\n", "a\r\nb\x1a\r\n", 1, 2, false},
      {"last line without its end", "a\nb", "a\r\nb", 1, 2, false},
      {"139 characters", x139 + "\n", x139 + "\r\n", 1, 140, false},
      {"140 characters", "a\n" + x140 + "\n", "a\r\n" + x140 + "\r\n", 2, 143,
       true},
      {"differ in the 30th byte", "a\n" + x139 + "\n",
       "a\r\n" + std::string(29, 'x') + "y" + std::string(109, 'x') + "\r\n", 1,
       2, false},
      {"a CR in the 30th byte", std::string(29, 'x') + "\r" + x139 + "\n",
       std::string(29, 'x') + "\r" + x139 + "\r\n", 0, 0, false},
      {"a long line's end cut off", "a\n" + x140 + "\n", "a\r\n" + x140 + "\r",
       1, 2, false},
      {"140 characters, then a difference", x140 + "\nx\n", x140 + "\r\ny\r\n",
       1, 141, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EqualLines lines = FindLfAgainstCrLfLines(
        c.lf.data(), c.lf.size(), c.crlf.data(), c.crlf.size(), kWidth);
    EXPECT_EQ(c.count, lines.count);
    EXPECT_EQ(c.bytes, lines.bytes);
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
    std::size_t bytes;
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
      {"CR, a line feed inside a line", "a\nb\r\nz", "a\nb\r\nz", false, 1, 5,
       false},
      {"CR, a line feed first is text", "\n" + x139 + "\r\nz",
       "\n" + x139 + "\r\nz", false, 1, 142, true},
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
      {"CR, a long line that does not count", "a\r\n" + x140 + "\r",
       "a\r\n" + x140 + "\r", false, 1, 3, false},
      {"LF, a Ctrl-Z ends the stretch", "a\nb\x1a\nc\n", "a\nb\x1a\nc\n", true,
       1, 2, false},
      {"CR, a Ctrl-Z right after a CR", "a\r\nb\r\x1a", "a\r\nb\r\x1a", false,
       1, 3, false},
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

// Line by line, as a reader would divide the bytes.
EqualLines Reference(const std::string& a, const std::string& b, bool lf) {
  EqualLines lines;
  std::size_t agreed = 0;
  while (agreed < a.size() && a[agreed] == b[agreed] && a[agreed] != '\x1a') {
    ++agreed;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = a.find(lf ? '\n' : '\r', start);
    if (end == std::string::npos || end >= agreed) {
      break;
    }
    std::size_t next = end + 1;
    if (!lf) {
      if (next >= agreed) {
        break;
      }
      if (a[next] == '\n') {
        ++next;
      }
    }
    std::size_t length = end - start;
    if (lf && length > 0 && a[end - 1] == '\r') {
      --length;
    }
    lines.longLine = lines.longLine || length >= kWidth;
    ++lines.count;
    lines.bytes = next;
    start = next;
  }
  return lines;
}

TEST(FindEqualLinesTest, AgreesWithLineByLineOnGeneratedBytes) {
  // Lines of every length around the block sizes and the width, at every
  // offset, with a difference or a Ctrl-Z anywhere or none, through every
  // scan.
  std::mt19937 random(140);
  static const int kEndsPerThousand[] = {0, 3, 8, 20, 60, 250};
  static const char kText[] = {'x', 'y', ' '};
  for (int round = 0; round < 3000; ++round) {
    std::string a;
    int size = std::uniform_int_distribution<int>(0, 700)(random);
    int rate = kEndsPerThousand[round % 6];
    while (static_cast<int>(a.size()) < size) {
      int choice = std::uniform_int_distribution<int>(0, 999)(random);
      a += choice < rate   ? (choice % 2 == 0 ? '\r' : '\n')
           : choice == 999 ? '\x1a'
                           : kText[choice % 3];
    }
    std::string b = a;
    if (!b.empty() && random() % 3 != 0) {
      std::size_t at =
          std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(random);
      b[at] = b[at] == 'x' ? 'y' : 'x';
    }
    for (EqualLinesScan scan :
         {EqualLinesScan::kWidest, EqualLinesScan::kNarrow,
          EqualLinesScan::kWords}) {
      UseEqualLinesScan(scan);
      int scanNumber = static_cast<int>(scan);
      for (bool lf : {true, false}) {
        EqualLines expected = Reference(a, b, lf);
        EqualLines lines = Find(a, b, lf);
        ASSERT_EQ(expected.count, lines.count)
            << lf << " scan " << scanNumber << "\n"
            << a;
        ASSERT_EQ(expected.bytes, lines.bytes)
            << lf << " scan " << scanNumber << "\n"
            << a;
        ASSERT_EQ(expected.longLine, lines.longLine)
            << lf << " scan " << scanNumber << "\n"
            << a;
      }
    }
  }
  UseEqualLinesScan(EqualLinesScan::kWidest);
}

}  // namespace
}  // namespace duotext
