/*
 * Supplies file names full of control bytes, paired with their visible forms, and a scan for the
 * first control byte left raw in a text.
 */
#include "testing/hostile_names.h"

namespace duotext {

const std::vector<HostileName>& HostileNames() {
  // A hex escape takes in every hex digit that follows, so the literals are split after \x9b; in
  // one piece the 3 and the 1 would join the escape.
  static const std::vector<HostileName> kNames = {
      {"escape sequences", "x\x1b]0;OWNED\x07\x1b[2J", "x^[]0;OWNED^G^[[2J"},
      {"bell", "bell\x07", "bell^G"},
      {"line feed", "two\nlines", "two^Jlines"},
      {"carriage return", "over\rwrite", "over^Mwrite"},
      {"C1 in UTF-8",
       "csi\xc2\x9b"
       "31m",
       "csi\\x9b31m"},
      {"a stray C1 byte",
       "csi\x9b"
       "31m",
       "csi\\x9b31m"},
      {"DEL", "del\x7f", "del^?"},
      {"invalid UTF-8", "bad\xff\xfe", "bad\xff\xfe"},
  };
  return kNames;
}

size_t RawControlAt(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    unsigned char b = byte(i);
    if ((b < 0x20 && b != '\n') || b == 0x7f) {
      return i;
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    // A valid UTF-8 sequence is one character; its code point decides.
    size_t length = b >= 0xc2 && b <= 0xdf   ? 2
                    : b >= 0xe0 && b <= 0xef ? 3
                    : b >= 0xf0 && b <= 0xf4 ? 4
                                             : 0;
    unsigned value = length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xc0) == 0x80;
      value = value << 6 | (byte(i + k) & 0x3f);
    }
    // The smallest value each length may encode, indexed by length, rules out overlong forms. E0
    // 82 9B decodes to 0x9b, below 0x800, so it is no character: E0 is stepped over and the stray
    // 82 is reported.
    const unsigned kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && value >= kLowest[length] && value <= 0x10ffff &&
            (value < 0xd800 || value > 0xdfff);
    if (valid) {
      if (value <= 0x9f) {
        return i;
      }
      i += length;
    } else if (b <= 0x9f) {
      return i;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace duotext
