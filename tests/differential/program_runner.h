// Runs the real program once, in a directory of its own, and collects what
// it wrote.
#ifndef DUOTEXT_TESTS_DIFFERENTIAL_PROGRAM_RUNNER_H_
#define DUOTEXT_TESTS_DIFFERENTIAL_PROGRAM_RUNNER_H_

#include <string>
#include <vector>

namespace duotext {

struct ProgramRun {
  std::string out;      // standard output
  std::string err;      // standard error
  int exitStatus = -1;  // the exit status, or 128 + signal when killed
};

// Runs "program" with "args" (argv[1..]) and exactly the environment
// "env" ("NAME=value" strings), with "dir" as its current directory and
// standard input read from "stdinPath" (a path; "/dev/null" for none).
// Standard output and error go through files in "dir", which must exist.
// Safe to call from several threads at once.
ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env,
                      const std::string& dir, const std::string& stdinPath);

}  // namespace duotext

#endif  // DUOTEXT_TESTS_DIFFERENTIAL_PROGRAM_RUNNER_H_
