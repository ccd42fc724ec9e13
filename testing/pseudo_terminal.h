// A pseudo-terminal for the tests that show the program a terminal: the
// one place that opens one, sizes it, types on it and reads what was
// shown on it.
#ifndef DUOTEXT_TESTING_PSEUDO_TERMINAL_H_
#define DUOTEXT_TESTING_PSEUDO_TERMINAL_H_

#include <sys/types.h>
#include <termios.h>

#include <string>

namespace duotext {

// In a child between fork and exec (async-signal-safe): leads a new
// session with the terminal "fd" as its controlling terminal (its
// /dev/tty). False when it could not.
bool TakeControllingTerminal(int fd);

// The size of a terminal.
struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// A new pseudo-terminal: the test holds its master side, a program is
// given its slave side (ProgramSide) as its terminal. Its descriptors are
// closed on exec and when it is destroyed.
class PseudoTerminal {
 public:
  // Opens one of "size"; with "rawOutput", what a program writes reaches
  // the screen as it stands (no LF turned into CR LF). Throws
  // std::runtime_error when none can be opened.
  explicit PseudoTerminal(TerminalSize size = {}, bool rawOutput = false);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The descriptor a program gets as its terminal.
  int ProgramSide() const { return slave_; }
  // Closes the test's copy of the program's side once a program holds
  // its own, so that the screen ends when the program's copies close.
  void CloseProgramSide();

  // Reads what the terminal shows for up to "timeoutMs": 1 when something
  // was read, 0 when nothing came, -1 when the screen has ended (every
  // descriptor of the program's side is closed).
  int ReadSome(int timeoutMs);
  // Reads the screen until "text" has shown "count" times in all; false
  // when the screen ended first, or a minute passed.
  bool WaitFor(const std::string& text, int count = 1);
  // How often "text" has shown so far.
  int Occurrences(const std::string& text) const;
  const std::string& Screen() const { return screen_; }

  // Types "keys"; true when the terminal took them all.
  bool Type(const std::string& keys);
  // Gives the terminal a new size: its foreground group gets SIGWINCH.
  void Resize(TerminalSize size);

  // The process group in the terminal's foreground.
  pid_t ForegroundGroup() const;
  // The terminal reads keys one by one, unechoed.
  // REQUIRES: the program's side still open here.
  bool Raw() const;
  // The terminal's mode is what it was when it was opened.
  // REQUIRES: the program's side still open here.
  bool ModeRestored() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  struct termios opened_ {};
  std::string screen_;
};

}  // namespace duotext

#endif  // DUOTEXT_TESTING_PSEUDO_TERMINAL_H_
