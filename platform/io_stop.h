#ifndef DUOTEXT_PLATFORM_IO_STOP_H_
#define DUOTEXT_PLATFORM_IO_STOP_H_

#include <string_view>

namespace duotext {

// Ends the program after a failed open, read or write of "file". Flushes
// what the report holds, then writes " I/O error N: <system text>: file"
// as a line on standard output and exits with "errorNumber" as the
// status. When standard output itself failed, the report is not flushed
// again and the line goes to standard error instead.
// REQUIRES: "errorNumber" is an errno value (never 0).
[[noreturn]] void IoErrorStop(int errorNumber, std::string_view file);

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_IO_STOP_H_
