#include "support/screen_text.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace duotext {
namespace {

constexpr int kTabWidth = 8;

// One character of a text as a screen takes it.
struct ScreenChar {
  size_t length = 0;     // bytes of the text
  int width = 1;         // columns it takes when written as it stands
  bool control = false;  // shown in a visible form on a terminal
  unsigned code = 0;     // a control character's code
};

// Walks a text character by character. Under the C locale a byte is a
// character, but a valid UTF-8 sequence is still told from a stray byte:
// only the stray one can be a C1 control.
struct CharWalk {
  std::string_view text;
  size_t position = 0;
  size_t sequenceBytesLeft = 0;  // of a valid UTF-8 sequence, C locale
  std::mbstate_t state{};
};

// The length of the valid UTF-8 sequence at the front of "text" (a lead
// byte of 0x80 or more), 0 when there is none: no overlong form, no
// surrogate, nothing past U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, unsigned* codePoint) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned lead = byte(0);
  size_t length;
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
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    value = value << 6 | (byte(i) & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *codePoint = value;
  return length;
}

bool IsC1(unsigned code) { return code >= 0x80 && code <= 0x9F; }

bool Printable(char c) { return c >= 0x20 && c < 0x7F; }

// The next character of "walk", which has one. "grouped" asks for a C1
// control written in UTF-8 to be one character under the C locale too, as
// it is when shown in its visible form.
ScreenChar NextChar(CharWalk* walk, CharacterSet set, bool grouped) {
  std::string_view rest = walk->text.substr(walk->position);
  unsigned lead = static_cast<unsigned char>(rest[0]);
  ScreenChar c;
  c.length = 1;
  c.code = lead;
  if (lead < 0x20 || lead == 0x7F) {
    c.control = true;
  } else if (lead < 0x80) {
    // Plain ASCII.
  } else if (set == CharacterSet::SingleByte) {
    c.control = IsC1(lead);
  } else if (set == CharacterSet::Bytes) {
    unsigned codePoint = 0;
    if (walk->sequenceBytesLeft > 0) {
      --walk->sequenceBytesLeft;
    } else if (size_t length = Utf8SequenceLength(rest, &codePoint)) {
      if (IsC1(codePoint)) {
        c.control = true;
        c.code = codePoint;
        if (grouped) {
          c.length = length;
          c.width = static_cast<int>(length);
        } else {
          walk->sequenceBytesLeft = length - 1;
        }
      } else {
        walk->sequenceBytesLeft = length - 1;
      }
    } else {
      c.control = IsC1(lead);
    }
  } else {
    wchar_t wide = 0;
    size_t length = std::mbrtowc(&wide, rest.data(), rest.size(), &walk->state);
    if (length == static_cast<size_t>(-1) ||
        length == static_cast<size_t>(-2) || length == 0) {
      // A byte that starts no character is a column of its own.
      walk->state = std::mbstate_t{};
      c.control = IsC1(lead);
    } else {
      c.length = length;
      c.code = static_cast<unsigned>(wide);
      c.control = IsC1(c.code);
      int width = wcwidth(wide);
      c.width = width < 1 ? 1 : width;
    }
  }
  walk->position += c.length;
  return c;
}

bool Kept(const ScreenChar& c, KeptControls kept) {
  return c.code < 32 && (kept >> c.code & 1) != 0;
}

void AppendVisible(const ScreenChar& c, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  if (c.code < 0x80) {
    *out += '^';
    *out += static_cast<char>(c.code ^ 0x40);
  } else {
    *out += "\\x";
    *out += kHex[c.code >> 4];
    *out += kHex[c.code & 0xF];
  }
}

int VisibleWidth(const ScreenChar& c) { return c.code < 0x80 ? 2 : 4; }

}  // namespace

CharacterSet LocaleCharacterSet() {
  if (MB_CUR_MAX > 1) {
    return CharacterSet::MultiByte;
  }
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  if (name == nullptr || std::strcmp(name, "C") == 0 ||
      std::strcmp(name, "POSIX") == 0) {
    return CharacterSet::Bytes;
  }
  return CharacterSet::SingleByte;
}

std::string VisibleText(std::string_view text, CharacterSet set,
                        KeptControls kept) {
  std::string out;
  out.reserve(text.size());
  CharWalk walk{text};
  while (walk.position < text.size()) {
    size_t start = walk.position;
    ScreenChar c = NextChar(&walk, set, true);
    if (c.control && !Kept(c, kept)) {
      AppendVisible(c, &out);
    } else {
      out.append(text.substr(start, c.length));
    }
  }
  return out;
}

bool HoldsControls(std::string_view text, CharacterSet set, KeptControls kept) {
  CharWalk walk{text};
  while (walk.position < text.size()) {
    ScreenChar c = NextChar(&walk, set, true);
    if (c.control && !Kept(c, kept)) {
      return true;
    }
  }
  return false;
}

std::string CaretLine(std::string_view a, std::string_view b, CharacterSet set,
                      bool visibleControls, int startColumn) {
  if (set != CharacterSet::Bytes || visibleControls) {
    return CaretLineByCharacters(a, b, set, visibleControls, startColumn);
  }
  // In the C locale into a file every byte is a character of one column,
  // but a tab: the walk by characters comes down to this.
  size_t longest = std::max(a.size(), b.size());
  size_t common = std::min(a.size(), b.size());
  if (a.find('\t') == std::string_view::npos &&
      b.find('\t') == std::string_view::npos) {
    std::string line(longest, '^');
    for (size_t i = 0; i < common; ++i) {
      if (a[i] == b[i]) {
        line[i] = ' ';
      }
    }
    return line;
  }
  std::string line;
  line.reserve(longest);
  int column = startColumn;
  for (size_t i = 0; i < longest; ++i) {
    bool same = i < common && a[i] == b[i];
    bool tab = (i < a.size() && a[i] == '\t') || (i < b.size() && b[i] == '\t');
    int width = tab ? kTabWidth - column % kTabWidth : 1;
    if (same && tab) {
      line += '\t';
    } else {
      line.append(static_cast<size_t>(width), same ? ' ' : '^');
    }
    column += width;
  }
  return line;
}

std::string CaretLineByCharacters(std::string_view a, std::string_view b,
                                  CharacterSet set, bool visibleControls,
                                  int startColumn) {
  // Where the two lines differ in width before a place, the caret line has
  // taken the wider character's width at each differing character, so it
  // never stands left of either line. A tab both lines hold at the same
  // place is written as a tab: it takes all three lines to the next tab
  // stop, and the columns after it stand under both lines again whenever
  // the lines reach the tab within the same eight columns (always, when
  // the columns before it match). Where they reach it in different tab
  // cells the lines themselves part, and the caret line follows the one
  // that is further right.
  std::string line;
  line.reserve(std::max(a.size(), b.size()));
  CharWalk walkA{a};
  CharWalk walkB{b};
  int column = startColumn;
  auto widthAt = [&](const ScreenChar& c) {
    if (c.code == '\t' && c.length == 1) {
      return kTabWidth - column % kTabWidth;
    }
    return visibleControls && c.control ? VisibleWidth(c) : c.width;
  };
  while (walkA.position < a.size() || walkB.position < b.size()) {
    size_t startA = walkA.position;
    size_t startB = walkB.position;
    bool inA = startA < a.size();
    bool inB = startB < b.size();
    // Printable ASCII is one column in every character set; most lines
    // are made of it.
    if ((!inA || Printable(a[startA])) && (!inB || Printable(b[startB]))) {
      line += inA && inB && a[startA] == b[startB] ? ' ' : '^';
      walkA.position += inA;
      walkB.position += inB;
      ++column;
      continue;
    }
    ScreenChar charA =
        inA ? NextChar(&walkA, set, visibleControls) : ScreenChar{};
    ScreenChar charB =
        inB ? NextChar(&walkB, set, visibleControls) : ScreenChar{};
    bool same =
        inA && inB &&
        a.substr(startA, charA.length) == b.substr(startB, charB.length);
    int width = 0;
    if (inA) {
      width = widthAt(charA);
    }
    if (inB) {
      width = std::max(width, widthAt(charB));
    }
    if (same && charA.code == '\t' && charA.length == 1) {
      line += '\t';
    } else {
      line.append(static_cast<size_t>(width), same ? ' ' : '^');
    }
    column += width;
  }
  return line;
}

}  // namespace duotext
