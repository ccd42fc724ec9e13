// ShowHelp as the program runs it: on a real terminal, and without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "help/help_viewer.h"
#include "support/files.h"
#include "testing/pseudo_terminal.h"

namespace duotext {
namespace {

namespace fs = std::filesystem;

// A guard against a hung child, so that a fault fails the test instead of
// stopping it; nothing here depends on how fast the child is.
constexpr int kGuardMs = 20000;

const char kHelp[] =
    "First page, line one\r\n"
    "\x02LINES\x02 is highlighted\r\n"
    ".PA\r\n"
    "Second page\r\n";

class HelpDir {
 public:
  // The help file for this test program, named as ShowHelp derives it
  // from the program's own file name.
  explicit HelpDir(const std::string& bytes) {
    std::string pattern =
        (fs::temp_directory_path() / "show_help_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    std::string program = fs::path(ProgramPath()).filename().string();
    std::string name = program.substr(0, program.find('.')) + ".HLP";
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }
  ~HelpDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // The value HELPDIR takes to point here.
  std::string Value() const { return path_ + "/"; }

 private:
  std::string path_;
};

// Reads from "fd" into "seen" until "needle" occurs "count" times or the
// output ends; returns whether it did.
bool ReadUntil(int fd, std::string* seen, const std::string& needle,
               int count = 1) {
  auto occurrences = [&] {
    int found = 0;
    for (size_t at = seen->find(needle); at != std::string::npos;
         at = seen->find(needle, at + 1)) {
      ++found;
    }
    return found;
  };
  while (occurrences() < count) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kGuardMs) <= 0) {
      return false;
    }
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    seen->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN];
}

const char kFooterEnd[] = "to exit Help file.";

// Starts a child on "terminal" that runs ShowHelp and then reports
// whether the terminal's mode is what it was. With "killedByTerm",
// ShowHelp runs in a grandchild, which the test ends with SIGTERM; the
// child reports how it ended.
pid_t StartOnTerminal(const HelpDir& dir, bool killedByTerm,
                      const PseudoTerminal& terminal) {
  // What this process has buffered must not reach the child's output.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child != 0) {
    return child;
  }
  int fd = terminal.ProgramSide();
  if (!TakeControllingTerminal(fd) || dup2(fd, STDIN_FILENO) < 0 ||
      dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) {
    _exit(120);
  }
  setenv("HELPDIR", dir.Value().c_str(), 1);
  termios before;
  tcgetattr(STDIN_FILENO, &before);
  if (!killedByTerm) {
    ShowHelp(false);
  } else {
    signal(SIGTERM, SIG_IGN);
    pid_t viewer = fork();
    if (viewer == 0) {
      // A signal ignored from the start would stay ignored.
      signal(SIGTERM, SIG_DFL);
      ShowHelp(false);
      _exit(0);
    }
    int status = 0;
    waitpid(viewer, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) {
      std::printf("\nKILLED-BY-TERM");
    }
  }
  termios after;
  tcgetattr(STDIN_FILENO, &after);
  std::printf(SameMode(before, after) ? "\nMODE-KEPT\n" : "\nMODE-LOST\n");
  std::fflush(stdout);
  _exit(0);
}

TEST(ShowHelpTest, PagesOnATerminal) {
  HelpDir dir(kHelp);
  PseudoTerminal terminal({30, 90});
  pid_t child = StartOnTerminal(dir, false, terminal);
  ASSERT_GT(child, 0);
  terminal.CloseProgramSide();
  const std::string& seen = terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd)) << seen;
  EXPECT_NE(std::string::npos, seen.find("\x1b[H\x1b[2J")) << seen;
  EXPECT_NE(std::string::npos, seen.find("     First page, line one")) << seen;
  EXPECT_NE(std::string::npos, seen.find("\x1b[1mLINES\x1b[22m is")) << seen;
  // The footer stands on the terminal's last row.
  EXPECT_NE(std::string::npos, seen.find("\x1b[30;3H\x1b[22mPress ")) << seen;
  EXPECT_EQ(std::string::npos, seen.find("Second page")) << seen;

  ASSERT_TRUE(terminal.Type("\x1b[6~"));
  size_t mark = seen.size();
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd, 2)) << seen;
  EXPECT_NE(std::string::npos, seen.find("     Second page", mark)) << seen;
  EXPECT_EQ(std::string::npos, seen.find("First page", mark)) << seen;

  ASSERT_TRUE(terminal.Type("\x1b[5~"));
  mark = seen.size();
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd, 3)) << seen;
  EXPECT_NE(std::string::npos, seen.find("     First page", mark)) << seen;

  ASSERT_TRUE(terminal.Type("\x1b"));
  EXPECT_TRUE(terminal.WaitFor("MODE-KEPT")) << seen;
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ShowHelpTest, ASignalRestoresTheTerminal) {
  HelpDir dir(kHelp);
  PseudoTerminal terminal({30, 90});
  pid_t child = StartOnTerminal(dir, true, terminal);
  ASSERT_GT(child, 0);
  terminal.CloseProgramSide();
  const std::string& seen = terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd)) << seen;
  // The child ignores SIGTERM; the viewer in its process group does not.
  kill(-child, SIGTERM);
  EXPECT_TRUE(terminal.WaitFor("MODE-KEPT")) << seen;
  EXPECT_NE(std::string::npos, seen.find("KILLED-BY-TERM")) << seen;
  waitpid(child, nullptr, 0);
}

struct PlainRun {
  int exitStatus = -1;
  std::string standardError;
  std::string standardOutput;
};

// Runs ShowHelp in a child whose standard error is a pipe, not a terminal.
PlainRun RunWithoutTerminal(const std::string& helpDir) {
  int error[2];
  int output[2];
  PlainRun run;
  if (pipe(error) != 0 || pipe(output) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  // What this process has buffered must not reach the child's output.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(error[1], STDERR_FILENO);
    dup2(output[1], STDOUT_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    setenv("HELPDIR", helpDir.c_str(), 1);
    std::exit(ShowHelp(false) ? 0 : 2);
  }
  close(error[1]);
  close(output[1]);
  ReadUntil(error[0], &run.standardError, "\x01never");
  ReadUntil(output[0], &run.standardOutput, "\x01never");
  int status = 0;
  waitpid(child, &status, 0);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(error[0]);
  close(output[0]);
  return run;
}

TEST(ShowHelpTest, WithoutATerminalTheHelpIsText) {
  HelpDir dir(kHelp);
  PlainRun run = RunWithoutTerminal(dir.Value());
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(
      "     First page, line one\n"
      "     LINES is highlighted\n"
      "     Second page\n",
      run.standardError);
  EXPECT_EQ("", run.standardOutput);
}

TEST(ShowHelpTest, WithoutATerminalNoHelpDoesNotWait) {
  PlainRun run = RunWithoutTerminal("/nowhere/at/all/");
  EXPECT_EQ(2, run.exitStatus);
  std::string program = fs::path(ProgramPath()).filename().string();
  EXPECT_EQ("No help available for command " +
                program.substr(0, program.find('.')) + ". Press <RETURN>\n",
            run.standardError);
  EXPECT_EQ("", run.standardOutput);
}

}  // namespace
}  // namespace duotext
