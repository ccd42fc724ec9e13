#include "support/stamp.h"

namespace duotext {

namespace {

// The field shown at each date position, one row per date order: 1 day,
// 2 month, 3 year modulo 100.
constexpr uint16_t dateFieldOrder[3][3] = {
    {2, 1, 3},
    {1, 2, 3},
    {3, 2, 1},
};

// The decimal form of "value" right-aligned in two characters.
std::string TwoDigits(unsigned value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) {
    text.insert(0, 1, ' ');
  }
  return text;
}

}  // namespace

DateTimeStamp StampFromTime(time_t time) {
  DateTimeStamp stamp;
  struct tm local;
  if (localtime_r(&time, &local) == nullptr || local.tm_year + 1900 < 0 ||
      local.tm_year + 1900 > 65535) {
    return stamp;
  }
  stamp.year = static_cast<uint16_t>(local.tm_year + 1900);
  stamp.month = static_cast<uint16_t>(local.tm_mon + 1);
  stamp.day = static_cast<uint16_t>(local.tm_mday);
  stamp.hour = static_cast<uint16_t>(local.tm_hour);
  stamp.minute = static_cast<uint16_t>(local.tm_min);
  stamp.second = static_cast<uint16_t>(local.tm_sec);
  return stamp;
}

void GetStamp(DateTimeStamp* stamp) {
  // One reading of the clock gives both the date and the time, so a stamp
  // taken as midnight passes never pairs one day's date with the next
  // day's time.
  *stamp = StampFromTime(time(nullptr));
}

std::string FormatStampFor(DateTimeStamp stamp,
                           const CountrySettings& country) {
  // An order the table has no row for is shown as month, day, year.
  const uint16_t* row =
      dateFieldOrder[country.dateOrder <= 2 ? country.dateOrder : 0];
  std::string text;
  for (int position = 0; position < 3; ++position) {
    switch (row[position]) {
      case 1:
        text += TwoDigits(stamp.day);
        break;
      case 2:
        text += TwoDigits(stamp.month);
        break;
      default:
        text += TwoDigits(stamp.year % 100);
        break;
    }
    text += position < 2 ? country.dateSeparator : ' ';
  }
  unsigned hour = stamp.hour;
  if (country.clock24 == 0) {
    hour %= 12;
    if (hour == 0) {
      hour = 12;
    }
  }
  text += TwoDigits(hour);
  text += country.timeSeparator;
  text += TwoDigits(stamp.minute);
  text += country.timeSeparator;
  text += TwoDigits(stamp.second);
  // Only the first character of each two-digit field: a separator stays
  // what the country gave, a blank one included.
  for (size_t position : {0, 3, 6, 9, 12, 15}) {
    if (position < text.size() && text[position] == ' ') {
      text[position] = '0';
    }
  }
  if (country.clock24 == 0) {
    text += stamp.hour < 12 ? " AM" : " PM";
  }
  return text;
}

std::string FormatStamp(DateTimeStamp stamp) {
  return FormatStampFor(stamp, countrySettings);
}

}  // namespace duotext
