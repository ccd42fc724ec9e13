#include "reports/caret_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/ctype_locale.h"

namespace duotext {
namespace {

TEST(CaretLineTest, MarksTheColumnsThatDiffer) {
  static const struct {
    CharacterSet set;
    bool visible;
    std::string a;
    std::string b;
    std::string expected;
  } kCases[] = {
      // A byte is a column; the longer line's rest differs.
      {CharacterSet::Bytes, false, "Butter", "Buttermilk", "      ^^^^"},
      {CharacterSet::Bytes, false, "x1", "y1", "^ "},
      {CharacterSet::Bytes, false, "", "ab", "^^"},
      // A tab both hold stays a tab; one that differs is carets up to the
      // tab stop, the text starting in column 11.
      {CharacterSet::Bytes, false, "\tcc -O2", "\tcc -O3", "\t     ^"},
      {CharacterSet::Bytes, false, "ab\tx", "ab x", "  ^^^^"},
      {CharacterSet::Bytes, false, "a\tx", "ab", " ^^^^^"},
      // A column is marked where the two show different things: a tab's
      // blanks against a character or a blank, or a column only one line
      // reaches; the blanks of two tabs match, and only a tab that starts
      // in the same column in both stays a tab.
      {CharacterSet::Bytes, false, "p\t", "\tqq", "^    ^^"},
      {CharacterSet::Bytes, false, "a\tx", "ab\tx", " ^    "},
      {CharacterSet::Bytes, false, "a\tx", "a    x", " ^^^^ "},
      {CharacterSet::Bytes, false, "\t\tx", "\t\ty", "\t\t^"},
      {CharacterSet::MultiByte, false, "\xe6\xbc\xa2\tx", "a\ty", "^^   ^"},
      // Reached in different tab cells, the tabs end at different stops,
      // and so do the lines.
      {CharacterSet::MultiByte, false,
       "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2\tx", "abc\tx",
       std::string(14, '^')},
      // A wide character's columns match only the same columns of the same
      // character.
      {CharacterSet::MultiByte, false, "\xe6\xbc\xa2x", "x\xe6\xbc\xa2", "^^^"},
      {CharacterSet::MultiByte, false, "\xe6\xbc\xa2", "ab", "^^"},
      {CharacterSet::MultiByte, false, "\xe6\xbc\xa2\xe5\xad\x97x",
       "\xe6\xbc\xa2\xe5\xad\x97y", "    ^"},
      // A combining mark shows in the column of the letter before it.
      {CharacterSet::MultiByte, false,
       "e\xcc\x81"
       "x",
       "ex", "^ "},
      {CharacterSet::MultiByte, false,
       "e\xcc\x81"
       "x",
       "\xc3\xa9"
       "x",
       "^ "},
      {CharacterSet::MultiByte, false,
       "e\xcc\x81"
       "x",
       "e\xcc\x81"
       "y",
       " ^"},
      // The C locale counts UTF-8 by bytes, as ever.
      {CharacterSet::Bytes, false,
       "\xc3\xbc"
       "x",
       "\xc3\xb6"
       "x",
       " ^ "},
      // Under a multi-byte locale a character is a column of its width.
      {CharacterSet::MultiByte, false,
       "Gr\xc3\xbc\xc3\x9f"
       "e: x",
       "Gr\xc3\xbc\xc3\x9f"
       "e: y",
       "       ^"},
      {CharacterSet::MultiByte, false,
       "\xc3\xbc"
       "x",
       "\xc3\xb6"
       "x",
       "^ "},
      {CharacterSet::MultiByte, false, "\xe6\xbc\xa2\xe5\xad\x97",
       "\xe6\xbc\xa2", "  ^^"},
      {CharacterSet::MultiByte, false,
       "a\xff"
       "b",
       "a\xfe"
       "b",
       " ^ "},
      // Into a pipe a control is one column; on a terminal it is as wide
      // as its visible form.
      {CharacterSet::Bytes, false, "\x1b[1mx", "\x1b[2mx", "  ^  "},
      {CharacterSet::Bytes, true, "\x1b[1mx", "\x1b[2mx", "   ^  "},
      {CharacterSet::Bytes, true,
       "\x1b"
       "a",
       "a", "^^^"},
      {CharacterSet::Bytes, true,
       "\xc2\x9b"
       "a",
       "\x9b"
       "b",
       "^^^^^"},
      {CharacterSet::Bytes, false,
       "\xc2\x9b"
       "a",
       "\x9b"
       "b",
       "^^^"},
      {CharacterSet::MultiByte, true,
       "\xc2\x9b"
       "a",
       "\xc2\x9b"
       "b",
       "    ^"},
  };
  for (const auto& c : kCases) {
    CtypeLocale locale(c.set == CharacterSet::MultiByte ? "C.UTF-8" : "C");
    if (!locale.found()) {
      GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_EQ(c.expected, CaretLine(c.a, c.b, c.set, c.visible, 11))
        << c.a << " / " << c.b;
  }
}

// The text of a listed line with a number of six digits starts in column
// 12, and the tab stops are counted from there.
TEST(CaretLineTest, CaretLineFromAnotherColumn) {
  EXPECT_EQ("^   ^^", CaretLine("p\t", "\tqq", CharacterSet::Bytes, false, 12));
  EXPECT_EQ(" ^   ",
            CaretLine("a\tx", "ab\tx", CharacterSet::Bytes, false, 12));
  EXPECT_EQ("^\t ", CaretLine("a\tx", "b\tx", CharacterSet::Bytes, false, 12));
}

// The walk by bytes against the walk by columns, on lines made of the
// bytes where they could part: tabs, controls, UTF-8 pieces, and lines of
// printable ASCII alone, under every set, on a terminal and into a file.
TEST(CaretLineTest, ByteCaretLineMatchesTheWalkByColumns) {
  CtypeLocale locale("C.UTF-8");
  static const char kBytes[] = {'a',    'b',    ' ',    '\t',   '\x1b', '\x7f',
                                '\xc3', '\xbc', '\xc2', '\x9b', '\xff'};
  std::mt19937 random(11);
  auto line = [&](std::size_t choices) {
    std::string text(random() % 20, ' ');
    for (char& c : text) {
      c = kBytes[random() % choices];
    }
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    // Now and then only the printable bytes.
    std::size_t choices = random() % 4 == 0 ? 3 : sizeof kBytes;
    std::string a = line(choices);
    std::string b = random() % 4 == 0 ? a : line(choices);
    if (!b.empty() && random() % 2 == 0) {
      b[random() % b.size()] = kBytes[random() % choices];
    }
    int start = static_cast<int>(random() % 16);
    CharacterSet set = static_cast<CharacterSet>(random() % 3);
    if (set == CharacterSet::MultiByte && !locale.found()) {
      set = CharacterSet::Bytes;
    }
    bool visible = random() % 2 == 0;
    ASSERT_EQ(CaretLineByColumns(a, b, set, visible, start),
              CaretLine(a, b, set, visible, start))
        << a << " / " << b << " from " << start;
  }
}

}  // namespace
}  // namespace duotext
