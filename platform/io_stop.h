#ifndef DUOTEXT_PLATFORM_IO_STOP_H_
#define DUOTEXT_PLATFORM_IO_STOP_H_

#include <string_view>

namespace duotext {

// Writes all of "text" to the file descriptor "fd", however many writes
// that takes. Returns 0, or the error number of the write that failed (EIO
// for one that took nothing). Safe in a signal handler.
int WriteAll(int fd, std::string_view text);

// Ends the program after a failed open, read or write of "file". Flushes
// what the report holds, then writes " I/O error N: <system text>: file"
// (the name in the visible form of ShownName, support/shown_name.h) as a
// line of the report stream (standard output unless it was pointed
// elsewhere), and on standard error too as SetDiagnosticCopy says, and
// exits with "errorNumber" as the status, or with the one set by
// SetIoErrorStatus. When the report stream itself failed, the report is
// not flushed again and the line goes to standard error instead.
// Takes no memory of its own, so that it can end a run that has none left.
// REQUIRES: "errorNumber" is an errno value (never 0).
[[noreturn]] void IoErrorStop(int errorNumber, std::string_view file);

// Ends the program with exit status 2 after a failure of its own (a help
// file too long, say): writes "message" as a line where IoErrorStop writes
// its diagnostic.
[[noreturn]] void AbortRun(std::string_view message);

// While "writeLine" is set, every stop writes its line through it instead
// of the report stream: the console is the program's output then. It is
// cleared as it is called, so that a failure of its own reaches the report
// stream. Null sends the lines back to the report stream.
void SetStopLineWriter(void (*writeLine)(std::string_view line));

// Makes every later IoErrorStop end the program with "status" instead of
// the error number, so that a caller can tell every kind of failure by one
// status; 0 goes back to the error number.
void SetIoErrorStatus(int status);

// With "copy" set, every later diagnostic of IoErrorStop that goes to the
// report stream goes to standard error as well when standard output is no
// terminal and not the very file standard error is: so that a report
// redirected to a file still shows on the screen why it stopped. Set it
// only while the report stream is standard output. Off at start.
void SetDiagnosticCopy(bool copy);

// With "apart" set, every later stop flushes the report and writes its
// line on standard error alone, never into the report: for a report whose
// every line has a form that a reader parses, such as a patch. Off at
// start.
void SetDiagnosticApart(bool apart);

// The name in the diagnostic when operator new finds no memory.
constexpr std::string_view kMemoryName = "(memory)";

// Makes every failed operator new end the program through IoErrorStop
// with ENOMEM and kMemoryName, instead of throwing std::bad_alloc.
void StopWhenMemoryRunsOut();

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_IO_STOP_H_
