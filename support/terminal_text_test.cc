#include "support/terminal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <random>
#include <string>

#include "testing/ctype_locale.h"

namespace duotext {
namespace {

struct LocaleCases {
  const char* locale;
  CharacterSet set;
};
const LocaleCases kLocales[] = {
    {"C", CharacterSet::Bytes},
    {"C.UTF-8", CharacterSet::MultiByte},
    {"de_DE.ISO-8859-1", CharacterSet::SingleByte},
};

TEST(TerminalTextTest, LocaleCharacterSet) {
  for (const auto& l : kLocales) {
    CtypeLocale locale(l.locale);
    if (!locale.found()) {
      continue;
    }
    EXPECT_EQ(l.set, LocaleCharacterSet()) << l.locale;
  }
}

TEST(TerminalTextTest, VisibleText) {
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x80\x9b\xe6\xbc\xa2";
  static const struct {
    CharacterSet set;
    std::string text;
    KeptControls kept;
    std::string expected;
  } kCases[] = {
      // C0, DEL; the tab is kept where asked.
      {CharacterSet::Bytes, "a\tb\x1b[2J\x7f\x01", kKeepTab, "a\tb^[[2J^?^A"},
      {CharacterSet::Bytes, "a\tb\x08\x07", 0, "a^Ib^H^G"},
      {CharacterSet::Bytes, "a\tb\x08\x07\x1b", kKeepTabBackspaceBell,
       "a\tb\x08\x07^["},
      // Valid UTF-8 passes untouched, its continuation bytes 0x80-0x9F too
      // (U+201B is E2 80 9B); C1 in UTF-8 and a stray C1 byte are shown.
      {CharacterSet::Bytes, utf8, kKeepTab, utf8},
      {CharacterSet::MultiByte, utf8, kKeepTab, utf8},
      {CharacterSet::Bytes,
       "x\xc2\x9b"
       "1m\x9b\xff",
       kKeepTab, "x\\x9b1m\\x9b\xff"},
      {CharacterSet::MultiByte,
       "x\xc2\x9b"
       "1m\x9b\xff\xe2\x80",
       kKeepTab, "x\\x9b1m\\x9b\xff\xe2\\x80"},
      // Latin-1: every byte 0x80-0x9F is C1, the rest are letters.
      {CharacterSet::SingleByte, "\xc2\x9b\xfc\x85", kKeepTab,
       "\xc2\\x9b\xfc\\x85"},
  };
  for (const auto& c : kCases) {
    CtypeLocale locale(c.set == CharacterSet::MultiByte ? "C.UTF-8" : "C");
    if (!locale.found()) {
      GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_EQ(c.expected, VisibleText(c.text, c.set, c.kept)) << c.expected;
    EXPECT_EQ(c.expected != c.text, HoldsControls(c.text, c.set, c.kept))
        << c.expected;
  }
}

// Whatever bytes a line holds, what VisibleText makes of it holds no
// control character a terminal would act on: no C0 but the tab, no DEL,
// no C1 (a byte 0x80-0x9F only inside valid UTF-8 that is no C1 code, and
// none at all under a single-byte set).
TEST(TerminalTextTest, VisibleTextNeverDrivesTheTerminal) {
  CtypeLocale locale("C.UTF-8");
  if (!locale.found()) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  static const char kBytes[] = {'a',    '\t',   '\x1b', '\x07', '\x7f',
                                '\x80', '\x9b', '\xbf', '\xc2', '\xc3',
                                '\xe2', '\xed', '\xf0', '\xf4', '\xff'};
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 12, ' ');
    for (char& c : text) {
      c = kBytes[random() % sizeof kBytes];
    }
    for (CharacterSet set : {CharacterSet::Bytes, CharacterSet::SingleByte,
                             CharacterSet::MultiByte}) {
      std::string shown = VisibleText(text, set, kKeepTab);
      size_t i = 0;
      while (i < shown.size()) {
        unsigned char c = static_cast<unsigned char>(shown[i]);
        ASSERT_TRUE(c == '\t' || (c >= 0x20 && c != 0x7F))
            << "byte " << i << " of " << shown;
        unsigned codePoint = 0;
        size_t length = 1;
        if (c >= 0x80 && set != CharacterSet::SingleByte) {
          wchar_t wide = 0;
          std::mbstate_t state{};
          size_t n =
              std::mbrtowc(&wide, shown.data() + i, shown.size() - i, &state);
          if (n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2)) {
            length = n;
            codePoint = static_cast<unsigned>(wide);
          } else {
            codePoint = c;
          }
        } else {
          codePoint = c;
        }
        ASSERT_FALSE(codePoint >= 0x80 && codePoint <= 0x9F)
            << "C1 at byte " << i << " of " << shown;
        i += length;
      }
    }
  }
}

}  // namespace
}  // namespace duotext
