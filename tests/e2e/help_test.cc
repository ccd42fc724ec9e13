// The built program's help: the help file HELPDIR leads to, or none, as
// plain text into a pipe or a file, and the viewer on a pseudo-terminal
// that gets a signal, a stop or a new size while it waits for a key.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"
#include "testing/pseudo_terminal.h"
#include "testing/temp_directory_test.h"

namespace duotext {
namespace {

constexpr char kCrLf[] = "\r\n";

using HelpTest = TempDirectoryTest;

// HELPDIR and the help file it leads to. Without a terminal the help is
// plain text on standard error and nothing waits for a key.
TEST_F(HelpTest, HelpFiles) {
  ASSERT_EQ(0, mkdir(Path("help").c_str(), 0755));
  ASSERT_EQ(0, mkdir(Path("folder").c_str(), 0755));
  ASSERT_EQ(0, mkdir(Path("folder/duotext.HLP").c_str(), 0755));
  std::string lines200;
  std::string lfLines200;
  for (int i = 1; i <= 200; ++i) {
    lines200 += "line " + std::to_string(i) + kCrLf;
    lfLines200 += "line " + std::to_string(i) + "\n";
  }
  std::string shown200;
  for (int i = 1; i <= 200; ++i) {
    shown200 += "     line " + std::to_string(i) + "\n";
  }
  const std::string noHelp =
      "No help available for command duotext. Press <RETURN>\n";
  const std::string tooLong = "Internal HELP buffer too small (200 lines)\n";
  // One line of 1 MiB with its line end, and one byte more.
  const std::string mebibyteLine = std::string((1 << 20) - 2, 'x') + kCrLf;
  const std::string shownLine = "     " + std::string(80, 'x') + "\n";
  const struct {
    const char* what;
    std::string helpDir;
    std::string file;  // written as help/duotext.HLP; empty: none
    std::string err;
    int status;
    std::string linkTo = "";  // help/duotext.HLP links there instead
  } kCases[] = {
      {"a help file", "help/", "one\r\ntwo\r\n.PA\r\nthree\r\n",
       "     one\n     two\n     three\n", 0},
      // Plain text holds every character as it stands but the intensity
      // switch, which is left out.
      {"control characters", "help/",
       std::string("a\x07") + "b\x1b[2J\x02" + "c\x7f\x08" + "d\r\n",
       "     a\x07"
       "b\x1b[2Jc\x7f\x08"
       "d\n",
       0},
      {"200 lines", "help/", lines200, shown200, 0},
      {"201 lines", "help/", lines200 + "one too many\r\n", tooLong, 2},
      {"1 MiB", "help/", mebibyteLine, shownLine, 0},
      {"1 MiB and a byte", "help/", "y" + mebibyteLine, tooLong, 2},
      // It never ends.
      {"a link to /dev/zero", "help/", "", tooLong, 2, "/dev/zero"},
      // A help file saved with LF ends pages and counts its lines alike.
      {"an LF help file", "help/", "one\ntwo\r\n.PA\nthree\n",
       "     one\n     two\n     three\n", 0},
      {"200 LF lines", "help/", lfLines200, shown200, 0},
      {"201 LF lines", "help/", lfLines200 + "one too many\n", tooLong, 2},
      // Help that is not there has not been shown: status 2.
      {"a missing path", "/nonexistent/duotext-help/", "", noHelp, 2},
      // The name of the help file there is a directory.
      {"a directory as the help file", "folder/", "", noHelp, 2},
      // The folder works without its final slash too.
      {"a directory without its slash", "help", "x\r\n", "     x\n", 0},
  };
  for (const auto& c : kCases) {
    unlink(Path("help/duotext.HLP").c_str());
    if (!c.file.empty()) {
      WriteFileWithStamp(Path("help/duotext.HLP"), c.file);
    }
    if (!c.linkTo.empty()) {
      ASSERT_EQ(0, symlink(c.linkTo.c_str(), Path("help/duotext.HLP").c_str()));
    }
    ProgramRun run = Run({}, {"HELPDIR=" + c.helpDir});
    EXPECT_EQ("", run.out) << c.what;
    EXPECT_EQ(c.err, run.err) << c.what;
    EXPECT_EQ(c.status, run.status) << c.what;
  }
}

// Only the variable named HELPDIR names the help's folder, with or without
// its final slash; without it the help beside the program is shown.
TEST_F(HelpTest, HelpDirIsTheVariableOfThatName) {
  ASSERT_EQ(0, mkdir(Path("help").c_str(), 0755));
  WriteFileWithStamp(Path("help/duotext.HLP"), "from the folder\r\n");
  const std::string beside = "/LINES";  // in the help beside the program
  const std::string fromFolder = "     from the folder\n";
  const struct {
    const char* what;
    std::vector<std::string> environment;
    std::string shown;  // what standard error holds, or part of it
  } kCases[] = {
      {"a longer name that begins with it",
       {"HELPDIRECTORY=" + Path("help/")},
       beside},
      {"a longer name first, then HELPDIR",
       {"HELPDIR_OLD=/nonexistent/", "HELPDIR=" + Path("help/")},
       fromFolder},
      {"with its final slash", {"HELPDIR=" + Path("help/")}, fromFolder},
      {"without it", {"HELPDIR=" + Path("help")}, fromFolder},
      {"with two", {"HELPDIR=" + Path("help//")}, fromFolder},
      {"another case", {"HelpDir=" + Path("help/")}, beside},
  };
  for (const auto& c : kCases) {
    ProgramCall call;
    call.directory = dir_;
    call.cleanEnvironment = true;
    call.environment = c.environment;
    ProgramRun run = RunBuiltProgram(call);
    EXPECT_EQ(0, run.status) << c.what;
    EXPECT_EQ("", run.out) << c.what;
    if (c.shown == fromFolder) {
      EXPECT_EQ(fromFolder, run.err) << c.what;
    } else {
      EXPECT_NE(std::string::npos, run.err.find(c.shown)) << c.what;
    }
  }
}

// With no help file, duotext --help into a pipe says so on standard error,
// waits for nothing and fails; on a terminal it waits for Enter only where
// standard input is the terminal.
TEST_F(HelpTest, NoHelpFile) {
  const std::string noHelp =
      "No help available for command duotext. Press <RETURN>";
  ProgramCall piped;
  piped.program = "/bin/sh";
  piped.directory = dir_;
  piped.environment = {"HELPDIR=/nonexistent/"};
  piped.words = {"-c", "{ '" DUOTEXT_BINARY
                       "' --help; echo \"status $?\" >&2; } | grep LINES"};
  ProgramRun run = RunBuiltProgram(piped);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(noHelp + "\nstatus 2\n", run.err);

  ProgramCall call;
  call.directory = dir_;
  call.environment = {"HELPDIR=/nonexistent/", "TERM=xterm"};
  // Standard input is not the terminal: no wait.
  run = RunOnTerminal(call, true);
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.out.find("\x1b[25;2H" + noHelp))
      << Escaped(run.out);
  // It is: the message waits for Enter, and other keys change nothing.
  call.inputFromTerminal = true;
  run = RunOnTerminal(call, true, {25, 80}, {{noHelp, 1, {0, 0}, "x \x1b\r"}});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.out.find(noHelp)) << Escaped(run.out);
}

// Help that cannot be written has not been shown: the run must not end
// with status 0, and the diagnostic goes where the report would have.
TEST_F(HelpTest, HelpToFailingStandardError) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  ProgramCall launch;
  launch.directory = dir_;
  launch.err = full;
  ProgramRun run = RunBuiltProgram(launch);
  EXPECT_EQ(28, run.status) << "/dev/full";
  EXPECT_EQ(" I/O error 28: No space left on device: (standard error)\n",
            run.out);
  close(full);

  // A pipe whose reader has gone, with SIGPIPE ignored. (A reader that
  // leaves after the first byte would race the program: the whole help
  // fits in a pipe's buffer, and a write the pipe took is no failure.)
  int help[2];
  ASSERT_EQ(0, pipe2(help, O_CLOEXEC));
  close(help[0]);
  launch.err = help[1];
  launch.ignoreSigpipe = true;
  pid_t child = StartProgram(launch);
  close(help[1]);
  EXPECT_EQ(32, WaitProgram(child).status) << "closed pipe";
}

// The built program's help on a new pseudo-terminal of 25 rows, which is
// its controlling terminal, standard input, output and error. The program
// runs in the foreground in a process group of its own under a session
// leader that waits for it, as under a shell, so that a stop signal stops
// it.
class HelpOnTerminal : public PseudoTerminal {
 public:
  // The program starts with "ignoredSignal" ignored, when it is not 0.
  explicit HelpOnTerminal(const std::string& helpDir, int ignoredSignal = 0)
      : PseudoTerminal({25, 80}) {
    ProgramCall call;
    call.terminal = ProgramSide();
    call.in = call.out = call.err = ProgramSide();
    call.foregroundGroup = true;
    call.ignoredSignal = ignoredSignal;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TERM=xterm",
                        "HELPDIR=" + helpDir};
    leader_ = StartProgram(call);
  }
  ~HelpOnTerminal() {
    if (leader_ > 0 && !finished_) {
      kill(leader_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
  }

  // The program's process: the terminal's foreground group is its own.
  // A caller tests it before it signals it: 0 or -1 would stand for whole
  // groups of processes.
  pid_t Program() const { return ForegroundGroup(); }
  // Waits for the program; its exit status, or 128 + the signal that ended
  // it.
  int Status() {
    finished_ = true;
    return WaitProgram(leader_).status;
  }

 private:
  pid_t leader_ = -1;
  bool finished_ = false;
};

// Whether "pid" is stopped, waiting up to a minute for it to be.
bool Stopped(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(statPath);
    std::string stat((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    // The state follows the parenthesised command name.
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() &&
        stat[close + 2] == 'T') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

const char kFooterEnd[] = "to exit Help file.";

// The help viewer waits for a key on a terminal in raw mode; a signal
// whose default action ends the program then ends it, and the terminal
// gets its mode back.
TEST_F(HelpTest, SignalWhileTheHelpWaits) {
  ASSERT_EQ(0, mkdir(Path("help").c_str(), 0755));
  // A title-setting sequence in the help file must reach the screen as
  // text, not drive the terminal.
  WriteFileWithStamp(Path("help/duotext.HLP"),
                     "first page\x1b]0;title\x07\r\n");
  for (int signalNumber :
       {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,  SIGUSR2,
        SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,  SIGPIPE,
        SIGIO,   SIGPWR,  SIGSYS,  SIGABRT,   SIGSEGV,  SIGBUS,
        SIGILL,  SIGFPE,  SIGTRAP, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    std::string name =
        std::to_string(signalNumber) + " " + strsignal(signalNumber);
    HelpOnTerminal terminal(Path("help/"));
    ASSERT_TRUE(terminal.WaitFor(kFooterEnd)) << name << terminal.Screen();
    EXPECT_NE(std::string::npos,
              terminal.Screen().find("first page^[]0;title\x07"))
        << name;
    EXPECT_EQ(std::string::npos, terminal.Screen().find("\x1b]0;")) << name;
    EXPECT_TRUE(terminal.Raw()) << name << ": not raw";
    pid_t program = terminal.Program();
    ASSERT_LT(1, program) << name;
    kill(program, signalNumber);
    EXPECT_EQ(128 + signalNumber, terminal.Status()) << name;
    EXPECT_TRUE(terminal.ModeRestored()) << name;
  }
}

// A signal the program was started with ignored (as under nohup) stays
// ignored while the help waits.
TEST_F(HelpTest, IgnoredSignalWhileTheHelpWaits) {
  ASSERT_EQ(0, mkdir(Path("help").c_str(), 0755));
  WriteFileWithStamp(Path("help/duotext.HLP"), "first page\r\n");
  HelpOnTerminal terminal(Path("help/"), SIGHUP);
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd)) << terminal.Screen();
  pid_t program = terminal.Program();
  ASSERT_LT(1, program);
  kill(program, SIGHUP);
  EXPECT_TRUE(terminal.Type("\x1b"));
  EXPECT_EQ(0, terminal.Status());
  EXPECT_TRUE(terminal.ModeRestored());
}

// Stopped (Ctrl-Z), the viewer leaves the terminal in its own mode; going
// on, it is raw again and draws its page anew. A new size of the terminal
// redraws the page with the footer on the new last row.
TEST_F(HelpTest, StopAndResizeWhileTheHelpWaits) {
  ASSERT_EQ(0, mkdir(Path("help").c_str(), 0755));
  WriteFileWithStamp(Path("help/duotext.HLP"), "first page\r\n");
  HelpOnTerminal terminal(Path("help/"));
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd)) << terminal.Screen();
  EXPECT_NE(std::string::npos, terminal.Screen().find("\x1b[25;3H"));
  pid_t program = terminal.Program();
  ASSERT_LT(1, program);

  kill(program, SIGTSTP);
  ASSERT_TRUE(Stopped(program));
  EXPECT_TRUE(terminal.ModeRestored()) << "stopped";
  size_t mark = terminal.Screen().size();
  kill(program, SIGCONT);
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd, 2)) << terminal.Screen();
  EXPECT_NE(std::string::npos, terminal.Screen().find("first page", mark));
  EXPECT_TRUE(terminal.Raw()) << "continued";

  mark = terminal.Screen().size();
  terminal.Resize({40, 80});
  ASSERT_TRUE(terminal.WaitFor(kFooterEnd, 3)) << terminal.Screen();
  EXPECT_NE(std::string::npos, terminal.Screen().find("first page", mark));
  EXPECT_NE(std::string::npos, terminal.Screen().find("\x1b[40;3H", mark))
      << terminal.Screen().substr(mark);
  EXPECT_TRUE(terminal.Raw()) << "resized";

  EXPECT_TRUE(terminal.Type("\x1b"));
  EXPECT_EQ(0, terminal.Status());
  EXPECT_TRUE(terminal.ModeRestored()) << "left";
}

}  // namespace
}  // namespace duotext
