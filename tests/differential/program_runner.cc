/*
 * Forks and execs a program with its standard streams on files, waits for it, then reads both
 * output files back and deletes them. When a file cannot be opened or the fork fails, exitStatus
 * keeps its -1 and err carries the runner's own message instead of the program's.
 */
#include "tests/differential/program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace duotext {
namespace {

// A run that never ends would stall the whole suite without a word; the
// alarm turns it into a visible failure (killed by SIGALRM).
constexpr unsigned kHangGuardSeconds = 120;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pointers lead into the strings' own buffers, so the vector must outlive them unchanged;
// execve finds the end by the null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env,
                      const std::string& dir, const std::string& stdinPath) {
  ProgramRun run;
  // The names are fixed, so runs that overlap need a dir each.
  std::string outPath = dir + "/.stdout";
  std::string errPath = dir + "/.stderr";
  // Everything the child needs is prepared before fork: between fork and
  // exec only async-signal-safe calls are made.
  std::vector<std::string> argvStrings = {program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = env;
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);
  // Opened before the child's chdir, so a relative stdinPath starts from the caller's directory,
  // while a relative program starts from dir.
  int in = open(stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
  int out =
      open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err =
      open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) {
    run.err = "cannot open the run's files in " + dir;
  } else {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
          dup2(err, 2) < 0) {
        _exit(126);
      }
      // A pending alarm survives execve, so it limits the program itself.
      alarm(kHangGuardSeconds);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (pid < 0) {
      run.err = "fork failed";
    } else {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      // A run stopped by the alarm gives 128 + 14 = 142.
      run.exitStatus =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  for (int fd : {in, out, err}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (run.exitStatus >= 0) {
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
  }
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return run;
}

}  // namespace duotext
