#include "platform/text_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/report_output.h"
#include "tests/harness/memory_file.h"

namespace duotext {
namespace {

// Every byte of text "input" gives, window by window.
std::string ReadEveryByte(TextInput* input) {
  std::string bytes;
  while (!InputAtEnd(input)) {
    EXPECT_LE(static_cast<std::size_t>(input->limit - input->next),
              std::max(input->bufferBytes, kLineEndProbeBytes));
    bytes.append(input->next, input->limit);
    input->next = input->limit;
  }
  return bytes;
}

// Every byte "input" holds, Ctrl-Z bytes and all, window by window.
std::string ReadEveryRawByte(TextInput* input) {
  std::string bytes;
  while (RefillRawInput(input)) {
    bytes.append(input->next, input->limit);
    input->next = input->limit;
  }
  return bytes;
}

// The windows give each byte of text once, the probed ones first,
// whatever the buffer: a Ctrl-Z ends the text only where nothing but
// Ctrl-Z bytes follow it, however many and wherever the reads divide them.
TEST(TextInputTest, WindowsGiveEveryByteOfTextOnce) {
  std::string text;
  for (int i = 0; text.size() < 3 * kLineEndProbeBytes; ++i) {
    text += std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  }
  const std::string probe = text.substr(0, kLineEndProbeBytes);
  const std::string z = "\x1a";
  const std::string padding(5000, '\x1a');
  const struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } kCases[] = {
      {"empty", "", ""},
      {"shorter than the probe", "abc\r\n", "abc\r\n"},
      {"the probe exactly", probe, probe},
      {"past the probe", text, text},
      {"a Ctrl-Z first", z + text, z + text},
      {"a Ctrl-Z in the probe", "ab" + z + text, "ab" + z + text},
      {"a Ctrl-Z right after the probe", probe + z + "cd", probe + z + "cd"},
      {"a Ctrl-Z past the probe", text + z + text, text + z + text},
      {"a Ctrl-Z last", text + z, text},
      {"Ctrl-Z padding", text + padding, text},
      {"Ctrl-Z padding, then text", text + padding + "x", text + padding + "x"},
      {"Ctrl-Z padding alone", padding, ""},
      {"Ctrl-Z padding to the probe's end", probe.substr(0, 4000) + padding,
       probe.substr(0, 4000)},
      {"Ctrl-Z bytes across the probe's end, then text",
       probe.substr(0, 4000) + padding + "\n",
       probe.substr(0, 4000) + padding + "\n"},
  };
  for (std::size_t bufferBytes : {1, 7, 4096, 131072}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", buffer of " +
                   std::to_string(bufferBytes));
      TextInput input;
      BindInputFd(&input, MemoryFile(c.bytes), "test.txt");
      SetInputBufferSize(&input, bufferBytes);
      OpenInput(&input);
      EXPECT_EQ(c.expected, ReadEveryByte(&input));
      EXPECT_TRUE(InputAtEnd(&input));
      // Opened again, the input is read from its beginning, and as it
      // stands when its bytes are compared.
      OpenInput(&input);
      EXPECT_EQ(c.bytes, ReadEveryRawByte(&input));
      OpenInput(&input);
      EXPECT_EQ(c.expected, ReadEveryByte(&input));
      CloseInput(&input);
    }
  }
}

// Through a pipe, a Ctrl-Z is held until the writer has said whether
// anything follows it.
TEST(TextInputTest, CtrlZThroughAPipe) {
  const struct {
    std::string first;
    std::string second;
    std::string expected;
  } kCases[] = {
      {"abc\x1a", "", "abc"},
      {"abc\x1a", "\x1a\x1a", "abc"},
      {"abc\x1a", "d",
       "abc\x1a"
       "d"},
      {std::string(5000, 'a') + "\x1a",
       "\x1a"
       "b",
       std::string(5000, 'a') + "\x1a\x1a"
                                "b"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    pid_t child;
    int fd = PipeInPieces(c.first, c.second, &child);
    TextInput input;
    BindInputFd(&input, fd, "(pipe)");
    OpenInput(&input);
    EXPECT_EQ(c.expected, ReadEveryByte(&input));
    CloseInput(&input);
    int status = 0;
    waitpid(child, &status, 0);
  }
}

// The kernel copies into the read buffers and the scanners sweep them in
// whole cache lines only when they start on a 64-byte boundary.
TEST(TextInputTest, ReadBuffersStartOnCacheLines) {
  for (std::size_t bytes : {1, 17, 4096, 131072}) {
    SCOPED_TRACE(bytes);
    TextInput input;
    BindInputFd(&input, MemoryFile("some text\n"), "test.txt");
    SetInputBufferSize(&input, bytes);
    OpenInput(&input);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(input.buffer.get()) % 64);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(input.probe.get()) % 64);
    CloseInput(&input);
  }
}

TEST(TextInputTest, ReadErrorStopsWithItsErrorNumber) {
  EXPECT_EXIT(
      {
        SetReportFd(2);
        TextInput input;
        BindInputFd(&input, open("/dev/null", O_WRONLY), "old.txt");
        OpenInput(&input);
      },
      testing::ExitedWithCode(EBADF),
      "^ I/O error 9: Bad file descriptor: old.txt\n$");
}

}  // namespace
}  // namespace duotext
