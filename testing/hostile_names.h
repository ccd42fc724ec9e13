// File names an attacker who controls a repository or a folder would
// choose, and a check that what a program wrote holds none of their
// control bytes raw.
#ifndef DUOTEXT_TESTING_HOSTILE_NAMES_H_
#define DUOTEXT_TESTING_HOSTILE_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

namespace duotext {

// A name and how duotext shows it under the C locale.
struct HostileName {
  const char* what;
  std::string name;
  std::string shown;
};

// Escape sequences, BEL, line ends, C1 in UTF-8 and as a stray byte, DEL
// and invalid UTF-8; none holds a "/".
const std::vector<HostileName>& HostileNames();

// The offset of the first control byte in "text" that would reach a
// terminal raw: C0 other than the line feed, DEL, a C1 code point in
// UTF-8, or a byte 0x80 to 0x9F that is no part of a valid UTF-8
// sequence. npos when there is none.
size_t RawControlAt(std::string_view text);

}  // namespace duotext

#endif  // DUOTEXT_TESTING_HOSTILE_NAMES_H_
