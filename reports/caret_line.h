#ifndef DUOTEXT_REPORTS_CARET_LINE_H_
#define DUOTEXT_REPORTS_CARET_LINE_H_

#include <cstddef>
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

// The caret line for two listed lines compared by their compared forms
// (differencing/compared_form.h): CaretLine itself while no rule in force
// changes a form. Otherwise the two forms are compared character by
// character from their starts, and a character of either listed line is
// marked when a character that came from it differs from the other form's
// character in its place, or has none there; a character the rules left out, or
// whose difference they hid (the case of a letter, the width of a run of
// blanks), is never marked. Each column of the layout of CaretLine gets "^"
// where either line's character there is marked, a tab where both lines hold a
// tab that starts in it, and a blank elsewhere.
std::string ComparedCaretLine(std::string_view a, std::string_view b,
                              CharacterSet set, bool visibleControls,
                              int startColumn);

// The bytes of "own" that differ from "partner" by their compared forms,
// [from, to): what lies between the forms' longest shared beginning and
// end, widened to whole characters of "own"; from == to when the forms
// are equal, or share nothing at either end.
struct ComparedSpan {
  std::size_t from = 0;
  std::size_t to = 0;
};
ComparedSpan DifferingSpan(std::string_view own, std::string_view partner,
                           CharacterSet set);

// The caret line of CaretLine, found by laying out both lines column by
// column under every character set: CaretLine's reference.
std::string CaretLineByColumns(std::string_view a, std::string_view b,
                               CharacterSet set, bool visibleControls,
                               int startColumn);

// The columns, from the first of "a" and "b", in which the two differ by
// the caret rule (ComparedCaretLine, so by the compared forms under the
// rules in force, controls in their visible form), for "a" when
// "first", else for "b": a column only one of them reaches differs.
std::vector<bool> DifferingColumns(std::string_view a, std::string_view b,
                                   CharacterSet set, bool first);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_CARET_LINE_H_
