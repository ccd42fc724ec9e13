#include "support/country.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <initializer_list>

namespace duotext {
namespace {

// The tables as the program starts with them, taken before any test can
// rebuild them (they are constant-initialised, so they are filled before
// this copy is made).
std::array<uint8_t, 256> CopyTable(const uint8_t* table) {
  std::array<uint8_t, 256> copy;
  for (int c = 0; c < 256; ++c) {
    copy[c] = table[c];
  }
  return copy;
}
const std::array<uint8_t, 256> kStartUpper = CopyTable(upperTable);
const std::array<uint8_t, 256> kStartLower = CopyTable(lowerTable);

// The lower-case table that the upper-case table "upper" implies: entry u
// is the lowest code whose upper-case form is u.
std::array<uint8_t, 256> LowerFor(const std::array<uint8_t, 256>& upper) {
  std::array<uint8_t, 256> lower;
  for (int c = 0; c < 256; ++c) {
    lower[c] = static_cast<uint8_t>(c);
  }
  for (int c = 255; c >= 0; --c) {
    if (upper[c] != c) {
      lower[upper[c]] = static_cast<uint8_t>(c);
    }
  }
  return lower;
}

// The first of "names" that the system has installed, or null.
const char* InstalledLocale(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (locale != nullptr) {
      freelocale(locale);
      return name;
    }
  }
  return nullptr;
}

void InitUnderLocale(const char* name) {
  setlocale(LC_ALL, "C");
  setenv("LC_ALL", name, 1);
  InitCountrySettings();
  unsetenv("LC_ALL");
}

TEST(CaseTableTest, BuiltInNordicCodePage) {
  static const struct {
    uint8_t code;
    uint8_t upper;
  } kChanged[] = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0x9B, 0x9D}, {0x9F, 0x9E}, {0xA6, 0xA7}, {0xA9, 0xAA},
  };
  std::array<uint8_t, 256> expected;
  for (int c = 0; c < 256; ++c) {
    expected[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  for (const auto& row : kChanged) {
    expected[row.code] = row.upper;
  }
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(expected[c], kStartUpper[c]) << "code " << c;
  }
  // The rows a reader checks first: é, ä and ø, and ñ left alone.
  EXPECT_EQ('E', kStartUpper[0x82]);
  EXPECT_EQ(0x8E, kStartUpper[0x84]);
  EXPECT_EQ(0x9D, kStartUpper[0x9B]);
  EXPECT_EQ(0xA4, kStartUpper[0xA4]);
  EXPECT_EQ(LowerFor(kStartUpper), kStartLower);
  EXPECT_EQ('e', kStartLower['E']);
  EXPECT_EQ(0x84, kStartLower[0x8E]);
}

TEST(CaseTableTest, UpperAndLowerStrings) {
  static const struct {
    const char* text;
    const char* upper;
    const char* lower;
  } kCases[] = {
      {"", "", ""},
      {"new.txt", "NEW.TXT", "new.txt"},
      {"Lines:12/$1f-x", "LINES:12/$1F-X", "lines:12/$1f-x"},
      {"\x01\x1f tab\t", "\x01\x1f TAB\t", "\x01\x1f tab\t"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.upper, UpperString(c.text)) << c.text;
    EXPECT_EQ(c.lower, LowerString(c.upper)) << c.text;
  }
  std::string withNul("a\0b", 3);
  EXPECT_EQ(std::string("A\0B", 3), UpperString(withNul));
}

TEST(CaseTableTest, CLocaleLeavesHighCodesAndControlCodesAlone) {
  // A mark in the control range shows that the rebuild leaves 0 to 31 as
  // they were.
  upperTable[7] = 'X';
  InitUnderLocale("C");
  EXPECT_EQ('X', upperTable[7]);
  upperTable[7] = 7;
  for (int c = 32; c < 256; ++c) {
    int expected = c >= 'a' && c <= 'z' ? c - 32 : c;
    EXPECT_EQ(expected, upperTable[c]) << "code " << c;
  }
  EXPECT_EQ('a', lowerTable[static_cast<unsigned char>('A')]);
  EXPECT_EQ(0x82, lowerTable[0x82]);
  EXPECT_EQ(0x8E, lowerTable[0x8E]);
}

TEST(CaseTableTest, MultiByteLocaleLeavesHighCodesAlone) {
  const char* name = InstalledLocale({"C.UTF-8", "C.utf8", "en_US.UTF-8"});
  if (name == nullptr) {
    GTEST_SKIP() << "no UTF-8 locale installed";
  }
  InitUnderLocale(name);
  for (int c = 128; c < 256; ++c) {
    EXPECT_EQ(c, upperTable[c]) << "code " << c;
    EXPECT_EQ(c, lowerTable[c]) << "code " << c;
  }
  EXPECT_EQ("æøå éTé", UpperString("æøå été"));  // bytes kept whole
  EXPECT_EQ('Q', UpperChar('q'));
}

TEST(CaseTableTest, SingleByteLocaleMapsHighCodes) {
  const char* name = InstalledLocale({"en_US.ISO-8859-1", "de_DE.ISO-8859-1",
                                      "fr_FR.ISO-8859-1", "en_US.iso88591",
                                      "de_DE.iso88591", "fr_FR.iso88591"});
  if (name == nullptr) {
    GTEST_SKIP() << "no Latin-1 locale installed";
  }
  InitUnderLocale(name);
  EXPECT_EQ(0xC9, upperTable[0xE9]);  // é
  EXPECT_EQ(0xE9, lowerTable[0xC9]);
  EXPECT_EQ(0xD7, upperTable[0xD7]);  // the multiplication sign
}

TEST(CountryFromFormatsTest, FormatsGiveOrderSeparatorsAndClock) {
  static const struct {
    const char* date;
    const char* time;
    CountrySettings expected;
  } kCases[] = {
      {"%m/%d/%y", "%H:%M:%S", {0, '/', ':', 1}},
      {"%d.%m.%Y", "%H:%M:%S", {1, '.', ':', 1}},
      {"%d/%m/%y", "%I:%M:%S %p", {1, '/', ':', 0}},
      {"%Y-%m-%d", "%H.%M.%S", {2, '-', '.', 1}},
      {"%D", "%r", {0, '/', ':', 0}},
      {"%F", "%T", {2, '-', ':', 1}},
      {"%x", "%R", {0, '/', ':', 1}},
      {"%e. %B %Y", "%k:%M", {1, '.', ':', 1}},
      {"%Od-%Om-%Ey", "%l:%M %P", {1, '-', ':', 0}},
      {"%p", "%p %I:%M", {0, '/', ':', 0}},
      // A separator of more than one byte has no one-byte form.
      {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d", "%H\xe6\x97\xb6%M", {2, '/', ':', 1}},
      {"", "", {0, '/', ':', 1}},
      {"%d", "%H", {1, '/', ':', 1}},
  };
  for (const auto& c : kCases) {
    CountrySettings got = CountryFromFormats(c.date, c.time);
    EXPECT_EQ(c.expected.dateOrder, got.dateOrder) << c.date;
    EXPECT_EQ(c.expected.dateSeparator, got.dateSeparator) << c.date;
    EXPECT_EQ(c.expected.timeSeparator, got.timeSeparator) << c.time;
    EXPECT_EQ(c.expected.clock24, got.clock24) << c.time;
  }
}

TEST(InitCountrySettingsTest, CAndUnknownLocalesGiveCConventions) {
  // A locale the system lacks falls back to C's conventions too. Settings
  // of another country beforehand show that each one is read afresh.
  for (const char* name : {"C", "xx_NOWHERE.UTF-8"}) {
    countrySettings = {2, '-', '.', 0};
    InitUnderLocale(name);
    EXPECT_EQ(0, countrySettings.dateOrder) << name;
    EXPECT_EQ('/', countrySettings.dateSeparator) << name;
    EXPECT_EQ(':', countrySettings.timeSeparator) << name;
    EXPECT_NE(0, countrySettings.clock24) << name;
  }
}

TEST(InitCountrySettingsTest, DayMonthYearLocale) {
  const char* name =
      InstalledLocale({"de_DE.UTF-8", "de_DE.utf8", "en_GB.UTF-8", "en_GB.utf8",
                       "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"});
  if (name == nullptr) {
    GTEST_SKIP() << "no day-month-year locale installed";
  }
  InitUnderLocale(name);
  EXPECT_EQ(1, countrySettings.dateOrder);
  EXPECT_NE(0, countrySettings.clock24);
}

}  // namespace
}  // namespace duotext
