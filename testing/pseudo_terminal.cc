/*
 * Opens a pseudo-terminal pair and works it from the test's end: keys and new sizes go in through
 * the master, and what the program shows comes out of it. ReadSome alone fills screen_, so
 * Occurrences counts only what has already been read, and WaitFor alternates the two. The mode
 * saved at opening is what ModeRestored later compares with.
 */
#include "testing/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace duotext {

namespace {

void SetSize(int fd, TerminalSize size) {
  struct winsize window {};
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_col = static_cast<unsigned short>(size.columns);
  ioctl(fd, TIOCSWINSZ, &window);
}

}  // namespace

bool TakeControllingTerminal(int fd) {
  // Only a session leader can take a controlling terminal, so setsid comes first. It fails for a
  // process group leader, which a freshly forked child is not.
  return setsid() >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0;
}

PseudoTerminal::PseudoTerminal(TerminalSize size, bool rawOutput) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    throw std::runtime_error("pseudo-terminal not set up");
  }
  SetSize(slave_, size);
  if (rawOutput) {
    struct termios mode;
    if (tcgetattr(slave_, &mode) == 0) {
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(slave_, TCSANOW, &mode);
    }
  }
  // Saved after output processing is switched off, so that this change does not count as a mode
  // left unrestored.
  tcgetattr(slave_, &opened_);
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) {
    close(master_);
  }
  CloseProgramSide();
}

void PseudoTerminal::CloseProgramSide() {
  if (slave_ >= 0) {
    close(slave_);
    slave_ = -1;
  }
}

int PseudoTerminal::ReadSome(int timeoutMs) {
  struct pollfd ready = {master_, POLLIN, 0};
  // A hang-up also wakes poll, so the end of the screen reaches the read below.
  if (poll(&ready, 1, timeoutMs) != 1) {
    return 0;
  }
  char chunk[4096];
  ssize_t n = read(master_, chunk, sizeof chunk);
  // On Linux the read fails with EIO once the program's side is closed everywhere.
  if (n <= 0) {
    return -1;
  }
  screen_.append(chunk, static_cast<size_t>(n));
  return 1;
}

bool PseudoTerminal::WaitFor(const std::string& text, int count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Occurrences(text) < count) {
    if (std::chrono::steady_clock::now() > deadline || ReadSome(100) < 0) {
      return false;
    }
  }
  return true;
}

int PseudoTerminal::Occurrences(const std::string& text) const {
  int found = 0;
  // Advancing by one counts overlapping matches: "aa" shows twice in "aaa".
  for (size_t at = screen_.find(text); at != std::string::npos;
       at = screen_.find(text, at + 1)) {
    ++found;
  }
  return found;
}

bool PseudoTerminal::Type(const std::string& keys) {
  return write(master_, keys.data(), keys.size()) ==
         static_cast<ssize_t>(keys.size());
}

void PseudoTerminal::Resize(TerminalSize size) {
  // The master's size is the terminal's.
  SetSize(master_, size);
}

pid_t PseudoTerminal::ForegroundGroup() const { return tcgetpgrp(master_); }

bool PseudoTerminal::Raw() const {
  struct termios now;
  return tcgetattr(slave_, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
}

bool PseudoTerminal::ModeRestored() const {
  struct termios now;
  return tcgetattr(slave_, &now) == 0 && now.c_iflag == opened_.c_iflag &&
         now.c_oflag == opened_.c_oflag && now.c_cflag == opened_.c_cflag &&
         now.c_lflag == opened_.c_lflag &&
         now.c_cc[VMIN] == opened_.c_cc[VMIN] &&
         now.c_cc[VTIME] == opened_.c_cc[VTIME];
}

}  // namespace duotext
