#include "platform/text_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/report_output.h"

namespace duotext {
namespace {

int MemoryFile(const std::string& bytes) {
  int fd = memfd_create("text-input-test", MFD_CLOEXEC);
  EXPECT_EQ(static_cast<ssize_t>(bytes.size()),
            write(fd, bytes.data(), bytes.size()));
  return fd;
}

// Every line of "bytes", at most 140 characters each, read through a
// buffer of "bufferBytes".
std::vector<std::string> ReadAll(const std::string& bytes,
                                 std::size_t bufferBytes) {
  TextInput input;
  BindInputFd(&input, MemoryFile(bytes), "test.txt");
  SetInputBufferSize(&input, bufferBytes);
  OpenInput(&input);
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

TEST(TextInputTest, LineFormat) {
  const std::string x140(140, 'x');
  // Exactly 4096 bytes of LF-ended lines: the window that decides.
  const std::string unixBlock = std::string(4095, 'u') + "\n";
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } kCases[] = {
      {"empty", "", {}},
      {"Ctrl-Z first",
       "\x1a"
       "abc\r\n",
       {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"bare CR", "a\rb\r", {"a", "b"}},
      {"no end on the last line", "a\r\nx", {"a", "x"}},
      {"one letter", "x", {"x"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"CR CR LF", "x\r\r\n", {"x", ""}},
      {"LF inside a CR file", "a\nb\r\nc", {"a\nb", "c"}},
      {"LF after CR LF stays", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"LF file", "a\nb\n", {"a", "b"}},
      {"LF file, no end on the last line", "a\n\nb", {"a", "", "b"}},
      {"LF only", "\n", {""}},
      {"Ctrl-Z in a line",
       "ab\x1a"
       "cd\r\n",
       {"ab"}},
      {"Ctrl-Z after CR", "ab\r\x1a\n", {"ab"}},
      {"Ctrl-Z in an LF file", "a\nb\x1a\n", {"a", "b"}},
      {"a CR after the Ctrl-Z does not count", "a\nb\x1a\rc", {"a", "b"}},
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
      {"CR at byte 4096 decides for CR",
       "a\n" + std::string(4093, 'b') + "\rc\n",
       {"a\n" + std::string(138, 'b'), "c\n"}},
      {"CR at byte 4097 is past the window",
       "a\n" + std::string(4094, 'b') + "\rc\n",
       {"a", std::string(140, 'b')}},
      {"LF only after the window: a CR file",
       std::string(5000, 'q') + "\na",
       {std::string(140, 'q')}},
  };
  for (std::size_t bufferBytes :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
        std::size_t{141}, std::size_t{4096}, kDefaultInputBufferBytes}) {
    for (const auto& c : kCases) {
      EXPECT_EQ(c.lines, ReadAll(c.bytes, bufferBytes))
          << c.name << ", buffer of " << bufferBytes;
    }
  }
}

TEST(TextInputTest, ReadsFromThePipeInPieces) {
  // A pipe delivers the input in pieces; the line ends are decided by the
  // first 4096 bytes all the same.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  std::string bytes = std::string(3000, 'a') + "\n";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ssize_t unused = write(fds[1], bytes.data(), bytes.size());
    usleep(20000);
    unused = write(fds[1], "b\r\nc\n", 5);
    (void)unused;
    _exit(0);
  }
  close(fds[1]);
  TextInput input;
  BindInputFd(&input, fds[0], "(pipe)");
  OpenInput(&input);
  char text[140];
  std::vector<std::string> lines;
  while (!InputAtEnd(&input)) {
    lines.emplace_back(text, ReadInputLine(&input, text, 140));
  }
  CloseInput(&input);
  int status = 0;
  waitpid(child, &status, 0);
  // The CR of the second piece lies within the first 4096 bytes: CR ends.
  EXPECT_EQ((Lines{std::string(140, 'a'), "c\n"}), lines);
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
