#ifndef DUOTEXT_TESTS_E2E_PROGRAM_RUNNER_H_
#define DUOTEXT_TESTS_E2E_PROGRAM_RUNNER_H_

#include <string>
#include <vector>

namespace duotext {

// What one run of the built program gave.
struct ProgramRun {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number
};

// How to run it: the words after the program's name, the working
// directory, extra environment strings (NAME=value) on top of a fixed base
// (PATH, LC_ALL=C, TZ=UTC), and what standard input and output are bound to.
struct ProgramCall {
  std::string program = DUOTEXT_BINARY;
  std::vector<std::string> words;
  std::string directory = ".";
  std::vector<std::string> environment;
  bool cleanEnvironment = false;  // no base environment at all
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;  // empty: captured
  bool closeStdout = false;
};

// Runs the program built beside the tests and waits for it (killing it
// after 60 seconds, so a hang shows as a failure, not a stuck suite).
ProgramRun RunBuiltProgram(const ProgramCall& call);

// Runs the program like RunBuiltProgram, but with standard output (and,
// when "errorToo", standard error) on a pseudo-terminal that is also its
// controlling terminal, 25 rows of 80 columns, its output taken as it
// stands (no LF turned into CR LF). What the terminal received is "out".
// Once it has received "prompt" (when not empty), "keys" are typed.
ProgramRun RunOnTerminal(const ProgramCall& call, bool errorToo,
                         const std::string& prompt = "",
                         const std::string& keys = "");

// Replaces the run's own stamp after "At: " on the first line by "<stamp>",
// and every occurrence of "directory" by "<dir>".
std::string MaskReport(std::string report, const std::string& directory);

// A readable account of where "expected" and "actual" part, line by line,
// with control characters shown.
std::string DescribeMismatch(const std::string& expected,
                             const std::string& actual);

// Makes a fresh temporary directory and returns its path.
std::string MakeTempDirectory();

// Writes "bytes" to "path" and sets its modification time to 7 March 1991,
// 09:05:03 UTC.
void WriteFileWithStamp(const std::string& path, const std::string& bytes);

}  // namespace duotext

#endif  // DUOTEXT_TESTS_E2E_PROGRAM_RUNNER_H_
