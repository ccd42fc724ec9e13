#ifndef DUOTEXT_TERMINAL_CONSOLE_H_
#define DUOTEXT_TERMINAL_CONSOLE_H_

#include <memory>
#include <string_view>

#include "terminal/key_decoding.h"

namespace duotext {

// What ReadKey returns when the keyboard's input has ended (or failed):
// there is no key to wait for any more.
constexpr int kKeyEndOfInput = -1;
// What ReadKey returns when the screen must be drawn again: the terminal
// was resized, or the program went on after a stop.
constexpr int kKeyRedraw = -2;

// A text screen with a keyboard. The help viewer draws through the free
// functions below, which act on the console in use; tests put a scripted
// one in its place with SetConsoleBackend.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // True when the screen can be drawn on and keys can be read; false for
  // plain text output, where cursor moves, clearing and intensity mean
  // nothing and no key can be awaited.
  virtual bool IsTerminal() const = 0;
  // The number of rows of the screen; the last one holds prompts.
  virtual int Rows() = 0;
  // The number of columns of the screen: how wide a line may be.
  virtual int Columns() = 0;
  // Clears the screen and puts the cursor in column 1, row 1.
  virtual void ClearScreen() = 0;
  // Moves the cursor to "column" and "row", both counted from 1.
  virtual void GotoXY(int column, int row) = 0;
  // Selects the bright white text colour.
  virtual void TextColor15() = 0;
  virtual void LowVideo() = 0;
  virtual void HighVideo() = 0;
  // Writes "text" where the cursor stands; its bytes are written as they
  // are, so a caller passes no control characters it does not mean.
  virtual void WriteText(std::string_view text) = 0;
  // Ends the line: the cursor goes to column 1 of the next row.
  virtual void EndLine() = 0;
  // Waits for one key and returns its code; an extended key (PgUp, the
  // arrows, ...) returns 0 and, on the next call, its extended code
  // (terminal/key_decoding.h).
  // Returns kKeyEndOfInput when the input has ended, kKeyRedraw when the
  // screen must be drawn again.
  virtual int ReadKey() = 0;
};

// A console that draws with ANSI sequences on "outputFd" and reads keys
// from "inputFd". When "inputFd" is a terminal it is put in raw mode until
// the console is destroyed, and its mode is also restored when the process
// exits or is ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT. The console
// owns neither descriptor.
std::unique_ptr<ConsoleBackend> MakeTerminalConsole(int inputFd, int outputFd);

// A console that writes plain text lines on "outputFd": screen control is
// ignored and every key read meets the end of input.
std::unique_ptr<ConsoleBackend> MakePlainConsole(int outputFd);

// Puts "backend" in use in place of the system's console and returns the
// one that was in use before (null for the system's). Null restores the
// system's console. The caller keeps ownership.
ConsoleBackend* SetConsoleBackend(ConsoleBackend* backend);

// Opens the system's console unless a backend was set: a terminal console
// on standard error and /dev/tty when standard error is a terminal,
// /dev/tty opens and TERM is set and not "dumb", a plain console on
// standard error otherwise.
void OpenConsole();

// Opens the system's console as plain text lines on "outputFd", unless a
// backend was set or the console is open already.
void OpenPlainConsole(int outputFd);

// Closes the system's console, restoring the terminal's mode. Does nothing
// to a backend put in place with SetConsoleBackend.
void CloseConsole();

// Writes "line" as the program's last line on the console in use and
// closes the console: how a stop speaks while the console is the
// program's output (SetStopLineWriter, platform/io_stop.h).
void WriteLastConsoleLine(std::string_view line);

// The operations of the console in use (opened on first use).
bool ConsoleIsTerminal();
int ConsoleRows();
int ConsoleColumns();
void ClearScreen();
void GotoXY(int column, int row);
void TextColor15();
void LowVideo();
void HighVideo();
void WriteText(std::string_view text);
void EndLine();
int ReadKey();

}  // namespace duotext

#endif  // DUOTEXT_TERMINAL_CONSOLE_H_
