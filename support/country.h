#ifndef DUOTEXT_SUPPORT_COUNTRY_H_
#define DUOTEXT_SUPPORT_COUNTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace duotext {

// The country conventions that the stamps are rendered with, read from the
// locale once at start-up.
struct CountrySettings {
  uint16_t dateOrder =
      0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char dateSeparator = 0;
  char timeSeparator = 0;
  uint8_t clock24 = 0;  // 0: the 12-hour clock; anything else: 24-hour
};

extern CountrySettings countrySettings;

// Entry c is the upper-case form of the character with code c.
extern uint8_t upperTable[256];
// Entry c is the lower-case form of the character with code c.
extern uint8_t lowerTable[256];

// Reads the country conventions from the locale and rebuilds the case
// tables from the locale's rule. Runs once, before anything else.
void InitCountrySettings();

// Returns the conventions that a date format and a time format in the
// notation of strftime describe: the order of the day, month and year
// fields, the character after the first date field and after the first time
// field, and the 12-hour clock when the time holds %I, %l, %r, %p or %P.
// What a format leaves open keeps the C locale's month/day/year, '/', ':'
// and 24-hour clock.
CountrySettings CountryFromFormats(std::string_view dateFormat,
                                   std::string_view timeFormat);

// Returns "text" with every character replaced through the upper-case table;
// the length is kept.
std::string UpperString(std::string_view text);

// Returns the upper-case form of "c" under the upper-case table.
char UpperChar(char c);

// Lower-case counterparts, through the lower-case table.
std::string LowerString(std::string_view text);
char LowerChar(char c);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_COUNTRY_H_
