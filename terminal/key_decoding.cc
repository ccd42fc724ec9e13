#include "terminal/key_decoding.h"

namespace duotext {

namespace {

// The extended code of the key whose sequence ends in "final" after
// ESC [ or ESC O with the numeric parameter "number"; 0 for a key that
// has no code.
int ExtendedKeyCode(char final, int number) {
  switch (final) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return 59 + (final - 'P');  // F1 to F4
    case '~':
      break;
    default:
      return 0;
  }
  switch (number) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return 59 + (number - 11);  // F1 to F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return 64 + (number - 17);  // F6 to F10
    case 23:
      return 133;  // F11
    case 24:
      return 134;  // F12
    default:
      return 0;
  }
}

}  // namespace

bool EscapeDecoder::Feed(int byte) {
  switch (stage_) {
    case Stage::kFirst:
      if (byte == '[' || byte == 'O') {
        stage_ = Stage::kParameters;
        return false;
      }
      keys_.push_back(kKeyEsc);
      if (byte != kNoByte) {
        keys_.push_back(byte);  // Esc, then an ordinary key
      }
      break;
    case Stage::kParameters:
      if (byte == kNoByte) {
        keys_.push_back(kKeyEsc);  // cut short: the Esc it began with
        break;
      }
      if (byte >= '0' && byte <= '9') {
        if (firstParameter_ && number_ < 1000) {
          number_ = number_ * 10 + (byte - '0');
        }
        return false;
      }
      if (byte == ';') {
        firstParameter_ = false;  // modifiers are not told apart
        return false;
      }
      if (byte >= 0x20 && byte <= 0x3f) {
        return false;
      }
      if (int code = ExtendedKeyCode(static_cast<char>(byte), number_);
          code != 0) {
        keys_.push_back(0);
        keys_.push_back(code);
      }
      break;
    case Stage::kDone:
      return true;
  }
  stage_ = Stage::kDone;
  return true;
}

}  // namespace duotext
