/*
 * Turns diff's dash options into the program's slash options, driven by a constant table with one
 * row per spelling. Run walks the words once from left to right: names pass through as they are,
 * while a dash word is looked up in the table and handed to Apply, which records an option, a
 * rule, a label or a flag. The position in the words is shared state, because an option may
 * consume the word after it. A dash option that cannot be translated goes to DashError, which does
 * not return.
 */
#include "options/diff_spellings.h"

#include <sys/stat.h>

#include <set>

#include "support/files.h"

namespace duotext {

namespace {

constexpr std::string_view kWhereOptionsAre =
    "Options start with /, or are diff's: see duotext --help";

// "auto" is accepted but adds nothing, since its option is empty; a value without a row here ends
// in DashError.
constexpr DashChoice kColourChoices[] = {
    {"auto", "", ""},
    {"always", "COLOR", "ON"},
    {"never", "COLOR", "OFF"},
};

// Rows for further options follow the same shape: a pattern such as
// "^.*(?:{}).*$" turns a value into the slash option's own.
constexpr DashSpelling kSpellings[] = {
    {'u', "", DashValue::None, DashAction::Slash, "UNIFIED", "", "", {}},
    {'U', "", DashValue::Required, DashAction::Slash, "", "UNIFIED", "{}", {}},
    {'\0',
     "unified",
     DashValue::Optional,
     DashAction::Slash,
     "UNIFIED",
     "UNIFIED",
     "{}",
     {}},
    {'q', "brief", DashValue::None, DashAction::Slash, "QUIET", "", "", {}},
    {'y',
     "side-by-side",
     DashValue::None,
     DashAction::Slash,
     "BESIDE",
     "",
     "",
     {}},
    {'W',
     "width",
     DashValue::Required,
     DashAction::Slash,
     "",
     "BESIDE",
     "{}",
     {}},
    {'\0', "color", DashValue::Optional, DashAction::Slash, "", "", "",
     kColourChoices},
    {'a', "text", DashValue::None, DashAction::Slash, "ALLTEXT", "", "", {}},
    {'\0', "html", DashValue::None, DashAction::Slash, "HTML", "", "", {}},
    // Each rule joins the list of one /IGNORE.
    {'i',
     "ignore-case",
     DashValue::None,
     DashAction::Rule,
     "IGNORE",
     "",
     "CASE",
     {}},
    {'b',
     "ignore-space-change",
     DashValue::None,
     DashAction::Rule,
     "IGNORE",
     "",
     "SPACE",
     {}},
    {'w',
     "ignore-all-space",
     DashValue::None,
     DashAction::Rule,
     "IGNORE",
     "",
     "ALLSPACE",
     {}},
    {'B',
     "ignore-blank-lines",
     DashValue::None,
     DashAction::Rule,
     "IGNORE",
     "",
     "BLANKLINES",
     {}},
    {'I',
     "ignore-matching-lines",
     DashValue::Required,
     DashAction::Slash,
     "",
     "PATTERN",
     "^.*(?:{}).*$",
     {}},
    // Folders are compared as trees whenever two are named.
    {'r', "recursive", DashValue::None, DashAction::Slash, "", "", "", {}},
    {'N',
     "new-file",
     DashValue::None,
     DashAction::Slash,
     "NEWFILE",
     "",
     "",
     {}},
    {'x',
     "exclude",
     DashValue::Required,
     DashAction::Slash,
     "",
     "EXCLUDE",
     "{}",
     {}},
    {'s',
     "report-identical-files",
     DashValue::None,
     DashAction::Slash,
     "REPORTEQ",
     "",
     "",
     {}},
    {'\0', "label", DashValue::Required, DashAction::Label, "", "", "", {}},
    {'\0', "help", DashValue::None, DashAction::Help, "", "", "", {}},
    {'\0', "version", DashValue::None, DashAction::Version, "", "", "", {}},
};

// Callers rely on this not returning: FindLong dereferences its result right after the null check.
[[noreturn]] void DashError(std::string_view message) {
  ParameterError(message, kWhereOptionsAre);
}

// The row of the long option "name" (a unique prefix of one will do).
const DashSpelling& FindLong(std::string_view name, std::string_view word) {
  // Each long name starts with the empty string, so without this check "--=3" would be reported as
  // not unique.
  if (name.empty()) {
    DashError(" Option not found:  " + std::string(word));
  }
  const DashSpelling* found = nullptr;
  for (const DashSpelling& row : kSpellings) {
    if (row.longName.empty() || !row.longName.starts_with(name)) {
      continue;
    }
    // An exact name wins at once, even after another row matched as a prefix, so a name that
    // begins a longer one stays reachable.
    if (row.longName == name) {
      return row;
    }
    if (found != nullptr) {
      DashError(" Option not unique:  " + std::string(word));
    }
    found = &row;
  }
  if (found == nullptr) {
    DashError(" Option not found:  " + std::string(word));
  }
  return *found;
}

// Null when no row has this letter; TakeShorts then reports the letter as typed.
const DashSpelling* FindShort(char name) {
  for (const DashSpelling& row : kSpellings) {
    if (row.shortName == name) {
      return &row;
    }
  }
  return nullptr;
}

// "pattern" with each "{}" replaced by "value".
std::string Fill(std::string_view pattern, std::string_view value) {
  std::string out;
  // Only the pattern is scanned, so a "{}" inside the value stays as it is. With "^.*(?:{}).*$"
  // the value "foo" gives "^.*(?:foo).*$".
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern.substr(at, 2) == "{}") {
      out += value;
      at += 2;
    } else {
      out += pattern[at++];
    }
  }
  return out;
}

// Gathers the translation of one command line.
class Translation {
 public:
  // Keeps a reference, so "words" must outlive this object.
  explicit Translation(const std::vector<std::string>& words) : words_(words) {}

  DiffSpellings Run() {
    bool optionsEnd = false;
    // The loop head has no increment: the body steps past the word itself, and NextValue may step
    // past one more.
    for (next_ = 0; next_ < words_.size();) {
      const std::string& word = words_[next_++];
      // A lone "-" is too short to be an option and stays a word. A file named "-u" in the current
      // folder makes "-u" a name too.
      if (optionsEnd || word.size() < 2 || word[0] != '-' || NamesEntry(word)) {
        out_.words.push_back(word);
        continue;
      }
      out_.given = true;
      if (word == "--") {
        optionsEnd = true;
      } else if (word[1] == '-') {
        TakeLong(word);
      } else {
        TakeShorts(word);
      }
    }
    // The result is a member, so it is moved out explicitly; Run is good for one call per object.
    return std::move(out_);
  }

 private:
  // A word that names an existing file or folder stays a name.
  static bool NamesEntry(const std::string& word) {
    struct stat status;
    return FileExists(word) || stat(word.c_str(), &status) == 0;
  }

  // The next word, as the value of "spelling" typed as "word".
  std::string NextValue(std::string_view word) {
    // The next word is taken whatever it looks like, even "-u" or "--"; only the end of the words
    // is an error.
    if (next_ >= words_.size()) {
      DashError(" Option needs a value:  " + std::string(word));
    }
    return words_[next_++];
  }

  void TakeLong(const std::string& word) {
    std::string_view body = std::string_view(word).substr(2);
    std::size_t equals = body.find('=');
    // Without "=" the position is npos and substr takes the whole body. The first "=" splits, so
    // "--label=a=b" has the value "a=b".
    std::string_view name = body.substr(0, equals);
    const std::string typed = "--" + std::string(name);
    const DashSpelling& row = FindLong(name, typed);
    if (equals != std::string_view::npos) {
      if (row.value == DashValue::None) {
        DashError(" Option takes no value:  " + word);
      }
      Apply(row, typed, std::string(body.substr(equals + 1)), true);
    } else if (row.value == DashValue::Required) {
      // Only a required value may come from the next word; an optional one not glued with "="
      // counts as absent.
      Apply(row, typed, NextValue(typed), true);
    } else {
      Apply(row, typed, std::string(), false);
    }
  }

  void TakeShorts(const std::string& word) {
    // Flags are applied one by one until a letter takes a value, which ends the word: "-qU1"
    // applies q, then U with "1".
    for (std::size_t at = 1; at < word.size(); ++at) {
      const std::string typed = std::string("-") + word[at];
      const DashSpelling* row = FindShort(word[at]);
      if (row == nullptr) {
        DashError(" Option not found:  " + typed);
      }
      // Past this test an Optional row would be treated as Required; the Optional rows in the
      // table have no short name, so none gets here.
      if (row->value == DashValue::None) {
        Apply(*row, typed, std::string(), false);
        continue;
      }
      // The rest of the word is the value, or the next word is.
      std::string value =
          at + 1 < word.size() ? word.substr(at + 1) : NextValue(typed);
      Apply(*row, typed, value, true);
      return;
    }
  }

  void Apply(const DashSpelling& row, std::string_view typed,
             const std::string& value, bool hasValue) {
    switch (row.action) {
      case DashAction::Label:
        if (out_.labels.size() == 2) {
          DashError("Too many labels: " + std::string(typed) + " " + value);
        }
        out_.labels.push_back(value);
        return;
      case DashAction::Help:
        out_.help = true;
        return;
      case DashAction::Version:
        out_.version = true;
        return;
      case DashAction::Rule:
        // "-i -b" makes this "CASE" and then "CASE,SPACE"; a repeated flag repeats its word.
        rules_ += (rules_.empty() ? "" : ",") + std::string(row.pattern);
        // The first rule adds the option and later ones rewrite its value in place, so it keeps
        // the position of the first. The index stays valid because options are only appended. One
        // list serves all Rule rows, so they must share the same "bare".
        if (rulesAt_ == kNone) {
          rulesAt_ = out_.options.size();
          Add(row.bare, rules_);
        } else {
          out_.options[rulesAt_].value = rules_;
        }
        return;
      case DashAction::Slash:
        break;
    }
    if (!hasValue) {
      // Without its value a spelling keeps the value another one gave
      // ("-W 80 -y" is 80 columns wide, as "-y -W 80" is).
      if (!row.bare.empty() && !valued_.contains(row.bare)) {
        Add(row.bare, std::string());
      }
      return;
    }
    if (row.choices.empty()) {
      // Remembered so that a later bare spelling of the same option does not add an empty value
      // after this one.
      valued_.insert(std::string(row.valued));
      Add(row.valued, Fill(row.pattern, value));
      return;
    }
    for (const DashChoice& choice : row.choices) {
      if (choice.word == value) {
        if (!choice.option.empty()) {
          Add(choice.option, std::string(choice.value));
        }
        return;
      }
    }
    DashError("Illegal value: " + std::string(typed) + "=" + value);
  }

  // The count of names so far is the option's place: in "a -U 5 b" one name has been stored, so
  // UNIFIED gets position 1.
  void Add(std::string_view name, std::string value) {
    out_.options.push_back(
        SpelledOption{out_.words.size(), std::string(name), std::move(value)});
  }

  const std::vector<std::string>& words_;
  std::size_t next_ = 0;
  DiffSpellings out_;
  // Names of options that were given a value; std::less<> lets contains take a string_view without
  // building a string.
  std::set<std::string, std::less<>> valued_;
  // The rules of diff's -i, -b and -w, joined into the one /IGNORE at
  // "rulesAt_" among the options.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string rules_;
  std::size_t rulesAt_ = kNone;
};

}  // namespace

std::span<const DashSpelling> DiffSpellingTable() { return kSpellings; }

DiffSpellings TranslateDiffSpellings(const std::vector<std::string>& words) {
  return Translation(words).Run();
}

}  // namespace duotext
