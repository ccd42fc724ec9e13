/*
 * Checks the translation of diff's dash options in three ways. Accepted command lines are rendered
 * by Show as one line of text and compared with the expected line; refused ones must end the
 * process with the right message; and the table itself is checked row by row against the program's
 * option table. The first two are lists of cases, so a new spelling usually needs a line there as
 * well as its row in the table.
 */
#include "options/diff_spellings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/program_tables.h"

namespace duotext {
namespace {

// A translation as one line: the remaining words, each spelled option as
// "[before]NAME=value", the labels, and the flags.
std::string Show(const DiffSpellings& d) {
  // Both bars are written even when nothing stands between them, so "a b | |" means two words, no
  // options and no labels.
  std::string text;
  for (const std::string& word : d.words) {
    text += word + " ";
  }
  text += "|";
  for (const SpelledOption& option : d.options) {
    // The number counts the remaining words before the option, not its place on the command line:
    // "a -U 5 b" shows [1]UNIFIED=5.
    text += " [" + std::to_string(option.beforeWord) + "]" + option.name + "=" +
            option.value;
  }
  text += " |";
  for (const std::string& label : d.labels) {
    text += " " + label;
  }
  // "diff" appears as soon as one dash option was seen, even a lone "--" or one that adds no
  // option, such as "--color=auto".
  text += d.given ? " | diff" : "";
  text += d.help ? " help" : "";
  text += d.version ? " version" : "";
  return text;
}

// Each case runs a fresh translation, so no rule or remembered value carries over. The cases pin
// down order as well as content: "-W80 -y" leaves one BESIDE, while "-y -W80" leaves two with the
// valued one last.
TEST(DiffSpellingsTest, TranslatesEachSpelling) {
  const struct {
    std::vector<std::string> words;
    const char* expected;
  } kCases[] = {
      {{"a", "b"}, "a b | |"},
      {{"a", "b", "/U", "-"}, "a b /U - | |"},
      {{"a", "b", "-u"}, "a b | [2]UNIFIED= | | diff"},
      {{"-u", "a", "b"}, "a b | [0]UNIFIED= | | diff"},
      {{"a", "-U", "5", "b"}, "a b | [1]UNIFIED=5 | | diff"},
      {{"a", "b", "-U5"}, "a b | [2]UNIFIED=5 | | diff"},
      {{"a", "b", "--unified"}, "a b | [2]UNIFIED= | | diff"},
      {{"a", "b", "--unified=0"}, "a b | [2]UNIFIED=0 | | diff"},
      // An optional value is glued or absent: the next word is a name.
      {{"--unified", "a", "b"}, "a b | [0]UNIFIED= | | diff"},
      {{"a", "b", "--un=2"}, "a b | [2]UNIFIED=2 | | diff"},
      {{"a", "b", "-q"}, "a b | [2]QUIET= | | diff"},
      {{"a", "b", "--brief"}, "a b | [2]QUIET= | | diff"},
      {{"a", "b", "-uq"}, "a b | [2]UNIFIED= [2]QUIET= | | diff"},
      {{"a", "b", "-qU1"}, "a b | [2]QUIET= [2]UNIFIED=1 | | diff"},
      {{"a", "b", "-y"}, "a b | [2]BESIDE= | | diff"},
      {{"a", "b", "--side-by-side"}, "a b | [2]BESIDE= | | diff"},
      {{"a", "b", "-W", "80"}, "a b | [2]BESIDE=80 | | diff"},
      {{"a", "b", "--width=80"}, "a b | [2]BESIDE=80 | | diff"},
      {{"a", "b", "--width", "80"}, "a b | [2]BESIDE=80 | | diff"},
      // A spelling without its value keeps the value another gave.
      {{"a", "b", "-W80", "-y"}, "a b | [2]BESIDE=80 | | diff"},
      {{"a", "b", "-y", "-W80"}, "a b | [2]BESIDE= [2]BESIDE=80 | | diff"},
      {{"a", "b", "-U", "5", "-u"}, "a b | [2]UNIFIED=5 | | diff"},
      {{"a", "b", "--color"}, "a b | | | diff"},
      {{"a", "b", "--color=auto"}, "a b | | | diff"},
      {{"a", "b", "--color=always"}, "a b | [2]COLOR=ON | | diff"},
      {{"a", "b", "--color=never"}, "a b | [2]COLOR=OFF | | diff"},
      {{"a", "b", "-a"}, "a b | [2]ALLTEXT= | | diff"},
      {{"a", "b", "--text"}, "a b | [2]ALLTEXT= | | diff"},
      {{"a", "b", "--html"}, "a b | [2]HTML= | | diff"},
      {{"--htm", "a", "b"}, "a b | [0]HTML= | | diff"},
      {{"--label", "x/a", "a", "--label=y b", "b"}, "a b | | x/a y b | diff"},
      // A value is the next word whatever it looks like.
      {{"a", "b", "--label", "-u", "--label", "/U"}, "a b | | -u /U | diff"},
      {{"a", "b", "--help"}, "a b | | | diff help"},
      {{"a", "--vers"}, "a | | | diff version"},
      // "--" ends the options.
      {{"--", "-u", "-q"}, "-u -q | | | diff"},
      {{"-u", "--", "-q", "--"}, "-q -- | [0]UNIFIED= | | diff"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, Show(TranslateDiffSpellings(c.words))) << c.expected;
  }
}

// A word that names an existing file or folder is a name.
TEST(DiffSpellingsTest, NamesOfExistingEntriesStayNames) {
  const std::string folder = ::testing::TempDir() + "-u";
  // With -p a folder left by an earlier run is no error, and the quotes keep a path with spaces in
  // one piece.
  ASSERT_TRUE(system(("mkdir -p '" + folder + "'").c_str()) == 0);
  EXPECT_EQ(folder + " | |", Show(TranslateDiffSpellings({folder})));
  EXPECT_EQ("/dev/null | |", Show(TranslateDiffSpellings({"/dev/null"})));
}

// The messages name just the part that failed. In "-uk" the u is accepted and only "-k" is
// reported; in "-q=1" the q is a flag, so "=" is looked up as the next letter and reported as
// "-=". A long option with an unwanted value is shown whole, as "--brief=1".
TEST(DiffSpellingsTest, RefusedSpellingsSayWhereTheOptionsAre) {
  const struct {
    std::vector<std::string> words;
    const char* message;
  } kCases[] = {
      {{"a", "-k"}, "Parameters:  Option not found:  -k\n"},
      {{"a", "-uk"}, "Parameters:  Option not found:  -k\n"},
      {{"a", "--nosuch"}, "Parameters:  Option not found:  --nosuch\n"},
      {{"a", "--=3"}, "Parameters:  Option not found:  --\n"},
      {{"a", "-U"}, "Parameters:  Option needs a value:  -U\n"},
      {{"a", "--width"}, "Parameters:  Option needs a value:  --width\n"},
      {{"a", "-q=1"}, "Parameters:  Option not found:  -=\n"},
      {{"a", "--brief=1"}, "Parameters:  Option takes no value:  --brief=1\n"},
      {{"a", "--color=yes"}, "Parameters: Illegal value: --color=yes\n"},
      {{"--label", "1", "--label", "2", "--label", "3"},
       "Parameters: Too many labels: --label 3\n"},
  };
  for (const auto& c : kCases) {
    // The call ends the process, so it runs in a child, which must exit with status 2. The pattern
    // is matched against standard error as a regular expression; the anchors at both ends rule out
    // further output, so a special character in a new message would need escaping.
    EXPECT_EXIT(TranslateDiffSpellings(c.words), ::testing::ExitedWithCode(2),
                std::string("^") + c.message +
                    "Options start with /, or are diff's: see duotext "
                    "--help\n$")
        << c.message;
  }
}

// Every row stands for options the program has, so that a row added for
// a new option is checked against the option table.
TEST(DiffSpellingsTest, RowsNameTheProgramsOptions) {
  const ProgramTables tables;
  const int16_t count = static_cast<int16_t>(std::size(tables.optionTable));
  for (const DashSpelling& row : DiffSpellingTable()) {
    // Labels a failure with the long name, or with the letter for rows that have none, such as
    // 'U'.
    const std::string shown = row.longName.empty()
                                  ? std::string(1, row.shortName)
                                  : std::string(row.longName);
    EXPECT_TRUE(row.shortName != '\0' || !row.longName.empty()) << shown;
    // An empty name stands for no option and is skipped, as on the "recursive" row, where both are
    // empty.
    for (std::string_view name : {row.bare, row.valued}) {
      if (!name.empty()) {
        EXPECT_GT(FindOption(name, tables.optionTable, count), 0) << shown;
      }
    }
    // Choices carry their own option names, which the loop above does not see: the "color" row has
    // "bare" and "valued" empty, and COLOR stands only in its choices.
    for (const DashChoice& choice : row.choices) {
      if (!choice.option.empty()) {
        EXPECT_GT(FindOption(choice.option, tables.optionTable, count), 0)
            << shown;
      }
    }
    // Apply would add an option with an empty name if such a row got a value. Rows with choices
    // take the name from the choice, and a Label row returns before "valued" is read, so both are
    // exempt.
    if (row.action == DashAction::Slash && row.value != DashValue::None &&
        row.choices.empty()) {
      EXPECT_FALSE(row.valued.empty()) << shown;
    }
  }
}

}  // namespace
}  // namespace duotext
