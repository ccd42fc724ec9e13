#ifndef DUOTEXT_TERMINAL_KEY_DECODING_H_
#define DUOTEXT_TERMINAL_KEY_DECODING_H_

#include <vector>

namespace duotext {

// Extended key codes, as ReadKey delivers them after a 0.
constexpr int kKeyUp = 72;
constexpr int kKeyDown = 80;
constexpr int kKeyLeft = 75;
constexpr int kKeyRight = 77;
constexpr int kKeyHome = 71;
constexpr int kKeyEnd = 79;
constexpr int kKeyPageUp = 73;
constexpr int kKeyPageDown = 81;
constexpr int kKeyInsert = 82;
constexpr int kKeyDelete = 83;

// The key code of Esc, and of the byte that starts a terminal's sequence.
constexpr int kKeyEsc = 27;

// What Feed is given when no further byte came in time, or the input
// ended.
constexpr int kNoByte = -1;

// Decodes what a terminal sends after an ESC, one byte at a time, into
// the key codes ReadKey delivers: ESC [ or ESC O, numeric parameters, and
// a final byte name a key (the arrows, Home, End, PgUp, PgDn, Insert,
// Delete, F1 to F12); modifiers after a ';' are not told apart. Nothing
// here waits or reads: the console feeds it the bytes as they arrive.
class EscapeDecoder {
 public:
  // Takes the next byte after the ESC (0 to 255), or kNoByte. Returns true
  // once the sequence is complete; Keys() then holds its codes.
  bool Feed(int byte);

  // The codes of the complete sequence: {kKeyEsc} for a lone Esc or one
  // cut short, {kKeyEsc, byte} for Esc then an ordinary key, {0, code}
  // for a known key, none for a sequence of no known key, which is
  // swallowed whole as if no key was pressed.
  const std::vector<int>& Keys() const { return keys_; }

 private:
  enum class Stage { kFirst, kParameters, kDone };
  Stage stage_ = Stage::kFirst;
  int number_ = 0;
  bool firstParameter_ = true;
  std::vector<int> keys_;
};

}  // namespace duotext

#endif  // DUOTEXT_TERMINAL_KEY_DECODING_H_
