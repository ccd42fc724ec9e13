/*
 * Checks the key codes a terminal console delivers and the text a plain console writes, with pipes
 * in place of a terminal. DecodeKeys feeds a console one whole input and gathers codes until the
 * end of input. An extended key shows in the expected lists as a 0 followed by its code.
 */
#include "terminal/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace duotext {
namespace {

// Feeds "bytes" to a terminal console through a pipe that is closed after
// them, and returns every key code read up to the end of input.
std::vector<int> DecodeKeys(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  // Nothing reads the pipe yet, so the bytes must fit its capacity; a longer string would block
  // here for good.
  EXPECT_EQ(static_cast<ssize_t>(bytes.size()),
            write(fds[1], bytes.data(), bytes.size()));
  close(fds[1]);
  int devNull[2];
  EXPECT_EQ(0, pipe(devNull));
  std::vector<int> keys;
  {
    // The inner block destroys the console before the descriptors it was given are closed.
    auto console = MakeTerminalConsole(fds[0], devNull[1]);
    for (int key = console->ReadKey(); key != kKeyEndOfInput;
         key = console->ReadKey()) {
      keys.push_back(key);
    }
  }
  close(fds[0]);
  close(devNull[0]);
  close(devNull[1]);
  return keys;
}

TEST(ConsoleKeyTest, DecodesKeysAndEscapeSequences) {
  static const struct {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } kCases[] = {
      {"plain characters", "nP\r", {'n', 'P', 13}},
      {"page down", "\x1b[6~", {0, 81}},
      {"page up", "\x1b[5~", {0, 73}},
      {"arrows, CSI form", "\x1b[A\x1b[B", {0, 72, 0, 80}},
      {"arrows, SS3 form", "\x1bOA\x1bOB", {0, 72, 0, 80}},
      {"home and end", "\x1b[H\x1b[4~\x1bOF", {0, 71, 0, 79, 0, 79}},
      {"function keys", "\x1bOP\x1b[15~\x1b[24~", {0, 59, 0, 63, 0, 134}},
      {"modifier ignored", "\x1b[1;5B", {0, 80}},
      {"lone Esc at the end", "\x1b", {27}},
      {"Esc then a letter", "\x1bn", {27, 'n'}},
      {"unknown sequence dropped whole", "\x1b[99~x", {'x'}},
      {"cut-short sequence is Esc", "\x1b[5", {27}},
      {"high byte", "\xe9", {0xe9}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.keys, DecodeKeys(c.bytes)) << c.name;
  }
}

TEST(ConsoleKeyTest, PlainConsoleHasNoKeysAndIgnoresScreenControl) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  {
    auto console = MakePlainConsole(fds[1]);
    EXPECT_FALSE(console->IsTerminal());
    console->ClearScreen();
    console->GotoXY(3, 25);
    console->HighVideo();
    console->WriteText("text");
    console->LowVideo();
    console->EndLine();
    EXPECT_EQ(kKeyEndOfInput, console->ReadKey());
  }
  // With the write end closed, the read below returns 0 instead of blocking when the console wrote
  // nothing, and the comparison then fails on an empty string.
  close(fds[1]);
  char buffer[64];
  ssize_t got = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  EXPECT_EQ("text\n", std::string(buffer, got > 0 ? got : 0));
}

}  // namespace
}  // namespace duotext
