#ifndef DUOTEXT_SUPPORT_SHOWN_NAME_H_
#define DUOTEXT_SUPPORT_SHOWN_NAME_H_

#include <string>
#include <string_view>

namespace duotext {

// Returns "text" as the program shows a file name or any other text it
// echoes (a refused word, an environment value), into a terminal and a
// file alike: every control character (C0, tab and line feed included,
// DEL, and C1 under the locale's character set) in its visible form ("^[",
// "^J", "^?", "\x9b"), everything else byte for byte. A name is no
// compared data: it must neither drive a terminal nor split a line of a
// report or a message.
std::string ShownName(std::string_view text);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_SHOWN_NAME_H_
