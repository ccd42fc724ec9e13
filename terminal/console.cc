#include "terminal/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/io_stop.h"
#include "platform/report_output.h"
#include "terminal/key_decoding.h"

namespace duotext {

namespace {

// How long the bytes after an ESC may take to arrive. Longer than any
// terminal needs for the rest of a key's sequence, short enough that a
// lone Esc still answers at once.
constexpr int kEscapeWaitMs = 50;

constexpr int kDefaultRows = 25;
constexpr int kDefaultColumns = 80;

// The names a failed write of the console gives in its diagnostic.
constexpr std::string_view kStandardErrorName = "(standard error)";
constexpr std::string_view kConsoleName = "(console)";

// Every signal whose default action ends the process (SIGKILL cannot be
// caught), besides the real-time ones, which end it too.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// The mode of the terminal in raw mode, kept where the exit and signal
// handlers reach it. Only one terminal is raw at a time.
struct RawModeRecord {
  int fd = -1;
  int outputFd = -1;
  termios saved{};
  termios raw{};
  struct sigaction previous[NSIG];
  bool handled[NSIG] = {};
};
RawModeRecord rawMode;
// The terminal is in raw mode now.
volatile sig_atomic_t rawModeActive = 0;
// Between EnterRawMode and LeaveRawMode: raw mode is wanted, even while a
// stop has given the terminal its own mode back.
volatile sig_atomic_t rawModeWanted = 0;
// The screen is to be drawn again: it was resized, or the program went on
// after a stop.
volatile sig_atomic_t redrawWanted = 0;
bool exitHandlerInstalled = false;

void RestoreTerminalMode();

// Writes all of "*text" and empties it. When the screen cannot take it the
// run must not end as if the text had been shown: the terminal gets its
// mode back and the program stops with the error, whose diagnostic cannot
// go to the console any more.
void WriteToScreen(int fd, std::string* text) {
  std::string pending;
  pending.swap(*text);
  int errorNumber = WriteAll(fd, pending);
  if (errorNumber != 0) {
    RestoreTerminalMode();
    SetStopLineWriter(nullptr);
    IoErrorStop(errorNumber, fd == STDOUT_FILENO   ? kStandardOutputName
                             : fd == STDERR_FILENO ? kStandardErrorName
                                                   : kConsoleName);
  }
}

// Async-signal-safe: tcsetattr and write only.
void RestoreTerminalMode() {
  if (!rawModeActive) {
    return;
  }
  rawModeActive = 0;
  // A terminal that takes no more text has no one left to tell.
  WriteAll(rawMode.outputFd, "\x1b[0m");
  tcsetattr(rawMode.fd, TCSANOW, &rawMode.saved);
}

void RestoreOnExit() { RestoreTerminalMode(); }

// Gives the terminal back its mode, then lets the signal do what it would
// have done without us.
void RestoreOnSignal(int signalNumber) {
  RestoreTerminalMode();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void StopOnSignal(int signalNumber);

void Handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a key ends, so that the screen can be drawn
  // again.
  sigaction(signalNumber, &action, nullptr);
}

// Gives the terminal back its mode and stops, as the signal would have
// without us; raw mode comes back on SIGCONT.
void StopOnSignal(int signalNumber) {
  int savedErrno = errno;
  RestoreTerminalMode();
  signal(signalNumber, SIG_DFL);
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, signalNumber);
  sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
  raise(signalNumber);
  // Continued.
  Handle(signalNumber, StopOnSignal);
  errno = savedErrno;
}

// After a stop, whoever had the terminal meanwhile may have changed its
// mode: raw mode is set again and the screen drawn anew.
void ResumeOnSignal(int) {
  int savedErrno = errno;
  if (rawModeWanted) {
    rawModeActive = tcsetattr(rawMode.fd, TCSANOW, &rawMode.raw) == 0;
  }
  redrawWanted = 1;
  errno = savedErrno;
}

void RedrawOnSignal(int) { redrawWanted = 1; }

// The signals the viewer handles while the terminal is raw.
template <typename Visit>
void ForEachHandledSignal(Visit visit) {
  for (int signalNumber : kEndingSignals) {
    visit(signalNumber, RestoreOnSignal);
  }
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    visit(signalNumber, RestoreOnSignal);
  }
  visit(SIGTSTP, StopOnSignal);
  visit(SIGCONT, ResumeOnSignal);
  visit(SIGWINCH, RedrawOnSignal);
}

bool EnterRawMode(int fd, int outputFd) {
  termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    return false;
  }
  rawMode.fd = fd;
  rawMode.outputFd = outputFd;
  rawMode.saved = mode;
  if (!exitHandlerInstalled) {
    std::atexit(RestoreOnExit);
    exitHandlerInstalled = true;
  }
  // Keys arrive one by one, unechoed, Enter as CR; Ctrl-C and Ctrl-Z
  // still signal, and output keeps its line-end translation.
  mode.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  mode.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  rawMode.raw = mode;
  redrawWanted = 0;
  rawModeWanted = 1;
  // A signal the program was started with ignored stays ignored.
  ForEachHandledSignal([](int signalNumber, void (*handler)(int)) {
    struct sigaction& previous = rawMode.previous[signalNumber];
    sigaction(signalNumber, nullptr, &previous);
    rawMode.handled[signalNumber] = previous.sa_handler != SIG_IGN;
    if (rawMode.handled[signalNumber]) {
      Handle(signalNumber, handler);
    }
  });
  rawModeActive = 1;
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    rawModeActive = 0;
  }
  return true;
}

void LeaveRawMode() {
  rawModeWanted = 0;
  RestoreTerminalMode();
  ForEachHandledSignal([](int signalNumber, void (*)(int)) {
    if (rawMode.handled[signalNumber]) {
      sigaction(signalNumber, &rawMode.previous[signalNumber], nullptr);
      rawMode.handled[signalNumber] = false;
    }
  });
}

class TerminalConsole : public ConsoleBackend {
 public:
  TerminalConsole(int inputFd, int outputFd)
      : inputFd_(inputFd), outputFd_(outputFd) {
    raw_ = EnterRawMode(inputFd_, outputFd_);
  }
  ~TerminalConsole() override {
    Flush();
    if (raw_) {
      LeaveRawMode();
    }
  }

  bool IsTerminal() const override { return true; }

  int Rows() override {
    winsize size = WindowSize();
    return size.ws_row > 0 ? size.ws_row : kDefaultRows;
  }
  int Columns() override {
    winsize size = WindowSize();
    return size.ws_col > 0 ? size.ws_col : kDefaultColumns;
  }

  void ClearScreen() override { output_ += "\x1b[H\x1b[2J"; }
  void GotoXY(int column, int row) override {
    output_ +=
        "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  // Intensity alone, so that the text keeps the terminal's own colours.
  void TextColor15() override { output_ += "\x1b[1m"; }
  void LowVideo() override { output_ += "\x1b[22m"; }
  void HighVideo() override { output_ += "\x1b[1m"; }
  void WriteText(std::string_view text) override { output_ += text; }
  void EndLine() override {
    output_ += "\r\n";
    Flush();
  }

  int ReadKey() override {
    Flush();
    while (true) {
      if (!pending_.empty()) {
        int code = pending_.front();
        pending_.pop_front();
        return code;
      }
      if (redrawWanted) {
        redrawWanted = 0;
        return kKeyRedraw;
      }
      int byte = ReadByte(-1);
      if (byte == kInterrupted) {
        continue;
      }
      if (byte < 0) {
        return kKeyEndOfInput;
      }
      if (byte != kKeyEsc) {
        return byte;
      }
      int code = ReadEscape();
      if (code >= 0) {
        return code;
      }
      // An unknown sequence: swallowed whole, as if no key was pressed.
    }
  }

 private:
  static constexpr int kTimedOut = -2;
  static constexpr int kInterrupted = -3;

  // The size of the window, asked anew each time: it may change at any
  // moment. Zero where neither descriptor tells it.
  winsize WindowSize() const {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
      return size;
    }
    if (ioctl(inputFd_, TIOCGWINSZ, &size) == 0) {
      return size;
    }
    return winsize{};
  }

  // One byte of input; -1 at the end of input or on failure, kTimedOut
  // when "timeoutMs" (when not negative) passes first. A wait without a
  // timeout returns kInterrupted when a signal asks for the screen to be
  // drawn again; within a key's sequence the signal waits for the key.
  int ReadByte(int timeoutMs) {
    while (true) {
      if (timeoutMs >= 0) {
        pollfd ready{inputFd_, POLLIN, 0};
        int count = poll(&ready, 1, timeoutMs);
        if (count < 0 && errno == EINTR) {
          continue;
        }
        if (count == 0) {
          return kTimedOut;
        }
        if (count < 0) {
          return -1;
        }
      }
      unsigned char byte;
      ssize_t got = read(inputFd_, &byte, 1);
      if (got == 1) {
        return byte;
      }
      if (got < 0 && errno == EINTR) {
        if (timeoutMs < 0 && redrawWanted) {
          return kInterrupted;
        }
        continue;
      }
      return -1;
    }
  }

  // Reads and decodes what follows an ESC: 27 for a lone Esc, 0 with the
  // extended code queued for a known key, -1 for a sequence of no known
  // key.
  int ReadEscape() {
    EscapeDecoder decoder;
    int byte;
    do {
      byte = ReadByte(kEscapeWaitMs);
    } while (!decoder.Feed(byte < 0 ? kNoByte : byte));
    const std::vector<int>& keys = decoder.Keys();
    if (keys.empty()) {
      return -1;
    }
    pending_.insert(pending_.end(), keys.begin() + 1, keys.end());
    return keys.front();
  }

  void Flush() { WriteToScreen(outputFd_, &output_); }

  int inputFd_;
  int outputFd_;
  bool raw_ = false;
  std::string output_;
  std::deque<int> pending_;
};

class PlainConsole : public ConsoleBackend {
 public:
  explicit PlainConsole(int outputFd) : outputFd_(outputFd) {}
  ~PlainConsole() override { Flush(); }

  bool IsTerminal() const override { return false; }
  int Rows() override { return kDefaultRows; }
  int Columns() override { return kDefaultColumns; }
  void ClearScreen() override {}
  void GotoXY(int, int) override {}
  void TextColor15() override {}
  void LowVideo() override {}
  void HighVideo() override {}
  void WriteText(std::string_view text) override { output_ += text; }
  void EndLine() override {
    output_ += "\n";
    Flush();
  }
  int ReadKey() override {
    Flush();
    return kKeyEndOfInput;
  }

 private:
  void Flush() { WriteToScreen(outputFd_, &output_); }

  int outputFd_;
  std::string output_;
};

// The console in use: a backend a test put in place, or the system's,
// opened on first use on /dev/tty or standard error.
struct ConsoleInUse {
  ConsoleBackend* backend = nullptr;
  std::unique_ptr<ConsoleBackend> system;
  int ttyFd = -1;
};
ConsoleInUse console;

ConsoleBackend& Current() {
  if (console.backend != nullptr) {
    return *console.backend;
  }
  OpenConsole();
  return *console.system;
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalConsole(int inputFd, int outputFd) {
  return std::make_unique<TerminalConsole>(inputFd, outputFd);
}

std::unique_ptr<ConsoleBackend> MakePlainConsole(int outputFd) {
  return std::make_unique<PlainConsole>(outputFd);
}

ConsoleBackend* SetConsoleBackend(ConsoleBackend* backend) {
  ConsoleBackend* previous = console.backend;
  console.backend = backend;
  return previous;
}

void OpenConsole() {
  if (console.backend != nullptr || console.system != nullptr) {
    return;
  }
  // A dumb terminal, or one the environment does not name, cannot be
  // drawn on: it gets the plain text.
  const char* term = getenv("TERM");
  bool drawable = term != nullptr && std::string_view(term) != "dumb";
  if (drawable && isatty(STDERR_FILENO)) {
    console.ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console.ttyFd >= 0) {
      console.system = MakeTerminalConsole(console.ttyFd, STDERR_FILENO);
      return;
    }
  }
  console.system = MakePlainConsole(STDERR_FILENO);
}

void OpenPlainConsole(int outputFd) {
  if (console.backend == nullptr && console.system == nullptr) {
    console.system = MakePlainConsole(outputFd);
  }
}

void CloseConsole() {
  console.system.reset();
  if (console.ttyFd >= 0) {
    close(console.ttyFd);
    console.ttyFd = -1;
  }
}

void WriteLastConsoleLine(std::string_view line) {
  WriteText(line);
  EndLine();
  CloseConsole();
}

bool ConsoleIsTerminal() { return Current().IsTerminal(); }
int ConsoleRows() { return Current().Rows(); }
int ConsoleColumns() { return Current().Columns(); }
void ClearScreen() { Current().ClearScreen(); }
void GotoXY(int column, int row) { Current().GotoXY(column, row); }
void TextColor15() { Current().TextColor15(); }
void LowVideo() { Current().LowVideo(); }
void HighVideo() { Current().HighVideo(); }
void WriteText(std::string_view text) { Current().WriteText(text); }
void EndLine() { Current().EndLine(); }
int ReadKey() { return Current().ReadKey(); }

}  // namespace duotext
