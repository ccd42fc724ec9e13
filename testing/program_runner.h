// Starts the built program (or another) as a child process with the
// arguments, environment, directory and standard streams a test chooses,
// and collects what it wrote and how it ended. The one way the whole-program
// tests launch a program.
#ifndef DUOTEXT_TESTING_PROGRAM_RUNNER_H_
#define DUOTEXT_TESTING_PROGRAM_RUNNER_H_

#include <sys/resource.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/pseudo_terminal.h"

namespace duotext {

// A descriptor of ProgramCall that is to be closed in the child.
constexpr int kClosed = -2;

// What one run gave.
struct ProgramRun {
  std::string out;   // standard output, byte for byte, when captured
  std::string err;   // standard error, when captured
  int status = -1;   // exit status, or 128 + signal number; -1: not started
  long peakKiB = 0;  // the child's peak resident memory
};

// How to run it: the words after the program's name, the working
// directory, extra environment strings (NAME=value) on top of a fixed base
// (PATH, LC_ALL=C, TZ=UTC), and what standard input, output and error are
// bound to.
struct ProgramCall {
  std::string program = DUOTEXT_BINARY;
  std::vector<std::string> words;
  std::string directory = ".";
  // Remove "directory" once the child stands in it, so that it runs in a
  // directory that no longer exists.
  bool removeDirectory = false;
  std::vector<std::string> environment;
  bool cleanEnvironment = false;  // "environment" alone, no base
  // Standard input: "in" when it is an open descriptor, none when it is
  // kClosed, else the file "stdinPath".
  int in = -1;
  std::string stdinPath = "/dev/null";
  // Standard output: "out" when it is an open descriptor, none when it is
  // kClosed or "closeStdout" is set, else the file "stdoutPath"; when that
  // is empty, RunBuiltProgram captures it into ProgramRun::out and
  // StartProgram binds /dev/null.
  int out = -1;
  std::string stdoutPath;
  bool closeStdout = false;
  // Standard error: "err" when it is an open descriptor, none when it is
  // kClosed; else RunBuiltProgram captures it into ProgramRun::err and
  // StartProgram binds /dev/null.
  int err = -1;
  // Start with SIGPIPE ignored instead of at its default action.
  bool ignoreSigpipe = false;
  // Start with this signal (when not 0) ignored. Every other signal starts
  // at its default action, whatever the test was started with: a test run
  // in the background ignores SIGINT and SIGQUIT.
  int ignoredSignal = 0;
  // With RunOnTerminal: standard input is the terminal too.
  bool inputFromTerminal = false;
  // When an open descriptor of a terminal: the child leads a session of
  // its own with that terminal as its controlling terminal (its
  // /dev/tty); the standard streams are still chosen above.
  int terminal = -1;
  // With "terminal": the child stays the session's leader, as a shell
  // would, and runs the program in a process group of its own that is the
  // terminal's foreground group, so that a stop signal stops the program
  // alone. The leader ends with the program's status (128 + the signal
  // when one ended it); the terminal's foreground group names the
  // program's process.
  bool foregroundGroup = false;
  // The child's address space (RLIMIT_AS), in bytes.
  rlim_t addressSpace = RLIM_INFINITY;
  // When not -1: the child runs as this user, with its group "group" and
  // no other groups (which takes the superuser to start it).
  uid_t user = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  // A run still going after this long is ended by SIGALRM, so that a hang
  // shows as a failure rather than a stuck suite.
  unsigned timeoutSeconds = 120;
};

// Starts the program as "call" says and returns the child's process id
// (-1 when no child could be started). No run writes a core file. Safe to call
// from several threads at once: the descriptors it opens are closed in every
// other child.
int StartProgram(const ProgramCall& call);

// Waits for the child "child" of StartProgram; "out" and "err" are left
// empty.
ProgramRun WaitProgram(int child);

// Starts the program, waits for it and returns what it wrote to the
// streams it captured (see ProgramCall). Safe to call from several threads
// at once.
ProgramRun RunBuiltProgram(const ProgramCall& call);

// One step of a run on a pseudo-terminal: once the terminal has shown
// "waitFor" "count" times in all (at once when "waitFor" is empty), it
// takes the size "resize" when that is not zero (the program is sent
// SIGWINCH), then "keys" are typed.
struct TerminalStep {
  std::string waitFor;
  int count = 1;
  TerminalSize resize = {0, 0};
  std::string keys;
};

// Runs the program like RunBuiltProgram, but with standard output (and,
// when "errorToo", standard error) on a pseudo-terminal of "size" that is
// also its controlling terminal, its output taken as it stands (no LF
// turned into CR LF), and the "steps" taken in order. What the terminal
// received is "out". A step whose text never shows ends the run (after a
// minute) with what it has.
ProgramRun RunOnTerminal(const ProgramCall& call, bool errorToo,
                         TerminalSize size,
                         const std::vector<TerminalStep>& steps);

// RunOnTerminal on 25 rows of 80 columns: once the terminal has received
// "prompt" (when not empty), "keys" are typed.
ProgramRun RunOnTerminal(const ProgramCall& call, bool errorToo,
                         const std::string& prompt = "",
                         const std::string& keys = "");

// RunBuiltProgram of "program" with "args", exactly the environment "env",
// "dir" as its directory and standard input from "stdinPath", capturing
// both output streams.
ProgramRun RunCommand(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env,
                      const std::string& dir, const std::string& stdinPath);

// The line of stars that ends a report's header and each of its blocks.
inline constexpr char kReportSeparator[] =
    "           ********************************************\n";

// The report after its five first header lines: from the line naming the
// rules (or the empty line) on; all of it when it is shorter.
std::string AfterCriterion(const std::string& report);

// Replaces the run's own stamp after "At: " on the first line by "<stamp>",
// and every occurrence of "directory" by "<dir>".
std::string MaskReport(std::string report, const std::string& directory);

// "text" with every byte outside printable ASCII, and the backslash, shown
// as an escape (\r, \n, \t, \\, \xhh).
std::string Escaped(std::string_view text);

// A readable account of where "expected" and "actual" part: a diff of
// their lines, each shown through Escaped, marked "-" when only
// "expected" has it and "+" when only "actual" has it.
std::string DescribeMismatch(const std::string& expected,
                             const std::string& actual);

// Makes a fresh temporary directory and returns its path, as the file
// system resolves it (so that it is the path the program's header shows).
std::string MakeTempDirectory();

// Writes "bytes" to "path" and sets its modification time to 7 March 1991,
// 09:05:03 UTC.
void WriteFileWithStamp(const std::string& path, const std::string& bytes);

}  // namespace duotext

#endif  // DUOTEXT_TESTING_PROGRAM_RUNNER_H_
