#ifndef DUOTEXT_OPTIONS_DIFF_SPELLINGS_H_
#define DUOTEXT_OPTIONS_DIFF_SPELLINGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options/option_table.h"

namespace duotext {

// How a dash spelling takes its value.
enum class DashValue : uint8_t {
  None,      // a flag: "-u", "--brief"
  Required,  // "-U 3", "-U3", "--unified=3", "--width 80"
  Optional,  // only glued with "=": "--unified", "--unified=5"
};

// What a dash spelling does besides standing for a slash option.
enum class DashAction : uint8_t {
  Slash,    // stands for the slash option of its row
  Label,    // names file a the first time, file b the second
  Help,     // shows the help
  Version,  // shows the version
  Rule,     // adds the word of its "pattern" to the rules of its "bare"
            // option: "-i -b" stands for "/IGNORE:CASE,SPACE"
};

// One value a spelling takes, with the slash option it stands for then
// (an empty "option": none, the default holds).
struct DashChoice {
  std::string_view word;
  std::string_view option;
  std::string_view value;
};

// One row of the table: diff's short and long spelling of an option and
// the slash option it stands for. "bare" is the slash option's name when
// the spelling comes without a value (empty: no option at all); with a
// value the option "valued" gets the value written into "pattern", where
// "{}" stands for the value as typed. With "choices" only those values are
// taken, each standing for its own option and value.
struct DashSpelling {
  char shortName;             // '\0' for none
  std::string_view longName;  // empty for none
  DashValue value;
  DashAction action;
  std::string_view bare;
  std::string_view valued;
  std::string_view pattern;
  std::span<const DashChoice> choices;
};

// The table of diff's spellings the program takes.
std::span<const DashSpelling> DiffSpellingTable();

// What the dash spellings of a command line stand for.
struct DiffSpellings {
  // The words that are no dash spelling nor its value, in their order.
  std::vector<std::string> words;
  // The slash options the dash spellings stand for, each placed before
  // the word of "words" it came before.
  std::vector<SpelledOption> options;
  // The labels of --label, for file a and then file b.
  std::vector<std::string> labels;
  // A dash spelling was on the command line: the exit status is diff's.
  bool given = false;
  bool help = false;
  bool version = false;
};

// Takes diff's spellings out of "words": a word that starts with "-", is
// longer than "-" and names no existing file or folder is a dash option
// (after a word "--" none is). Short flags may be bundled ("-uq"), and a
// short option's value glued to it ("-U3") or the next word ("-U 3"); a
// long option may be cut to a unique prefix, its value glued with "="
// or, when required, the next word. An unknown or ambiguous dash option
// or a missing value ends the program as ParameterError does, with a
// second line that tells where the options are.
DiffSpellings TranslateDiffSpellings(const std::vector<std::string>& words);

}  // namespace duotext

#endif  // DUOTEXT_OPTIONS_DIFF_SPELLINGS_H_
