/*
 * Checks the column layout that the side-by-side view is built on, and the line ranges of unified
 * diff hunks. Each test runs a table of cases through functions that return strings, so no report
 * stream or input file is needed. The reverse-video cases feed the result of DifferingColumns into
 * FitColumns, as the view does.
 */
#include "reports/side_by_side.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "reports/unified_diff.h"

namespace duotext {
namespace {

TEST(FitColumnsTest, ExactlyTheColumnsGiven) {
  // Wide characters measured as a UTF-8 terminal shows them.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";  // two columns each
  // In the case with "x" and "y" around the wide characters, the text needs 1+2+2+1 = 6 columns
  // and has 5. The last is kept for ">", which leaves 4; "x" and one wide character use 3, the
  // second would need 5, so one blank fills the gap.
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
       "abcde>"},
      {"a tab to the next stop", "a\tb", 12, CharacterSet::Bytes,
       "a       b   "},
      {"a tab cut", "a\tb", 5, CharacterSet::Bytes, "a   >"},
      {"wide characters", kanji, 5, CharacterSet::MultiByte, kanji + " "},
      {"a wide character that does not fit leaves its columns blank",
       "x" + kanji + "y", 5, CharacterSet::MultiByte, "x\xe6\xbc\xa2 >"},
      {"a control character in its visible form", "a\x1b[2Jb", 8,
       CharacterSet::Bytes, "a^[[2Jb "},
      {"a UTF-8 character in the C locale, byte by byte", "\xc3\xa9", 3,
       CharacterSet::Bytes, "\xc3\xa9 "},
      {"a C1 control in UTF-8", "a\xc2\x9b", 6, CharacterSet::MultiByte,
       "a\\x9b "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, FitColumns(c.text, c.columns, c.set, {})) << c.what;
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_CTYPE, "C");
}

TEST(FitColumnsTest, DifferingColumnsInReverseVideo) {
  // Marks are trimmed to each line's own length: "Butter" has nothing reversed, while the four
  // columns only "Buttermilk" reaches are.
  static const struct {
    const char* a;
    const char* b;
    int columns;
    const char* expectedA;
    const char* expectedB;
  } kCases[] = {
      {"Butter", "Buttermilk", 12, "Butter      ",
       "Butter\x1b[7mmilk\x1b[27m  "},
      {"Cheese", "Cheddar", 8, "Che\x1b[7mese\x1b[27m  ",
       "Che\x1b[7mddar\x1b[27m "},
      // Tabs that start in one column in both are the same.
      {"\tx", "\ty", 10, "        \x1b[7mx\x1b[27m ",
       "        \x1b[7my\x1b[27m "},
      {"same", "same", 4, "same", "same"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expectedA,
              FitColumns(c.a, c.columns, CharacterSet::Bytes,
                         DifferingColumns(c.a, c.b, CharacterSet::Bytes, true)))
        << c.a;
    EXPECT_EQ(
        c.expectedB,
        FitColumns(c.b, c.columns, CharacterSet::Bytes,
                   DifferingColumns(c.a, c.b, CharacterSet::Bytes, false)))
        << c.b;
  }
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
