#ifndef DUOTEXT_DIFFERENCING_PROGRAM_TABLES_H_
#define DUOTEXT_DIFFERENCING_PROGRAM_TABLES_H_

#include "options/option_table.h"

namespace duotext {

// The program's parameters (file a and file b) and options, holding their
// defaults until the command line is parsed into them.
struct ProgramTables {
  OptionEntry parameterTable[2] = {
      {OptionKind::FileName, false, "A", 0, ""},
      {OptionKind::FileName, false, "B", 0, ""},
  };
  // COLOR holds no accepted value until it is given: then the report's
  // colour follows where it goes.
  OptionEntry optionTable[7] = {
      {OptionKind::Numeric, false, "LINES", 6, ""},
      {OptionKind::OnOff, false, "MARK", 0, "OFF"},
      {OptionKind::OnOff, false, "TRAILING", 0, "OFF"},
      {OptionKind::OnOff, false, "XRAY", 0, "OFF"},
      {OptionKind::OnOff, false, "STATUS", 0, "OFF"},
      {OptionKind::OnOff, false, "QUIET", 0, "OFF"},
      {OptionKind::OnOff, false, "COLOR", 0, "OFF"},
  };
};

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_PROGRAM_TABLES_H_
