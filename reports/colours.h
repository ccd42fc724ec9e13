#ifndef DUOTEXT_REPORTS_COLOURS_H_
#define DUOTEXT_REPORTS_COLOURS_H_

#include <string_view>

namespace duotext {

// The terminal's colours and styles the report's writers use. A coloured
// piece ends with kReset (kReverseOff for reverse video) before its line
// ends, so that a line cut off never leaks its colour.
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReverse = "\x1b[7m";
constexpr std::string_view kReverseOff = "\x1b[27m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_COLOURS_H_
