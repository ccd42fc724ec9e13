/*
 * Forks a child, binds its standard streams to scratch files or to a pseudo-terminal, executes the
 * program there, and gathers its output and exit status into a ProgramRun. Both ways of running
 * share ExecProgram for the last step in the child and WaitWithDeadline in the parent, and read
 * the scratch files only after that wait. A child that fails before the program starts ends with
 * 120, 121 or 122, so these statuses point at the setup. The other functions make input files with
 * a fixed stamp, mask what varies between runs and describe differences.
 */
#include "tests/e2e/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace duotext {

namespace {

// A file that cannot be opened gives an empty string. RunOnTerminal relies on this: with
// "errorToo" no stderr file is made.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Visible(const std::string& line) {
  std::string shown;
  // Unsigned, so that bytes from 128 up pass through unchanged; as negative chars they would count
  // as below 32.
  for (unsigned char c : line) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c < 32 || c == 127) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" gives "a" and "b", while "a\n\n" gives "a" and
  // "".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// In the child: runs the program with the words and environment of
// "call"; does not return.
[[noreturn]] void ExecProgram(const ProgramCall& call) {
  std::vector<std::string> words = {call.program};
  words.insert(words.end(), call.words.begin(), call.words.end());
  std::vector<std::string> env;
  if (!call.cleanEnvironment) {
    env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC"};
  }
  env.insert(env.end(), call.environment.begin(), call.environment.end());
  // The pointers lead into the strings of "words" and "env", so both vectors must be complete by
  // now: growing them later could move the strings.
  std::vector<char*> argv;
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  // execve does not search PATH, and a relative program name is resolved in call.directory, which
  // the callers have already entered.
  execve(argv[0], argv.data(), envp.data());
  // Reached only when execve fails. _exit leaves alone the stdio buffers and exit handlers the
  // child inherited from the test process.
  _exit(122);
}

// Waits for "child" for at most a minute, then kills it.
int WaitWithDeadline(pid_t child) {
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Collects the killed child and its final status, so a hang normally comes out as 128 + 9 =
      // 137.
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramRun RunOnTerminal(const ProgramCall& call, bool errorToo,
                         const std::string& prompt, const std::string& keys) {
  ProgramRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  std::string slaveName = ptsname(master);
  int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  struct termios mode;
  if (slave < 0 || ioctl(slave, TIOCSWINSZ, &size) != 0 ||
      tcgetattr(slave, &mode) != 0) {
    throw std::runtime_error("pseudo-terminal not set up");
  }
  // Without output processing a "\n" arrives as written, not as "\r\n".
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &mode);
  std::string scratch = MakeTempDirectory();
  std::string errPath = scratch + "/stderr";
  pid_t child = fork();
  if (child == 0) {
    int in = open(call.stdinPath.c_str(), O_RDONLY);
    int err = errorToo
                  ? slave
                  : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // setsid must come before TIOCSCTTY: only a session leader without a terminal can take one as
    // its controlling terminal.
    if (in < 0 || err < 0 || chdir(call.directory.c_str()) != 0 ||
        setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
      _exit(120);
    }
    dup2(in, 0);
    dup2(slave, 1);
    dup2(err, 2);
    ExecProgram(call);
  }
  // While the parent held this end open, the read below would never report the end of the
  // terminal.
  close(slave);
  bool typed = keys.empty();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // The whole output so far is searched, so a prompt split between two reads is still found. An
    // empty prompt matches at once.
    if (!typed && run.out.find(prompt) != std::string::npos) {
      typed = write(master, keys.data(), keys.size()) ==
              static_cast<ssize_t>(keys.size());
    }
    struct pollfd ready = {master, POLLIN, 0};
    if (poll(&ready, 1, 100) != 1) {
      continue;
    }
    char chunk[4096];
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) {
      break;  // every descriptor of the terminal is closed
    }
    run.out.append(chunk, static_cast<size_t>(n));
  }
  // Waited for only after the terminal is drained, since a program with much output would block on
  // a full terminal buffer.
  run.status = WaitWithDeadline(child);
  close(master);
  run.err = ReadWhole(errPath);
  std::string cleanup = "rm -rf '" + scratch + "'";
  if (system(cleanup.c_str()) != 0) {
    perror("rm");
  }
  return run;
}

ProgramRun RunBuiltProgram(const ProgramCall& call) {
  std::string scratch = MakeTempDirectory();
  std::string outPath =
      call.stdoutPath.empty() ? scratch + "/stdout" : call.stdoutPath;
  std::string errPath = scratch + "/stderr";

  pid_t child = fork();
  if (child == 0) {
    int in = open(call.stdinPath.c_str(), O_RDONLY);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || chdir(call.directory.c_str()) != 0) {
      _exit(120);
    }
    dup2(in, 0);
    dup2(err, 2);
    if (call.closeStdout) {
      close(1);
    } else {
      // Opened after chdir, so a relative stdoutPath counts from call.directory, whereas a
      // relative stdinPath counts from the caller's directory.
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) {
        _exit(121);
      }
      dup2(out, 1);
    }
    ExecProgram(call);
  }
  int status = WaitWithDeadline(child);
  ProgramRun run;
  run.status = status;
  // Output sent to a path of the caller's choice is left there, and "out" stays empty.
  if (call.stdoutPath.empty() && !call.closeStdout) {
    run.out = ReadWhole(outPath);
  }
  run.err = ReadWhole(errPath);
  std::string cleanup = "rm -rf '" + scratch + "'";
  if (system(cleanup.c_str()) != 0) {
    perror("rm");
  }
  return run;
}

std::string MaskReport(std::string report, const std::string& directory) {
  size_t lineEnd = report.find('\n');
  size_t at = report.find("At: ");
  if (at != std::string::npos && lineEnd != std::string::npos && at < lineEnd) {
    report.replace(at + 4, lineEnd - at - 4, "<stamp>");
  }
  // An empty string is found at every position, so replacing it would never end.
  if (!directory.empty()) {
    for (size_t p = report.find(directory); p != std::string::npos;
         p = report.find(directory, p)) {
      report.replace(p, directory.size(), "<dir>");
    }
  }
  return report;
}

std::string DescribeMismatch(const std::string& expected,
                             const std::string& actual) {
  std::vector<std::string> e = SplitLines(expected);
  std::vector<std::string> a = SplitLines(actual);
  std::ostringstream text;
  // Runs to the longer of the two, so that surplus lines on either side are shown.
  size_t n = std::max(e.size(), a.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string* el = i < e.size() ? &e[i] : nullptr;
    const std::string* al = i < a.size() ? &a[i] : nullptr;
    bool same = el && al && *el == *al;
    text << (same ? "  " : "! ") << i + 1 << "\n";
    if (el)
      text << "    expected |" << Visible(*el) << "|\n";
    if (!same && al)
      text << "    actual   |" << Visible(*al) << "|\n";
    if (!same && !al)
      text << "    actual   (no line)\n";
  }
  return text.str();
}

std::string MakeTempDirectory() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/duotext-test-XXXXXX";
  // mkdtemp replaces the X's in place, so "pattern" then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

void WriteFileWithStamp(const std::string& path, const std::string& bytes) {
  {
    // The inner block closes the stream before the stamp is set; a later flush would renew the
    // modification time.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // 1991-03-07 09:05:03 UTC.
  struct timespec times[2] = {{668336703, 0}, {668336703, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace duotext
