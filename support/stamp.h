#ifndef DUOTEXT_SUPPORT_STAMP_H_
#define DUOTEXT_SUPPORT_STAMP_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "support/country.h"

namespace duotext {

struct DateTimeStamp {
  uint16_t year = 0;  // the full year, e.g. 1991
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

// Fills "stamp" with the current local date and time, the date read first.
void GetStamp(DateTimeStamp* stamp);

// Returns the local date and time of "time" as a stamp (a file's
// modification time, for instance).
DateTimeStamp StampFromTime(time_t time);

// Returns "stamp" in the country's date order and separators: 17
// characters with the 24-hour clock, 20 with the 12-hour clock.
std::string FormatStamp(DateTimeStamp stamp);

// The same under explicitly given conventions.
std::string FormatStampFor(DateTimeStamp stamp, const CountrySettings& country);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_STAMP_H_
