#include "platform/text_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/report_output.h"
#include "tests/harness/memory_file.h"

namespace duotext {
namespace {

// Every byte "input" gives, window by window, each window cut at a Ctrl-Z
// as a reader of the whole window would cut it.
std::string ReadEveryByte(TextInput* input) {
  std::string bytes;
  while (!InputAtEnd(input)) {
    EXPECT_LE(static_cast<std::size_t>(input->limit - input->next),
              std::max(input->bufferBytes, kLineEndProbeBytes));
    CutAtCtrlZ(input, input->limit);
    bytes.append(input->next, input->limit);
    input->next = input->limit;
  }
  return bytes;
}

// The windows give each byte once, the probed ones first, whatever the
// buffer, and the input ends at its end or at its first Ctrl-Z.
TEST(TextInputTest, WindowsGiveEveryByteOnceUpToTheEndOrACtrlZ) {
  std::string text;
  for (int i = 0; text.size() < 3 * kLineEndProbeBytes; ++i) {
    text += std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  }
  const std::string probe = text.substr(0, kLineEndProbeBytes);
  const std::string z = "\x1a";
  const struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } kCases[] = {
      {"empty", "", ""},
      {"shorter than the probe", "abc\r\n", "abc\r\n"},
      {"the probe exactly", probe, probe},
      {"past the probe", text, text},
      {"a Ctrl-Z first", z + text, ""},
      {"a Ctrl-Z in the probe", "ab" + z + text, "ab"},
      {"a Ctrl-Z right after the probe", probe + z + "cd", probe},
      {"a Ctrl-Z past the probe", text + z + text, text},
      {"a Ctrl-Z last", text + z, text},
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
      // Opened again, the input is read from its beginning.
      OpenInput(&input);
      EXPECT_EQ(c.expected, ReadEveryByte(&input));
      CloseInput(&input);
    }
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
