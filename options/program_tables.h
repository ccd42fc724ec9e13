#ifndef DUOTEXT_OPTIONS_PROGRAM_TABLES_H_
#define DUOTEXT_OPTIONS_PROGRAM_TABLES_H_

#include <iterator>
#include <type_traits>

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
  kOptionIgnore = 10,
  kOptionPattern = 11,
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
  // form when given, with a number or without one.
  // IGNORE names the rules a comma-separated list of words turns on;
  // every PATTERN given counts, each running to the end of its word.
  OptionEntry optionTable[12] = {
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
      {OptionKind::Text, false, "IGNORE", 0, "OFF"},
      {OptionKind::WordList, false, "PATTERN", 0, ""},
  };
};

static_assert(std::extent_v<decltype(ProgramTables::parameterTable)> ==
              kParameterB + 1);
static_assert(std::extent_v<decltype(ProgramTables::optionTable)> ==
              kOptionPattern + 1);

// Parses the command words (options/command_line.h) into "tables", as
// ParseCommandLine does: returns only when every word was accepted.
inline void ParseProgramCommandLine(ProgramTables* tables) {
  ParseCommandLine(tables->parameterTable,
                   static_cast<int16_t>(std::size(tables->parameterTable)),
                   tables->optionTable,
                   static_cast<int16_t>(std::size(tables->optionTable)));
}

}  // namespace duotext

#endif  // DUOTEXT_OPTIONS_PROGRAM_TABLES_H_
