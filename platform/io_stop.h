#ifndef DUOTEXT_PLATFORM_IO_STOP_H_
#define DUOTEXT_PLATFORM_IO_STOP_H_

#include <string_view>

namespace duotext {

// Ends the program after a failed open, read or write of "file". Flushes
// what the report holds, then writes " I/O error N: <system text>: file"
// as a line of the report stream (standard output unless it was pointed
// elsewhere) and exits with "errorNumber" as the status, or with the one
// set by SetIoErrorStatus. When the report stream itself failed, the
// report is not flushed again and the line goes to standard error instead.
// Takes no memory of its own, so that it can end a run that has none left.
// REQUIRES: "errorNumber" is an errno value (never 0).
[[noreturn]] void IoErrorStop(int errorNumber, std::string_view file);

// Makes every later IoErrorStop end the program with "status" instead of
// the error number, so that a caller can tell every kind of failure by one
// status; 0 goes back to the error number.
void SetIoErrorStatus(int status);

// The name in the diagnostic when operator new finds no memory.
constexpr std::string_view kMemoryName = "(memory)";

// Makes every failed operator new end the program through IoErrorStop
// with ENOMEM and kMemoryName, instead of throwing std::bad_alloc.
void StopWhenMemoryRunsOut();

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_IO_STOP_H_
