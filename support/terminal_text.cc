#include "support/terminal_text.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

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
};

bool IsC1(unsigned code) { return code >= 0x80 && code <= 0x9F; }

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
    unsigned codePoint = 0;
    if (size_t length = Utf8SequenceLength(rest, &codePoint)) {
      c.length = length;
      c.code = codePoint;
      c.control = IsC1(codePoint);
      // A combining mark takes no column of its own; a character the
      // terminal cannot show takes one.
      int width = c.control ? 1 : wcwidth(static_cast<wchar_t>(codePoint));
      c.width = width < 0 ? 1 : width;
    } else {
      // A byte that starts no character is a column of its own.
      c.control = IsC1(lead);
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

ShownCharacter CharacterWalk::Next() {
  CharWalk walk{text_, position_, sequenceBytesLeft_};
  ScreenChar c = NextChar(&walk, set_, visibleControls_);
  ShownCharacter shown;
  shown.start = position_;
  shown.length = c.length;
  shown.code = c.code;
  shown.tab = c.code == '\t' && c.length == 1;
  shown.control = visibleControls_ && c.control && !shown.tab;
  shown.width = shown.control ? VisibleWidth(c) : c.width;
  position_ = walk.position;
  sequenceBytesLeft_ = walk.sequenceBytesLeft;
  return shown;
}

void AppendVisibleForm(unsigned code, std::string* out) {
  ScreenChar c;
  c.code = code;
  AppendVisible(c, out);
}

std::vector<ScreenColumn> LayOutColumns(std::string_view text, CharacterSet set,
                                        bool visibleControls, int startColumn) {
  std::vector<ScreenColumn> columns;
  CharWalk walk{text};
  int column = startColumn;
  // Where a combining mark that no column stands before waits for one.
  size_t waiting = text.size();
  while (walk.position < text.size()) {
    size_t start = walk.position;
    ScreenChar c = NextChar(&walk, set, visibleControls);
    if (c.code == '\t' && c.length == 1) {
      int width = kTabWidth - column % kTabWidth;
      for (int i = 0; i < width; ++i) {
        ScreenColumn blank;
        blank.start = start;  // the tab's byte; its columns show no bytes
        blank.tab = true;
        blank.tabStart = i == 0;
        columns.push_back(blank);
      }
      column += width;
      continue;
    }
    int width = visibleControls && c.control ? VisibleWidth(c) : c.width;
    if (width == 0) {
      if (!columns.empty() && !columns.back().tab &&
          columns.back().start + columns.back().length == start) {
        // A combining mark belongs to the character before it, in each
        // of its columns.
        const size_t owner = columns.back().start;
        for (size_t i = columns.size();
             i-- > 0 && !columns[i].tab && columns[i].start == owner;) {
          columns[i].length += c.length;
        }
      } else if (waiting == text.size()) {
        waiting = start;
      }
      continue;
    }
    if (waiting != text.size()) {
      start = waiting;
      waiting = text.size();
    }
    for (int i = 0; i < width; ++i) {
      ScreenColumn shown;
      shown.start = start;
      shown.length = walk.position - start;
      shown.offset = i;
      shown.control = visibleControls && c.control;
      columns.push_back(shown);
    }
    column += width;
  }
  if (waiting != text.size()) {
    // Marks with nothing after them to combine with show on their own.
    ScreenColumn shown;
    shown.start = waiting;
    shown.length = text.size() - waiting;
    columns.push_back(shown);
  }
  return columns;
}

}  // namespace duotext
