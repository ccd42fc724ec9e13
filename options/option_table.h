#ifndef DUOTEXT_OPTIONS_OPTION_TABLE_H_
#define DUOTEXT_OPTIONS_OPTION_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duotext {

// How a value for a table entry is tested and stored.
enum class OptionKind : uint8_t {
  OnOff = 0,      // a switch: "ON" or "OFF"
  Numeric = 1,    // a whole number, in "number" (and as typed in "text")
  Text = 2,       // free text, as typed
  UpperText = 3,  // free text, upper-cased
  FileName = 4,   // the name of an existing file, as typed
  // A whole number as Numeric, or no value at all: then "text" is empty
  // and "number" 0, and the caller takes its own default.
  OptionalNumeric = 5,
  // Free text that runs to the end of its word, a "/" in it included.
  // Every occurrence adds one more value: "text" holds them all in the
  // order given, each ended by a NUL (which no word can hold).
  WordList = 6,
};

// The longest option name. Texts and values are kept whole, however
// long.
constexpr size_t kOptionNameLength = 8;

// The file name that stands for standard input: it is accepted as a file
// name without an existence test.
constexpr std::string_view kStandardInputName = "-";

// One entry of a parameter or option table. The caller fills a table with
// its defaults; the parser stores into it in place.
struct OptionEntry {
  OptionKind kind;
  bool valid;        // true once the parser stored an accepted value
  std::string name;  // an option's name in upper case; a parameter's label
  int32_t number;    // a Numeric entry's value, or its default
  // The value as text; before the parse the default, and for a FileName
  // entry the extension (with its dot, or empty) given to a name that has
  // no ".".
  std::string text;
};

// Fills "parameters" (positional words, in order) and "options" (slash
// options, by name) from the command words (options/command_line.h), each
// read whole however long. Every positional word is stored and tested
// before the first option is looked at. A word that, taken whole, names an
// existing file or a directory is a positional word even when it holds or
// starts with "/". Any other word that, cut at one of its "/" (the
// rightmost that works), leaves an existing file before the options after
// it is that file and those options ("sub/new.txt/M"). A word that still
// names none but looks like a path is a positional word whole: it starts
// with "/" and the piece up to its second "/" is no option name's prefix,
// or the piece after its first "/" is no option name's prefix. Any other
// word gives its part from the first "/" on to the options. Returns only
// when every word was accepted; on the first error it calls
// ParameterError ("Is a directory" for a directory, "File not known" for
// any other name that is no file).
void ParseCommandLine(OptionEntry* parameters, int16_t parameterCount,
                      OptionEntry* options, int16_t optionCount);

// Stores each "/name:value" piece of "optionString" into the entry of
// "options" that the name selects; a later piece overwrites what an
// earlier one stored. A value runs to the next "/", or to the end of its
// word (the words are joined with a NUL after each), and that of a
// WordList entry to the end of its word.
void ParseOptions(std::string_view optionString, OptionEntry* options,
                  int16_t optionCount);

// Returns the number (from 1) of the one entry of "options" whose name
// begins with "name" upper-cased, 0 when none does (a name longer than 8
// characters matches none), -1 when more than one does.
int16_t FindOption(std::string_view name, const OptionEntry* options,
                   int16_t optionCount);

// Converts "text" to a number: leading blanks, an optional sign, then
// decimal digits (at most 2147483647) or "$" and hexadecimal digits (at
// most 32 bits), running to the end. Returns false, with "*number" 0, for
// anything else.
bool ConvertNumber(std::string_view text, int32_t* number);

// Writes "Parameters: " and "message" as one line on standard error, the
// message in the visible form of ShownName (support/shown_name.h), and
// ends the program with exit status 2.
[[noreturn]] void ParameterError(std::string_view message);

}  // namespace duotext

#endif  // DUOTEXT_OPTIONS_OPTION_TABLE_H_
