#ifndef DUOTEXT_SUPPORT_CHARACTERS_H_
#define DUOTEXT_SUPPORT_CHARACTERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace duotext {

// How the bytes of a text make characters.
enum class CharacterSet : uint8_t {
  Bytes = 0,       // the C locale: a byte is a character
  SingleByte = 1,  // a single-byte locale such as Latin-1
  MultiByte = 2,   // a multi-byte locale such as UTF-8
};

// The character set of the locale's LC_CTYPE now in force.
CharacterSet LocaleCharacterSet();

// The length of the valid UTF-8 sequence at the front of "text" (by RFC
// 3629: no overlong form, no surrogate, nothing past U+10FFFF), with its
// code point in "codePoint"; 0 when "text" starts with none. A byte below
// 0x80 is no sequence here.
std::size_t Utf8SequenceLength(std::string_view text, unsigned* codePoint);

// The first "width" characters of a text.
struct CharacterCut {
  std::size_t bytes = 0;  // the bytes they take
  bool full = false;      // the text holds "width" characters or more
};

// CutCharacters for a text of "width" bytes or more under a multi-byte
// set, where characters may be fewer than bytes.
CharacterCut CutMultiByteCharacters(std::string_view text, std::size_t width);

// Returns the first "width" characters of "text" under "set": under a
// multi-byte set a valid UTF-8 sequence is one character and every other
// byte one; under the others a byte is a character.
inline CharacterCut CutCharacters(std::string_view text, std::size_t width,
                                  CharacterSet set) {
  // No set makes more characters than bytes.
  if (set != CharacterSet::MultiByte || text.size() < width) {
    CharacterCut cut;
    cut.full = text.size() >= width;
    cut.bytes = cut.full ? width : text.size();
    return cut;
  }
  return CutMultiByteCharacters(text, width);
}

// The most bytes "width" characters can take under "set".
inline std::size_t MostBytesOf(std::size_t width, CharacterSet set) {
  return set == CharacterSet::MultiByte ? 4 * width : width;
}

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_CHARACTERS_H_
