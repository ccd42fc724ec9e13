#include "reports/side_by_side.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report_output.h"
#include "reports/unified_diff.h"

namespace duotext {
namespace {

// A row's line number made as one word against the same digit by digit:
// every number below a million, both sides of every power of ten, the
// largest number.
TEST(LineNumberTest, FastAsPlain) {
  std::vector<int64_t> numbers;
  for (int64_t number = 0; number < 1'000'000; ++number) {
    numbers.push_back(number);
  }
  for (int64_t power = 10;; power *= 10) {
    numbers.insert(numbers.end(), {power - 1, power, power + 1});
    if (power > INT64_MAX / 10) {
      break;
    }
  }
  numbers.push_back(INT64_MAX);
  std::string fast;
  std::string plain;
  for (int64_t number : numbers) {
    AppendLineNumber(number, &fast);
    AppendLineNumberPlain(number, &plain);
  }
  EXPECT_EQ(plain, fast);
  plain.clear();
  AppendLineNumberPlain(7, &plain);
  AppendLineNumberPlain(1234567, &plain);
  EXPECT_EQ("    7 1234567 ", plain);
}

TEST(FitColumnsTest, ExactlyTheColumnsGiven) {
  // Wide characters measured as a UTF-8 terminal shows them.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";  // two columns each
  static const struct {
    const char* what;
    std::string text;
    int columns;
    CharacterSet set;
    std::string expected;
  } kCases[] = {
      {"padded", "abc", 6, CharacterSet::Bytes, "abc   "},
      {"exactly", "abcdef", 6, CharacterSet::Bytes, "abcdef"},
      {"cut, its mark in the last column", "abcdefg", 6, CharacterSet::Bytes,
       "abcde~"},
      {"a tab to the next stop", "a\tb", 12, CharacterSet::Bytes,
       "a       b   "},
      {"a tab cut", "a\tb", 5, CharacterSet::Bytes, "a   ~"},
      {"wide characters", kanji, 5, CharacterSet::MultiByte, kanji + " "},
      {"a wide character that does not fit leaves its columns blank",
       "x" + kanji + "y", 5, CharacterSet::MultiByte, "x\xe6\xbc\xa2 ~"},
      {"a control character in its visible form", "a\x1b[2Jb", 8,
       CharacterSet::Bytes, "a^[[2Jb "},
      {"a UTF-8 character in the C locale, byte by byte", "\xc3\xa9", 3,
       CharacterSet::Bytes, "\xc3\xa9 "},
      {"a C1 control in UTF-8", "a\xc2\x9b", 6, CharacterSet::MultiByte,
       "a\\x9b "},
      // A zero-width character takes no column, wherever it stands, and a
      // tab is never written as it stands.
      {"a combining mark first, then a tab", "\xcc\x81\tx", 10,
       CharacterSet::MultiByte, "\xcc\x81        x "},
      {"a combining mark after a tab, then a tab", "\t\xcc\x81\tx", 18,
       CharacterSet::MultiByte, "        \xcc\x81        x "},
      {"a combining mark with its character", "e\xcc\x81!", 3,
       CharacterSet::MultiByte, "e\xcc\x81! "},
      {"a combining mark at the end", "ab\xcc\x81\xe2\x80\x8b", 2,
       CharacterSet::MultiByte, "ab\xcc\x81\xe2\x80\x8b"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, FitColumns(c.text, c.columns, c.set)) << c.what;
  }
  std::setlocale(LC_CTYPE, "C");
}

// The rows a half wraps a line into: every character shown, whole, in
// rows of exactly the columns given; the columns that differ from the
// partner in reverse video on every row.
TEST(WrapColumnsTest, EveryCharacterOnRowsOfTheHalfsWidth) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::string kanji = "\xe6\xbc\xa2";  // two columns
  const std::string acute = "\xcc\x81";      // none
  static const struct {
    const char* what;
    std::string text;
    int columns;
    Reversal reversal;
    std::string partner;
    std::vector<std::string> expected;
  } kCases[] = {
      {"an empty line: one row of blanks", "", 3, Reversal::None, "", {"   "}},
      {"plain text on rows of 4",
       "abcdefghij",
       4,
       Reversal::None,
       "",
       {"abcd", "efgh", "ij  "}},
      {"a tab goes on across the row's end",
       "abc\tx",
       5,
       Reversal::None,
       "",
       {"abc  ", "   x "}},
      {"a wide character goes whole to the next row",
       "abc" + kanji + "d",
       4,
       Reversal::None,
       "",
       {"abc ", kanji + "d "}},
      {"a combining mark stays with its character at a row's end",
       "ab" + acute + "cd",
       2,
       Reversal::None,
       "",
       {"ab" + acute, "cd"}},
      {"a visible form wider than the row goes on",
       "\xc2\x9b",
       3,
       Reversal::None,
       "",
       {"\\x9", "b  "}},
      {"a wide character wider than the row cannot show",
       kanji + "a",
       1,
       Reversal::None,
       "",
       {"~", "a"}},
      {"the differing columns, on the continuation row too",
       "abcdefgh",
       5,
       Reversal::AgainstPartner,
       "abXdefgY",
       {"ab\x1b[7mc\x1b[27mde", "fg\x1b[7mh\x1b[27m  "}},
      {"columns only this line reaches",
       "abcdef",
       4,
       Reversal::AgainstPartner,
       "abc",
       {"abc\x1b[7md\x1b[27m", "\x1b[7mef\x1b[27m  "}},
      {"tabs starting in one column are alike",
       "\tx",
       6,
       Reversal::AgainstPartner,
       "\ty",
       {"      ", "  \x1b[7mx\x1b[27m   "}},
      {"a line alone, reversed whole",
       "abcdef",
       4,
       Reversal::Whole,
       "",
       {"\x1b[7mabcd\x1b[27m", "\x1b[7mef\x1b[27m  "}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected,
              WrapColumns(c.text, c.columns, CharacterSet::MultiByte,
                          c.reversal, c.partner))
        << c.what;
  }
  std::setlocale(LC_CTYPE, "C");
}

// The rows of a pair of lines made the fast way against piece by piece,
// under every setting that changes them: texts of printable ASCII up to,
// at and past a half's columns, empty and absent lines, trailing blanks,
// and the texts the fast way leaves to the other (tabs, wide, zero-width
// and control characters, bytes of UTF-8 in the C locale); numbers that
// cross a power of ten or the packed form's limit, in order and not.
TEST(SideRowsTest, FastAsPlain) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::vector<std::string> texts;
  for (int length : {0,  1,  2,  3,  4,  5,   7,   8,   9,   71,
                     72, 73, 74, 79, 80, 144, 145, 146, 147, 300}) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>('!' + (i * 7) % 94);
    }
    texts.push_back(text);
  }
  texts.insert(texts.end(),
               {"a\tb", "\tx", "abc   ", "  ", "ab  c ", "~+| <>",
                "\xe6\xbc\xa2\xe5\xad\x97", "e\xcc\x81!", "\xc3\xa9",
                "a\x1b[2Jb", "a\x7f", "\xc2\x9b", "\r", std::string(1, '\0'),
                std::string(150, 'w') + "\t" + std::string(30, 'v')});
  // Plain text up to a half's columns and a character that is not just
  // after them: at 20 columns the halves hold 2 and 3, at 160 72 and 73.
  for (int plain : {2, 3, 4, 72, 73, 74}) {
    texts.push_back(std::string(static_cast<std::size_t>(plain), 'w') +
                    "\xcc\x81");
    texts.push_back(std::string(static_cast<std::size_t>(plain), 'w') + "\tz");
  }
  // Each byte at the edges of printable ASCII, amid a word of plain text.
  for (char edge : {'\x00', '\x1f', ' ', '~', '\x7f', '\x80', '\xff'}) {
    texts.push_back(std::string(10, 'p') + edge + std::string(5, 'q'));
  }
  const int64_t kNumbers[] = {
      1,       2, 9,          10,         11,          99'999,      100'000,
      100'001, 3, 99'999'998, 99'999'999, 100'000'000, 100'000'001, 12};
  constexpr std::size_t kNone = ~std::size_t{0};
  for (int width : {20, 21, 160}) {
    for (bool colour : {false, true}) {
      for (bool strip : {true, false}) {
        for (CharacterSet set : {CharacterSet::Bytes, CharacterSet::SingleByte,
                                 CharacterSet::MultiByte}) {
          ReportSettings settings;
          settings.width = width;
          settings.colour = colour;
          settings.stripTrailingBlanks = strip;
          settings.characterSet = set;
          SideRows rows(settings);
          std::string fast;
          std::string plain;
          std::size_t next = 0;
          for (std::size_t i = kNone; i == kNone || i < texts.size(); ++i) {
            for (std::size_t j = kNone; j == kNone || j < texts.size(); ++j) {
              const std::string_view textA =
                  i == kNone ? std::string_view() : texts[i];
              const std::string_view textB =
                  j == kNone ? std::string_view() : texts[j];
              const LineText a{textA, textA};
              const LineText b{textB, textB};
              for (char marker : {' ', '|', '<', '>'}) {
                const int64_t numberA = kNumbers[next % std::size(kNumbers)];
                const int64_t numberB =
                    kNumbers[(next / 3) % std::size(kNumbers)] + 1;
                ++next;
                const LineText* lineA = i == kNone ? nullptr : &a;
                const LineText* lineB = j == kNone ? nullptr : &b;
                fast.clear();
                plain.clear();
                // Odd steps write straight into the report's buffer.
                if (next % 2 == 0) {
                  rows.Append(lineA, numberA, lineB, numberB, marker, &fast,
                              false);
                } else {
                  CaptureReport(&fast);
                  if (!rows.Report(lineA, numberA, lineB, numberB, marker)) {
                    std::string built;
                    rows.Append(lineA, numberA, lineB, numberB, marker, &built,
                                true);
                    ReportText(built);
                  }
                  FlushReport();
                  ResetReport();
                }
                AppendSideRowsPlain(settings, lineA, numberA, lineB, numberB,
                                    marker, &plain, false);
                ASSERT_EQ(plain, fast)
                    << "width " << width << " colour " << colour << " strip "
                    << strip << " set " << static_cast<int>(set) << " lines "
                    << static_cast<int64_t>(i) << ", "
                    << static_cast<int64_t>(j) << " marker '" << marker
                    << "' numbers " << numberA << ", " << numberB;
              }
            }
          }
        }
      }
    }
  }
  // A line of more rows than the fast way builds at once, and numbers in
  // order on rows of both kinds.
  ReportSettings settings;
  settings.width = 20;
  SideRows rows(settings);
  std::string fast;
  std::string plain;
  const std::string longLine(7000, 'q');
  const LineText longText{longLine, longLine};
  const LineText shortText{"xy", "xy"};
  for (int64_t number = 1; number <= 120; ++number) {
    const bool isLong = number % 40 == 0;
    const LineText* line = isLong ? &longText : &shortText;
    const char marker = number % 3 == 0 ? '|' : ' ';
    rows.Append(line, number, &shortText, number + 5, marker, &fast, false);
    AppendSideRowsPlain(settings, line, number, &shortText, number + 5, marker,
                        &plain, false);
  }
  EXPECT_EQ(plain, fast);
  std::setlocale(LC_CTYPE, "C");
}

// A count of 1 is left out. An empty range names the line before it, so start 5 with count 0 gives
// "4,0".
TEST(HunkRangeTest, AsDiffCountsThem) {
  static const struct {
    int64_t start;
    int64_t count;
    const char* expected;
  } kCases[] = {
      {1, 1, "1"},   {7, 3, "7,3"},           {5, 0, "4,0"},
      {1, 0, "0,0"}, {100000, 2, "100000,2"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, HunkRange(c.start, c.count))
        << c.start << "," << c.count;
  }
}

}  // namespace
}  // namespace duotext
