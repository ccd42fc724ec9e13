/*
 * Tells which kind of character set the locale has, decodes single UTF-8 sequences and cuts a text
 * after a number of characters. The cut runs over leading ASCII first and then steps by
 * Utf8SequenceLength, so it depends on the bytes alone and not on the locale.
 */
#include "support/characters.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace duotext {

CharacterSet LocaleCharacterSet() {
  if (MB_CUR_MAX > 1) {
    return CharacterSet::MultiByte;
  }
  // A null locale argument only asks for the name and changes nothing.
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  if (name == nullptr || std::strcmp(name, "C") == 0 ||
      std::strcmp(name, "POSIX") == 0) {
    return CharacterSet::Bytes;
  }
  return CharacterSet::SingleByte;
}

std::size_t Utf8SequenceLength(std::string_view text, unsigned* codePoint) {
  auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  if (text.empty()) {
    return 0;
  }
  unsigned lead = byte(0);
  std::size_t length;
  unsigned value;
  unsigned lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    value = value << 6 | (byte(i) & 0x3F);
  }
  // The lead byte does not rule out every bad value: E0 80 80 decodes to 0, below 0x800, and ED A0
  // 80 to the surrogate 0xD800.
  if (value < lowest || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *codePoint = value;
  return length;
}

CharacterCut CutMultiByteCharacters(std::string_view text, std::size_t width) {
  CharacterCut cut;
  // Plain ASCII, a byte a character, goes eight bytes at a time.
  const std::size_t ascii = std::min(text.size(), width);
  std::size_t at = 0;
  for (; at + 8 <= ascii; at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    // The mask tests the top bit of all eight bytes, whatever the byte order; the loop below then
    // finds the exact place.
    if ((word & 0x8080808080808080u) != 0) {
      break;
    }
  }
  while (at < ascii && static_cast<unsigned char>(text[at]) < 0x80) {
    ++at;
  }
  std::size_t characters = at;
  while (characters < width && at < text.size()) {
    unsigned codePoint = 0;
    std::size_t length = static_cast<unsigned char>(text[at]) < 0x80
                             ? 1
                             : Utf8SequenceLength(text.substr(at), &codePoint);
    // An invalid byte still moves on by one, so the loop ends. With width 2, "a" C3 A9 "b" gives 3
    // bytes.
    at += length == 0 ? 1 : length;
    ++characters;
  }
  cut.bytes = at;
  cut.full = characters == width;
  return cut;
}

}  // namespace duotext
