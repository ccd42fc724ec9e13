#include "platform/io_stop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/report_output.h"

namespace duotext {
namespace {

TEST(WriteAllTest, WholeTextOrTheErrorNumber) {
  // More than a pipe holds at once arrives whole, in several writes.
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  ASSERT_LE(0, fcntl(ends[1], F_SETPIPE_SZ, 4096));
  const std::string text(100000, 'w');
  std::string got;
  pid_t child = fork();
  ASSERT_LE(0, child);
  if (child == 0) {
    close(ends[0]);
    _exit(WriteAll(ends[1], text));
  }
  close(ends[1]);
  char buffer[8192];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
    got.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text, got);

  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_LE(0, full);
  EXPECT_EQ(ENOSPC, WriteAll(full, "x"));
  EXPECT_EQ(0, WriteAll(full, ""));
  close(full);
  EXPECT_EQ(EBADF, WriteAll(-1, "x"));
}

// A line writer that puts the line on standard error in brackets.
void BracketedLine(std::string_view line) {
  std::string text = "[" + std::string(line) + "]\n";
  WriteAll(STDERR_FILENO, text);
}

// A line writer that cannot write, and stops on its own failure.
void FailingLine(std::string_view) { IoErrorStop(EIO, "(console)"); }

TEST(IoStopTest, EveryStopWritesItsLineWhereStopsSpeak) {
  const struct {
    const char* what;
    void (*writeLine)(std::string_view);
    bool abort;  // AbortRun instead of IoErrorStop(ENOENT, "old.txt")
    int status;
    const char* err;  // standard error, where the report goes here
  } kCases[] = {
      {"I/O error on the report", nullptr, false, ENOENT,
       "^so far\n I/O error 2: No such file or directory: old.txt\n$"},
      {"abort on the report", nullptr, true, 2, "^so far\nHelp too long\n$"},
      // The report's text is not flushed: it stays for the report's end.
      {"I/O error on the console", BracketedLine, false, ENOENT,
       "^\\[ I/O error 2: No such file or directory: old.txt\\]\n$"},
      {"abort on the console", BracketedLine, true, 2,
       "^\\[Help too long\\]\n$"},
      // The writer is cleared before it is called, so its own failure
      // reaches the report.
      {"a failing console", FailingLine, true, EIO,
       "^so far\n I/O error 5: Input/output error: \\(console\\)\n$"},
  };
  for (const auto& c : kCases) {
    EXPECT_EXIT(
        {
          ResetReport();
          SetReportFd(STDERR_FILENO);
          ReportText("so far");
          ReportLineEnd();
          SetStopLineWriter(c.writeLine);
          if (c.abort) {
            AbortRun("Help too long");
          }
          IoErrorStop(ENOENT, "old.txt");
        },
        testing::ExitedWithCode(c.status), c.err)
        << c.what;
  }
}

}  // namespace
}  // namespace duotext
