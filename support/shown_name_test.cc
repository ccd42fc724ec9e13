#include "support/shown_name.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace duotext {
namespace {

// Hostile names as an attacker would choose them, under each kind of
// locale: nothing that drives a terminal or ends a line comes out raw,
// and everything else stays as it is.
TEST(ShownNameTest, HostileNames) {
  // U+015B in UTF-8 ends in 0x9B, a byte that would be CSI on its own.
  const std::string accented = "\xc5\x9b";
  static const struct {
    const char* what;
    std::string name;
    std::string utf8OrC;  // under the C locale and a UTF-8 locale
    std::string latin1;   // under a single-byte locale
  } kCases[] = {
      {"plain", "notes/old.txt", "notes/old.txt", "notes/old.txt"},
      {"title and clear", "x\x1b]0;OWNED\x07\x1b[2J", "x^[]0;OWNED^G^[[2J",
       "x^[]0;OWNED^G^[[2J"},
      {"line feed and carriage return", "a\nb\rc", "a^Jb^Mc", "a^Jb^Mc"},
      {"tab", "a\tb", "a^Ib", "a^Ib"},
      {"DEL", "a\x7f", "a^?", "a^?"},
      {"C1 in UTF-8", "a\xc2\x9b" "31m", "a\\x9b31m", "a\xc2\\x9b31m"},
      {"a stray C1 byte", "a\x9b" "31m", "a\\x9b31m", "a\\x9b31m"},
      {"invalid UTF-8 that is no control", "a\xff\xfe", "a\xff\xfe",
       "a\xff\xfe"},
      {"valid UTF-8 ending in 0x9B", accented, accented, "\xc5\\x9b"},
  };
  const struct {
    const char* locale;
    bool singleByte;
  } kLocales[] = {
      {"C", false}, {"C.UTF-8", false}, {"de_DE.ISO-8859-1", true}};
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::string missing;
  for (const auto& l : kLocales) {
    if (std::setlocale(LC_CTYPE, l.locale) == nullptr) {
      missing += std::string(" ") + l.locale;
      continue;
    }
    for (const auto& c : kCases) {
      EXPECT_EQ(l.singleByte ? c.latin1 : c.utf8OrC, ShownName(c.name))
          << c.what << " under " << l.locale;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  if (!missing.empty()) {
    GTEST_SKIP() << "locales not installed:" << missing;
  }
}

}  // namespace
}  // namespace duotext
