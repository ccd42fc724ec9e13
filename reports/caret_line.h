#ifndef DUOTEXT_REPORTS_CARET_LINE_H_
#define DUOTEXT_REPORTS_CARET_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "support/characters.h"

namespace duotext {

// Returns the caret line for the two listed lines "a" and "b" whose text
// starts in screen column "startColumn" (counted from 0): both are laid
// out as a terminal shows them (a tab up to the next stop of eight
// columns, a character as wide as it shows, a combining mark in the
// column of the character before it), and each column up to the end of
// the wider line gets "^" where the two show different characters (or
// different columns of a wide one, or a tab's blanks against anything
// else, or only one line reaches it), a blank where they show the same,
// and a tab where both lines hold a tab that starts in it. In the C
// locale a byte is a character. "visibleControls" says that the lines are
// shown through VisibleText with only the tab kept, so that a control
// character is as wide as its visible form. The indent before
// "startColumn" is not part of the result.
std::string CaretLine(std::string_view a, std::string_view b, CharacterSet set,
                      bool visibleControls, int startColumn);

// The caret line of CaretLine, found by laying out both lines column by
// column under every character set: CaretLine's reference.
std::string CaretLineByColumns(std::string_view a, std::string_view b,
                               CharacterSet set, bool visibleControls,
                               int startColumn);

// The columns, from the first of "a" and "b", in which the two differ by
// the caret rule (CaretLine, controls in their visible form), for "a" when
// "first", else for "b": a column only one of them reaches differs.
std::vector<bool> DifferingColumns(std::string_view a, std::string_view b,
                                   CharacterSet set, bool first);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_CARET_LINE_H_
