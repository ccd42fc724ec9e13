#include "platform/text_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/report_output.h"
#include "testing/memory_file.h"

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

// Every line of "bytes", at most 140 characters each, read through a
// buffer of "bufferBytes".
std::vector<std::string> ReadAll(const std::string& bytes,
                                 std::size_t bufferBytes) {
  TextInput input;
  BindInputFd(&input, MemoryFile(bytes), "test.txt");
  SetInputBufferSize(&input, bufferBytes);
  OpenLines(&input);
  std::vector<std::string> lines;
  char text[140];
  while (!InputAtEnd(&input)) {
    int length = ReadInputLine(&input, text, 140);
    lines.emplace_back(text, length);
  }
  CloseInput(&input);
  return lines;
}

using Lines = std::vector<std::string>;

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TextInputLinesTest, LinesAndTheirEnds) {
  const std::string x140(140, 'x');
  // Exactly 4096 bytes of LF-ended lines: the window that decides.
  const std::string unixBlock = std::string(4095, 'u') + "\n";
  // 1364 CR LF lines: 4092 bytes.
  const std::string crlfHead = Repeated("p\r\n", 1364);
  const std::string crOnlyHead = Repeated("p\r", 2048);
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case kCases[] = {
      {"empty", "", {}},
      {"Ctrl-Z alone", "\x1a", {}},
      {"Ctrl-Z padding alone", std::string(5000, '\x1a'), {}},
      {"Ctrl-Z first is text",
       "\x1a"
       "abc\r\n",
       {"\x1a"
        "abc"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"bare CR", "a\rb\r", {"a", "b"}},
      {"no end on the last line", "a\r\nx", {"a", "x"}},
      {"one letter", "x", {"x"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"CR CR LF", "x\r\r\n", {"x", ""}},
      // One bare LF in the first 4096 bytes makes LF ends, whatever the
      // other lines hold.
      {"bare LF at byte 0", "\na\r\nb\rc\n", {"", "a", "b\rc"}},
      {"bare LF among CR LF lines", "a\nb\r\nc", {"a", "b", "c"}},
      {"bare LF after a CR LF", "a\r\n\nb\r\n", {"a", "", "b"}},
      {"bare LF at byte 4095", crlfHead + "qrs\nt\r\n",
       Lines(1364, "p") + Lines{"qrs", "t"}},
      // Past the window, a CR LF or CR-only file ends a line at a bare LF
      // too: an appended Unix tail reads line by line.
      {"bare LF at byte 4096 is past the window", crlfHead + "qrst\nu\r\n",
       Lines(1364, "p") + Lines{"qrst", "u"}},
      {"CR LF lines, bare LFs after byte 4096",
       crlfHead + "p\r\n" + "x\ny\r\n" + "z\n\n",
       Lines(1365, "p") + Lines{"x", "y", "z", ""}},
      {"CR LF lines, then LF lines", crlfHead + "p\r\n" + "1\n2\n3\n",
       Lines(1365, "p") + Lines{"1", "2", "3"}},
      {"CR-only lines, an LF after byte 4096", crOnlyHead + "x\ny\rz\r\n",
       Lines(2048, "p") + Lines{"x", "y", "z"}},
      {"CR-only lines, LF CR after byte 4096", crOnlyHead + "x\n\ry",
       Lines(2048, "p") + Lines{"x", "", "y"}},
      {"CR-only lines with a bare LF", "a\rb\nc\r", {"a\rb", "c\r"}},
      {"LF file", "a\nb\n", {"a", "b"}},
      {"LF file, no end on the last line", "a\n\nb", {"a", "", "b"}},
      {"LF only", "\n", {""}},
      // A Ctrl-Z ends the text only where nothing but Ctrl-Z bytes follow
      // it.
      {"Ctrl-Z in a line",
       "ab\x1a"
       "cd\r\n",
       {"ab\x1a"
        "cd"}},
      {"Ctrl-Z at the end", "a\r\nb\x1a", {"a", "b"}},
      {"Ctrl-Z after the last line end", "ab\r\n\x1a", {"ab"}},
      {"Ctrl-Z padding", "a\r\nb\r\n" + std::string(300, '\x1a'), {"a", "b"}},
      {"Ctrl-Z padding past the window",
       crlfHead + "q\r\n" + std::string(5000, '\x1a'),
       Lines(1364, "p") + Lines{"q"}},
      {"Ctrl-Z padding, then a byte",
       "a\r\n" + std::string(5000, '\x1a') + "x",
       {"a", std::string(140, '\x1a')}},
      // Before an LF, a Ctrl-Z makes the LF a bare one.
      {"Ctrl-Z between CR and LF", "ab\r\x1a\n", {"ab\r\x1a"}},
      {"Ctrl-Z in an LF file", "a\nb\x1a\n", {"a", "b\x1a"}},
      {"text after a Ctrl-Z", "a\nb\x1a\rc", {"a", "b\x1a\rc"}},
      {"140 characters", x140 + "\r\nz\r\n", {x140, "z"}},
      {"141 characters", x140 + "y\r\nz\r\n", {x140, "z"}},
      {"200 characters", x140 + std::string(60, 'y') + "\r\nz", {x140, "z"}},
      {"long LF line", x140 + std::string(60, 'y') + "\nz\n", {x140, "z"}},
      {"a very long line is skipped",
       std::string(300000, 'v') + "\r\nz",
       {std::string(140, 'v'), "z"}},
      // Past the window, an LF file meets CRs: one before an LF belongs
      // to the line end and takes no room among the 140; others are text.
      {"CR before LF dropped",
       unixBlock + "x\r\n" + "y\rz\n" + std::string(139, 'c') + "\r\n" + x140 +
           "\r\n" + "w\r",
       {std::string(140, 'u'), "x", "y\rz", std::string(139, 'c'), x140,
        "w\r"}},
      {"empty line of a CR before LF",
       unixBlock + "\r\n",
       {std::string(140, 'u'), ""}},
      {"a line of one byte short of the window, then LF",
       std::string(4095, 'q') + "\na\rb\r\n",
       {std::string(140, 'q'), "a\rb"}},
      {"no line end anywhere", std::string(9000, 'q'), {std::string(140, 'q')}},
  };
  // A first line longer than the window: its own end decides, and the
  // bytes after it follow that rule.
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (std::size_t length : {std::size_t{5000}, std::size_t{200000}}) {
    const std::string first(length, 'f');
    const std::string cut(140, 'f');
    cases.push_back(
        {"long first line, LF", first + "\na\r\nb\rc\n", {cut, "a", "b\rc"}});
    cases.push_back(
        {"long first line, CR LF", first + "\r\na\nb\r\n", {cut, "a", "b"}});
    cases.push_back(
        {"long first line, CR", first + "\ra\nb\r", {cut, "a", "b"}});
    cases.push_back(
        {"long first line, CR in it, then LF", first + "\rx\n", {cut, "x"}});
  }
  for (std::size_t bufferBytes :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
        std::size_t{141}, std::size_t{4096}, kDefaultInputBufferBytes}) {
    for (const Case& c : cases) {
      EXPECT_EQ(c.lines, ReadAll(c.bytes, bufferBytes))
          << c.name << ", buffer of " << bufferBytes;
    }
  }
}

TEST(TextInputLinesTest, ReadsFromThePipeInPieces) {
  // A pipe delivers the input in pieces; the line ends are decided by the
  // first 4096 bytes all the same.
  pid_t child;
  int fd = PipeInPieces(std::string(3000, 'a') + "\r\n", "b\nc\r\n", &child);
  TextInput input;
  BindInputFd(&input, fd, "(pipe)");
  OpenLines(&input);
  char text[140];
  std::vector<std::string> lines;
  while (!InputAtEnd(&input)) {
    lines.emplace_back(text, ReadInputLine(&input, text, 140));
  }
  CloseInput(&input);
  int status = 0;
  waitpid(child, &status, 0);
  // The bare LF of the second piece lies within the first 4096 bytes: LF
  // ends, though the first piece alone holds CR LF only.
  EXPECT_EQ((Lines{std::string(140, 'a'), "b", "c"}), lines);
}

}  // namespace
}  // namespace duotext
