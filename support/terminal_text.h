#ifndef DUOTEXT_SUPPORT_TERMINAL_TEXT_H_
#define DUOTEXT_SUPPORT_TERMINAL_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/characters.h"

// Text as a terminal shows it: control characters in a visible form, so
// that a compared file or a name cannot drive the terminal, and the
// screen columns each character of a line takes.

namespace duotext {

// Bit c (for c below 32) set: the control character with code c is
// written as it stands by VisibleText.
using KeptControls = uint32_t;
constexpr KeptControls kKeepTab = KeptControls{1} << '\t';
constexpr KeptControls kKeepTabBackspaceBell =
    kKeepTab | KeptControls{1} << '\b' | KeptControls{1} << '\a';

// Returns "text" as it may reach a terminal: every control character (C0
// other than the ones "kept", DEL, and C1) in a visible form ("^[", "^?",
// "\x9b"), everything else byte for byte. C1 means a byte 0x80 to 0x9F
// that is no part of a valid UTF-8 sequence and the code points U+0080 to
// U+009F in UTF-8; under a single-byte set, every byte 0x80 to 0x9F.
std::string VisibleText(std::string_view text, CharacterSet set,
                        KeptControls kept);

// True when VisibleText would change "text".
bool HoldsControls(std::string_view text, CharacterSet set, KeptControls kept);

// One screen column of a line laid out as a terminal shows it: the
// character shown in it (its bytes from "start", combining marks after it
// included) and which of its columns it is; or a column of a tab's blanks,
// "tabStart" in its first, "start" the tab's byte and "length" 0. "control":
// the character is shown in its visible form (with visible controls only).
struct ScreenColumn {
  std::size_t start = 0;
  std::size_t length = 0;
  int offset = 0;
  bool tab = false;
  bool tabStart = false;
  bool control = false;
};

// Returns the columns "text" takes on the screen from column
// "startColumn" (counted from 0) on: a tab up
// to the next stop of eight columns, a character as wide as it shows, a
// combining mark in the column of the character before it; with
// "visibleControls" a control character as wide as its visible form.
std::vector<ScreenColumn> LayOutColumns(std::string_view text, CharacterSet set,
                                        bool visibleControls, int startColumn);

// One character of a text as a screen takes it, from CharacterWalk: its
// bytes, the columns it takes as written ("width": 0 for a combining mark;
// the visible form's for a control character, with visible controls), a
// tab (one byte), and a control character's code.
struct ShownCharacter {
  std::size_t start = 0;
  std::size_t length = 0;
  int width = 1;
  bool tab = false;
  bool control = false;
  unsigned code = 0;
};

// Walks a text character by character as LayOutColumns reads it, in
// constant memory: for a line too long to lay out whole.
class CharacterWalk {
 public:
  CharacterWalk(std::string_view text, CharacterSet set, bool visibleControls)
      : text_(text), set_(set), visibleControls_(visibleControls) {}
  bool Done() const { return position_ >= text_.size(); }
  std::size_t Position() const { return position_; }
  // Steps over the next "count" bytes. REQUIRES: they are ASCII.
  void SkipAscii(std::size_t count) { position_ += count; }
  // Goes back to "position", to walk again from there. REQUIRES: the
  // bytes from there are ASCII up to where the walk stands.
  void BackToAscii(std::size_t position) { position_ = position; }
  // The next character. REQUIRES: !Done().
  ShownCharacter Next();

 private:
  std::string_view text_;
  CharacterSet set_;
  bool visibleControls_;
  std::size_t position_ = 0;
  std::size_t sequenceBytesLeft_ = 0;
};

// Appends the visible form of the control character with code "code"
// ("^[", "^?", "\x9b") to "out".
void AppendVisibleForm(unsigned code, std::string* out);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_TERMINAL_TEXT_H_
