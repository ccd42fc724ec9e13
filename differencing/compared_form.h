#ifndef DUOTEXT_DIFFERENCING_COMPARED_FORM_H_
#define DUOTEXT_DIFFERENCING_COMPARED_FORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/characters.h"

namespace duotext {

// What the comparison leaves out of a line: rules that change what is
// compared, never what is shown. Each turns a line's compared text into
// its compared form, which the search, the verdict and the caret line
// work on, while every listing shows the line's own bytes.
struct IgnoreRules {
  // Letters without case: simple case folding under UTF-8, the country's
  // upper-case table under the other character sets.
  bool caseless = false;
  // A run of blanks and tabs counts as one blank, and none at the end.
  bool spaceRuns = false;
  // Blanks and tabs do not count at all.
  bool allSpace = false;
  // A line whose compared form is empty takes no part in the search.
  bool blankLines = false;
  // The parts of a line that any of these regular expressions (RE2's
  // syntax) match are left out of its compared form.
  std::vector<std::string> patterns;
};

// Makes "rules" the ones every line is compared by, with its patterns
// compiled for "set" (UTF-8 under a multi-byte set, Latin-1, a byte a
// character, under the others). Returns false, with the refused pattern
// in "*refused" and RE2's reason in "*reason", when RE2 cannot compile one;
// the rules in force are then none.
bool SetIgnoreRules(const IgnoreRules& rules, CharacterSet set,
                    std::string* refused, std::string* reason);

// The rules in force.
const IgnoreRules& IgnoreRulesInForce();

// True when any rule in force can change a line's compared form: read for
// every line taken in, so inline.
extern constinit thread_local bool formsDiffer;
inline bool FormsDiffer() { return formsDiffer; }

// What WriteComparedForm returns for a line whose form is its text.
constexpr std::size_t kSameForm = static_cast<std::size_t>(-1);

// The most bytes the compared form of a text of "bytes" bytes can take:
// a character of two bytes in UTF-8 may fold to one of three.
std::size_t MostFormBytes(std::size_t bytes);

// Writes the compared form of the compared text "text" by the rules in
// force at "out", which has room for MostFormBytes(text.size()) bytes, and
// returns its length; kSameForm when the form is "text" itself (what
// "out" holds is then of no use).
std::size_t WriteComparedForm(std::string_view text, char* out);

// Makes the compared form of the compared text "text" by the rules in
// force into "*form". Returns false, leaving "*form" empty, when the form
// is "text" itself, as it is for a line with nothing to leave out. With
// "origins", "(*origins)[i]" is the byte of "text" that the form's byte i
// came from (filled whether or not the form differs).
bool MakeComparedForm(std::string_view text, std::string* form,
                      std::vector<uint32_t>* origins = nullptr);

// True when some lines can be left out of the search whole: under the
// blank-line rule, or with patterns, which leave out a line they empty.
bool IgnoresLines();

// Whether a line with the compared text "text" and the compared form
// "form" (both without a line end) is left out of the search: its form is
// empty, and either blank lines are ignored or the patterns emptied it (a
// form that was not empty before they ran). A line empty without the
// patterns still counts when only patterns are given, as an empty line
// matches no pattern of the form ^.*(?:re).*$ either.
bool IsIgnoredLine(std::string_view text, std::string_view form);

// The line naming the rules in force for the report's header, without
// its line end; empty when none is.
std::string IgnoredRulesLine();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_COMPARED_FORM_H_
