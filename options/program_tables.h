#ifndef DUOTEXT_OPTIONS_PROGRAM_TABLES_H_
#define DUOTEXT_OPTIONS_PROGRAM_TABLES_H_

#include <iterator>
#include <type_traits>
#include <vector>

#include "options/option_table.h"

namespace duotext {

// Where each of the program's parameters stands in its parameter table.
enum ParameterIndex : int16_t {
  kParameterA = 0,  // file a
  kParameterB = 1,  // file b
};

// Where each of the program's options stands in its option table.
enum OptionIndex : int16_t {
  kOptionLines = 0,
  kOptionMark = 1,
  kOptionTrailing = 2,
  kOptionXray = 3,
  kOptionStatus = 4,
  kOptionQuiet = 5,
  kOptionColor = 6,
  kOptionWidth = 7,
  kOptionUnified = 8,
  kOptionBeside = 9,
  kOptionAllText = 10,
  kOptionHtml = 11,
  kOptionExclude = 12,
  kOptionJobs = 13,
  kOptionNewFile = 14,
  kOptionFollow = 15,
  kOptionGitIgnore = 16,
  kOptionReportEqual = 17,
  kOptionIgnore = 18,
  kOptionPattern = 19,
};

// The program's parameters (file a and file b) and options, holding their
// defaults until the command line is parsed into them.
struct ProgramTables {
  OptionEntry parameterTable[2] = {
      {OptionKind::FileName, false, "A", 0, ""},
      {OptionKind::FileName, false, "B", 0, ""},
  };
  // COLOR holds no accepted value until it is given: then the report's
  // colour follows where it goes. UNIFIED and BESIDE choose the report's
  // form when given, with a number or without one. ALLTEXT reads binary
  // files as text too. HTML writes a page in place of the report. The last
  // six apply where folders are compared as trees: EXCLUDE (every one
  // given counts) leaves entries out, JOBS is how many pairs are compared
  // at once (0: one a processor), NEWFILE compares an entry only on one
  // side against an empty file, FOLLOW follows symbolic links, GITIGN
  // honours the trees' .gitignore files, REPORTEQ names equal pairs too
  // (it does for one pair as well). IGNORE names the rules a
  // comma-separated list of words turns on; every PATTERN given counts,
  // each running to the end of its word.
  OptionEntry optionTable[20] = {
      {OptionKind::Numeric, false, "LINES", 6, ""},
      {OptionKind::OnOff, false, "MARK", 0, "OFF"},
      {OptionKind::OnOff, false, "TRAILING", 0, "OFF"},
      {OptionKind::OnOff, false, "XRAY", 0, "OFF"},
      {OptionKind::OnOff, false, "STATUS", 0, "OFF"},
      {OptionKind::OnOff, false, "QUIET", 0, "OFF"},
      {OptionKind::OnOff, false, "COLOR", 0, "OFF"},
      {OptionKind::Numeric, false, "WIDTH", 140, ""},
      {OptionKind::OptionalNumeric, false, "UNIFIED", 0, ""},
      {OptionKind::OptionalNumeric, false, "BESIDE", 0, ""},
      {OptionKind::OnOff, false, "ALLTEXT", 0, "OFF"},
      {OptionKind::OnOff, false, "HTML", 0, "OFF"},
      {OptionKind::WordText, false, "EXCLUDE", 0, ""},
      {OptionKind::Numeric, false, "JOBS", 0, ""},
      {OptionKind::OnOff, false, "NEWFILE", 0, "OFF"},
      {OptionKind::OnOff, false, "FOLLOW", 0, "OFF"},
      {OptionKind::OnOff, false, "GITIGN", 0, "OFF"},
      {OptionKind::OnOff, false, "REPORTEQ", 0, "OFF"},
      {OptionKind::Text, false, "IGNORE", 0, "OFF"},
      {OptionKind::WordText, false, "PATTERN", 0, ""},
  };
};

static_assert(std::extent_v<decltype(ProgramTables::parameterTable)> ==
              kParameterB + 1);
static_assert(std::extent_v<decltype(ProgramTables::optionTable)> ==
              kOptionPattern + 1);

// Parses the command words (options/command_line.h) and the options
// "spelled" otherwise into "tables", as ParseCommandLine does: returns
// only when every word was accepted.
inline void ParseProgramCommandLine(
    ProgramTables* tables, const std::vector<SpelledOption>& spelled = {}) {
  ParseCommandLine(tables->parameterTable,
                   static_cast<int16_t>(std::size(tables->parameterTable)),
                   tables->optionTable,
                   static_cast<int16_t>(std::size(tables->optionTable)),
                   spelled);
}

}  // namespace duotext

#endif  // DUOTEXT_OPTIONS_PROGRAM_TABLES_H_
