/*
 * Makes control characters visible through VisibleText; the zero mask keeps none.
 */
#include "support/shown_name.h"

#include "support/terminal_text.h"

namespace duotext {

std::string ShownName(std::string_view text) {
  return VisibleText(text, LocaleCharacterSet(), 0);
}

}  // namespace duotext
