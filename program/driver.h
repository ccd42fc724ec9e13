#ifndef DUOTEXT_PROGRAM_DRIVER_H_
#define DUOTEXT_PROGRAM_DRIVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "options/option_table.h"

namespace duotext {

// Runs the whole program on the words set with SetCommandWords: the help,
// or the comparison with its report on standard output (none with
// /QUIET). Returns the exit status of an orderly end: 0, or with /STATUS
// or /QUIET 1 when the files differ. Every other end leaves through a
// stop, which with /STATUS or /QUIET exits with 2.
int RunProgram();

// The rules of the comparison that the command line (DUOTEXT_GIT_OPTIONS
// included, which duotext-git puts on it) gave itself rather than leaving
// their defaults. A patch compares every byte of whole lines unless a rule
// was given; the same distinction serves any other form.
struct ComparisonRules {
  bool trailingGiven = false;        // /TRAILING, ON or OFF
  bool widthGiven = false;           // /WIDTH, 0 or more
  bool stripTrailingBlanks = false;  // /TRAILING:OFF
  bool cutAtWidth = false;           // /WIDTH:n with n > 0
};

// The rules the program's parsed "options" gave.
ComparisonRules RulesGiven(const OptionEntry* options);

// Sets runState to compare trailing blanks and whole lines where
// "options" gave no rule of their own.
void CompareEveryByteUnlessGiven(const OptionEntry* options);

// The line a patch writes on standard error when the rules "options" gave
// made lines that differ count as equal: which rules, and that the patch
// does not give file b byte for byte.
std::string HiddenChangeWarning(const OptionEntry* options);

// Puts /dev/null on each of standard input, output and error that is
// closed, opened so that reading it (standard input) or writing it (the
// others) fails with EBADF as the closed descriptor would. Otherwise a file
// opened later would take its number: an input opened on descriptor 0
// would be read again as standard input.
void OccupyClosedStandardDescriptors();

// Reads a heap size in bytes: a plain number, or one ending in K, M or G
// for binary multiples, at most 2147483647. Returns false for anything
// else.
bool ParseHeapSize(std::string_view text, int64_t* bytes);

}  // namespace duotext

#endif  // DUOTEXT_PROGRAM_DRIVER_H_
