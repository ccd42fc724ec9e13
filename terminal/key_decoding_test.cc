/*
 * Checks EscapeDecoder alone, without a console or any waiting. Decode plays the console's part:
 * it feeds bytes until the decoder reports a complete sequence, and the table checks both the
 * codes and the number of bytes used.
 */
#include "terminal/key_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duotext {
namespace {

// Feeds the bytes after an ESC to a decoder, then kNoByte for as long as
// it asks for more (the wait for the next byte ran out); returns the codes
// and how many of the bytes it took.
struct Decoded {
  std::vector<int> keys;
  std::size_t taken = 0;
};

Decoded Decode(const std::string& bytes) {
  EscapeDecoder decoder;
  Decoded decoded;
  bool complete = false;
  // Stopping at completion leaves the rest unread: of "[Ax" two bytes are taken and the x stays
  // for the next key.
  while (!complete && decoded.taken < bytes.size()) {
    // Without the cast a byte such as 0xe9 would turn negative where char is signed, and 0xff
    // would equal kNoByte.
    complete = decoder.Feed(static_cast<unsigned char>(bytes[decoded.taken]));
    ++decoded.taken;
  }
  // One kNoByte completes the sequence from either unfinished stage, so this loop runs at most
  // once.
  while (!complete) {
    complete = decoder.Feed(kNoByte);
  }
  decoded.keys = decoder.Keys();
  return decoded;
}

TEST(EscapeDecoderTest, DecodesEachSequenceAfterAnEsc) {
  // The number stops growing once it reaches 1000: "[10005~" gives 1, 10, 100, 1000, then drops
  // the 5, and 1000 names no key. In "[1;5B" the 5 after the semicolon is passed over and the
  // final B alone names the key.
  static const struct {
    const char* name;
    std::string bytes;  // after the ESC
    std::vector<int> keys;
    std::size_t taken;  // the bytes the sequence took
  } kCases[] = {
      {"up, CSI form", "[A", {0, kKeyUp}, 2},
      {"down, SS3 form", "OB", {0, kKeyDown}, 2},
      {"right", "[C", {0, kKeyRight}, 2},
      {"left", "OD", {0, kKeyLeft}, 2},
      {"home by letter", "[H", {0, kKeyHome}, 2},
      {"end by letter", "OF", {0, kKeyEnd}, 2},
      {"home as 1~", "[1~", {0, kKeyHome}, 3},
      {"home as 7~", "[7~", {0, kKeyHome}, 3},
      {"insert", "[2~", {0, kKeyInsert}, 3},
      {"delete", "[3~", {0, kKeyDelete}, 3},
      {"end as 4~", "[4~", {0, kKeyEnd}, 3},
      {"end as 8~", "[8~", {0, kKeyEnd}, 3},
      {"page up", "[5~", {0, kKeyPageUp}, 3},
      {"page down", "[6~", {0, kKeyPageDown}, 3},
      {"F1 by letter", "OP", {0, 59}, 2},
      {"F4 by letter", "OS", {0, 62}, 2},
      {"F1 as 11~", "[11~", {0, 59}, 4},
      {"F5", "[15~", {0, 63}, 4},
      {"F6", "[17~", {0, 64}, 4},
      {"F10", "[21~", {0, 68}, 4},
      {"F11", "[23~", {0, 133}, 4},
      {"F12", "[24~", {0, 134}, 4},
      {"modifiers not told apart", "[1;5B", {0, kKeyDown}, 5},
      {"modified tilde key", "[5;3~", {0, kKeyPageUp}, 5},
      {"intermediate bytes passed over", "[?5~", {0, kKeyPageUp}, 4},
      {"lone Esc", "", {kKeyEsc}, 0},
      {"Esc then a letter", "n", {kKeyEsc, 'n'}, 1},
      {"Esc then Esc", "\x1b", {kKeyEsc, kKeyEsc}, 1},
      {"Esc then a high byte", "\xe9", {kKeyEsc, 0xe9}, 1},
      {"cut short after the bracket", "[", {kKeyEsc}, 1},
      {"cut short in its number", "[5", {kKeyEsc}, 2},
      {"unknown number swallowed", "[99~x", {}, 4},
      {"unknown final swallowed", "[Z", {}, 2},
      {"a number past 999 names no key", "[10005~", {}, 7},
      {"the rest waits for the next key", "[Ax", {0, kKeyUp}, 2},
  };
  for (const auto& c : kCases) {
    Decoded decoded = Decode(c.bytes);
    EXPECT_EQ(c.keys, decoded.keys) << c.name;
    // The codes alone would not show a swallowed sequence that ended too early and left its tail
    // to be read as keys.
    EXPECT_EQ(c.taken, decoded.taken) << c.name;
  }
}

}  // namespace
}  // namespace duotext
