/*
 * Launches a child program with chosen streams, directory, environment, limits and user, then
 * gathers its status, peak memory and output. StartProgram forks and execs and WaitProgram reaps.
 * RunBuiltProgram joins the two, pointing uncaptured streams at files in a scratch directory and
 * reading them back once the child has ended. RunOnTerminal puts a pseudo-terminal in their place
 * and must keep reading it between start and wait. The remaining helpers prepare files and make
 * reports comparable by masking, escaping and diffing them.
 */
#include "testing/program_runner.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace duotext {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of "text", without their line feeds; a last line without one
// is marked.
std::vector<std::string> SplitReport(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      // The mark keeps "a" and "a\n" apart in a diff: "a\nb" gives "a" and "b  <no line end>",
      // while "a\nb\n" gives "a" and "b".
      lines.push_back(text.substr(pos) + "  <no line end>");
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The result points into the strings' own buffers, so "strings" must outlive it unchanged. The
// closing null is the end mark execve looks for.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Opens "path" close-on-exec, so that no other child inherits it.
int OpenForChild(const std::string& path, bool write) {
  return open(
      path.c_str(),
      write ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC,
      0644);
}

// In the child: puts "fd" (an open descriptor or kClosed) on "target".
bool Bind(int fd, int target) {
  if (fd == kClosed) {
    close(target);
    return true;
  }
  // The copy does not inherit close-on-exec, so the stream survives exec while a descriptor from
  // OpenForChild closes there.
  return dup2(fd, target) == target;
}

}  // namespace

// A step that fails in the child ends it with a code of its own: 120 terminal, 121 streams or
// directory, 122 exec, 123 address space, 124 the session leader's fork or wait, 125 user. Callers
// see these as ordinary exit statuses.
int StartProgram(const ProgramCall& call) {
  // Everything the child needs is prepared before fork: between fork and
  // exec only async-signal-safe calls are made, as other threads may hold
  // locks the child would wait for.
  std::vector<std::string> argvStrings = {call.program};
  argvStrings.insert(argvStrings.end(), call.words.begin(), call.words.end());
  std::vector<std::string> envStrings;
  if (!call.cleanEnvironment) {
    envStrings = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC"};
  }
  envStrings.insert(envStrings.end(), call.environment.begin(),
                    call.environment.end());
  // Taken only once both lists are complete, since a later insertion could move the strings and
  // leave the pointers dangling.
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);

  // Holds just the descriptors opened here, so the clean-up leaves the caller's own open. A failed
  // open is kept as -1 and checked before the fork.
  std::vector<int> opened;
  auto choose = [&](int given, const std::string& path, bool write) {
    if (given >= 0 || given == kClosed) {
      return given;
    }
    int fd = OpenForChild(path.empty() ? "/dev/null" : path, write);
    opened.push_back(fd);
    return fd;
  };
  int in = choose(call.in, call.stdinPath, false);
  int out =
      choose(call.closeStdout ? kClosed : call.out, call.stdoutPath, true);
  int err = choose(call.err, "", true);
  // A child that takes no terminal starts by vfork: this process is
  // suspended until the child's exec, and no copy of its memory is made,
  // which in a large test process (under the sanitizers most of all) costs
  // more than the program's whole run. Between vfork and exec the child
  // binds its descriptors, sets its limits and signals and changes its
  // user, writing nothing of this process's memory but its own stack
  // (the user by the system calls themselves, see below). A child that
  // takes a terminal forks once more, and so starts by fork.
  pid_t child = -1;
  // After a failed open no child is started: -1 is returned, which WaitProgram turns into a run of
  // status -1.
  if (std::find(opened.begin(), opened.end(), -1) == opened.end()) {
    child = call.terminal < 0 ? vfork() : fork();
  }
  if (child == 0) {
    if (call.terminal >= 0 && !TakeControllingTerminal(call.terminal)) {
      _exit(120);
    }
    if (call.terminal >= 0 && call.foregroundGroup) {
      pid_t program = fork();
      if (program != 0) {
        // The session's leader: waits for the program and passes its end
        // on.
        int status = 0;
        pid_t waited = -1;
        // A failed fork skips the loop and leaves "waited" at -1, which gives 124 below.
        while (program > 0 && (waited = waitpid(program, &status, 0)) < 0 &&
               errno == EINTR) {
        }
        _exit(waited < 0          ? 124
              : WIFEXITED(status) ? WEXITSTATUS(status)
                                  : 128 + WTERMSIG(status));
      }
      // The new group must exist before it can be made the foreground one. Until then the program
      // is in a background group, where tcsetpgrp would raise SIGTTOU and stop it, so that signal
      // is ignored around the call.
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(call.terminal, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    // The directory is removed only after the child has entered it. rmdir looks the path up from
    // the new working directory, so "removeDirectory" needs an absolute path, and an empty
    // directory.
    if (!Bind(in, 0) || !Bind(out, 1) || !Bind(err, 2) ||
        chdir(call.directory.c_str()) != 0 ||
        (call.removeDirectory && rmdir(call.directory.c_str()) != 0)) {
      _exit(121);
    }
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // exec resets caught signals but leaves ignored ones ignored, so each is set explicitly. The
    // calls for SIGKILL and SIGSTOP fail and change nothing.
    for (int number = 1; number < NSIG; ++number) {
      bool ignored = number == call.ignoredSignal ||
                     (number == SIGPIPE && call.ignoreSigpipe);
      signal(number, ignored ? SIG_IGN : SIG_DFL);
    }
    // The system calls themselves: the C library's wrappers would tell
    // every thread of a process that shares this memory to change too.
    if (call.user != static_cast<uid_t>(-1) &&
        (syscall(SYS_setgroups, 0, nullptr) != 0 ||
         syscall(SYS_setgid, call.group) != 0 ||
         syscall(SYS_setuid, call.user) != 0)) {
      _exit(125);
    }
    if (call.addressSpace != RLIM_INFINITY) {
      struct rlimit limit = {call.addressSpace, call.addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) {
        _exit(123);
      }
    }
    // A pending alarm survives exec but is not inherited through fork, so it is set here, in the
    // process that becomes the program. Zero seconds would set no limit.
    alarm(call.timeoutSeconds);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit runs no exit handlers and flushes no stdio buffers,
    // which belong to the parent.
    _exit(122);
  }
  for (int fd : opened) {
    if (fd >= 0) {
      close(fd);
    }
  }
  return child;
}

ProgramRun WaitProgram(int child) {
  ProgramRun run;
  if (child < 0) {
    return run;
  }
  int status = 0;
  struct rusage usage {};
  pid_t waited;
  do {
    // wait4 reports the usage of this child, where getrusage would give the largest among all
    // children waited for.
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    return run;
  }
  // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

ProgramRun RunBuiltProgram(const ProgramCall& call) {
  std::string scratch = MakeTempDirectory();
  ProgramCall captured = call;
  // Capture goes to files, not pipes, so the child can't block on a full pipe while this process
  // just waits for it.
  bool captureOut = call.out == -1 && call.stdoutPath.empty() &&
                    !call.closeStdout && call.terminal < 0;
  bool captureErr = call.err == -1 && call.terminal < 0;
  std::string outPath = scratch + "/stdout";
  std::string errPath = scratch + "/stderr";
  if (captureOut) {
    captured.stdoutPath = outPath;
  }
  int errFd = -1;
  if (captureErr) {
    // ProgramCall has no path for standard error, so the file is opened here and handed over as a
    // descriptor. If that fails, the child runs with the stream closed.
    errFd = OpenForChild(errPath, true);
    captured.err = errFd < 0 ? kClosed : errFd;
  }
  ProgramRun run = WaitProgram(StartProgram(captured));
  if (errFd >= 0) {
    close(errFd);
  }
  if (captureOut) {
    run.out = ReadWhole(outPath);
  }
  if (captureErr) {
    run.err = ReadWhole(errPath);
  }
  // rmdir takes only an empty directory, so the files go first; unlinking one that was never made
  // does no harm.
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  rmdir(scratch.c_str());
  return run;
}

ProgramRun RunOnTerminal(const ProgramCall& call, bool errorToo,
                         TerminalSize size,
                         const std::vector<TerminalStep>& steps) {
  PseudoTerminal terminal(size, true);
  std::string scratch = MakeTempDirectory();
  std::string errPath = scratch + "/stderr";
  ProgramCall onTerminal = call;
  onTerminal.terminal = terminal.ProgramSide();
  onTerminal.out = terminal.ProgramSide();
  if (call.inputFromTerminal) {
    onTerminal.in = terminal.ProgramSide();
  }
  // StartProgram lets "closeStdout" win over "out", which would take the terminal away.
  onTerminal.closeStdout = false;
  int errFd = -1;
  if (errorToo) {
    onTerminal.err = terminal.ProgramSide();
  } else {
    errFd = OpenForChild(errPath, true);
    onTerminal.err = errFd < 0 ? kClosed : errFd;
  }
  int child = StartProgram(onTerminal);
  // With this copy left open, ReadSome would never report the end of the screen.
  terminal.CloseProgramSide();
  if (errFd >= 0) {
    close(errFd);
  }
  size_t step = 0;
  // One minute for the whole run, not for each step.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (child > 0 && std::chrono::steady_clock::now() < deadline) {
    // Several steps may be due after one read. Counts run from the start of the screen, so a step
    // waiting for a prompt's second showing needs a count of 2.
    while (step < steps.size() &&
           (steps[step].waitFor.empty() ||
            terminal.Occurrences(steps[step].waitFor) >= steps[step].count)) {
      const TerminalStep& next = steps[step++];
      if (next.resize.rows > 0) {
        terminal.Resize(next.resize);
      }
      if (!next.keys.empty() && !terminal.Type(next.keys)) {
        // Failed typing drops the remaining steps, but the output is still read to its end.
        step = steps.size();
      }
    }
    if (terminal.ReadSome(100) < 0) {
      break;  // every descriptor of the terminal is closed
    }
  }
  if (child > 0 && std::chrono::steady_clock::now() >= deadline) {
    kill(child, SIGKILL);
  }
  ProgramRun run = WaitProgram(child);
  run.out = terminal.Screen();
  if (!errorToo) {
    run.err = ReadWhole(errPath);
  }
  unlink(errPath.c_str());
  rmdir(scratch.c_str());
  return run;
}

ProgramRun RunOnTerminal(const ProgramCall& call, bool errorToo,
                         const std::string& prompt, const std::string& keys) {
  std::vector<TerminalStep> steps;
  // Without keys there is no step, so "prompt" is not waited for.
  if (!keys.empty()) {
    steps.push_back({prompt, 1, {0, 0}, keys});
  }
  return RunOnTerminal(call, errorToo, TerminalSize{}, steps);
}

ProgramRun RunCommand(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env,
                      const std::string& dir, const std::string& stdinPath) {
  ProgramCall call;
  call.program = program;
  call.words = args;
  call.environment = env;
  call.cleanEnvironment = true;
  call.directory = dir;
  call.stdinPath = stdinPath;
  return RunBuiltProgram(call);
}

std::string AfterCriterion(const std::string& report) {
  size_t at = 0;
  // "at" stands just past the last line feed found. "1\n2\n3\n4\n5\n6\n" gives "6\n"; with only
  // four line feeds the whole report comes back.
  for (int i = 0; i < 5 && at != std::string::npos; ++i) {
    at = report.find('\n', at);
    at = at == std::string::npos ? at : at + 1;
  }
  return at == std::string::npos ? report : report.substr(at);
}

std::string MaskReport(std::string report, const std::string& directory) {
  size_t lineEnd = report.find('\n');
  size_t at = report.find("At: ");
  if (at != std::string::npos && lineEnd != std::string::npos && at < lineEnd) {
    // For "At: 12:00\n", "at" is 0 and "lineEnd" 9, so the five characters from 4 on are replaced.
    report.replace(at + 4, lineEnd - at - 4, "<stamp>");
  }
  // An empty string is found at every position, so the loop would never end.
  if (!directory.empty()) {
    for (size_t p = report.find(directory); p != std::string::npos;
         p = report.find(directory, p)) {
      report.replace(p, directory.size(), "<dir>");
    }
  }
  return report;
}

std::string Escaped(std::string_view text) {
  std::string shown;
  // Unsigned, so that byte 0xE9 prints as \xe9 and not as a sign-extended negative number.
  for (unsigned char c : text) {
    if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

std::string DescribeMismatch(const std::string& expected,
                             const std::string& actual) {
  std::vector<std::string> e = SplitReport(expected);
  std::vector<std::string> a = SplitReport(actual);
  // lcs[i][j] is the length of the longest common subsequence of the lines from e[i] and a[j] on.
  // The extra row and column of zeros stand for an exhausted side; filling from the end lets the
  // walk below go forward.
  std::vector<std::vector<int>> lcs(e.size() + 1,
                                    std::vector<int>(a.size() + 1, 0));
  for (size_t i = e.size(); i-- > 0;) {
    for (size_t j = a.size(); j-- > 0;) {
      lcs[i][j] = e[i] == a[j] ? lcs[i + 1][j + 1] + 1
                               : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::string diff;
  size_t i = 0;
  size_t j = 0;
  while (i < e.size() || j < a.size()) {
    // Expected x, y against actual y, z gives "- x", "y", "+ z": skipping x keeps the match of
    // length 1, skipping y would lose it. On a tie the added line comes first.
    if (i < e.size() && j < a.size() && e[i] == a[j]) {
      diff += "    |" + Escaped(e[i++]) + "|\n";
      j++;
    } else if (j < a.size() &&
               (i == e.size() || lcs[i][j + 1] >= lcs[i + 1][j])) {
      diff += "  + |" + Escaped(a[j++]) + "|\n";
    } else {
      diff += "  - |" + Escaped(e[i++]) + "|\n";
    }
  }
  return diff;
}

std::string MakeTempDirectory() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/duotext-test-XXXXXX";
  // mkdtemp replaces the X's in place, so "pattern" then holds the directory's real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  char resolved[PATH_MAX];
  if (realpath(pattern.c_str(), resolved) == nullptr) {
    throw std::runtime_error("realpath failed");
  }
  return resolved;
}

void WriteFileWithStamp(const std::string& path, const std::string& bytes) {
  {
    // The inner block closes the stream before the time is set; a later flush would stamp the file
    // anew.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // 1991-03-07 09:05:03 UTC.
  struct timespec times[2] = {{668336703, 0}, {668336703, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace duotext
