#include "platform/io_stop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/report_output.h"
#include "support/shown_name.h"
#include "support/terminal_text.h"

namespace duotext {
namespace {

// The diagnostic is put together in place: it may be what ends a run that
// has no memory left, so it takes none.
class Message {
 public:
  void Add(std::string_view text) {
    std::size_t take = std::min(text.size(), sizeof text_ - used_);
    std::memcpy(text_ + used_, text.data(), take);
    used_ += take;
  }
  void AddNumber(int value) {
    char digits[16];
    int start = sizeof digits;
    unsigned rest = value < 0 ? 0u - static_cast<unsigned>(value)
                              : static_cast<unsigned>(value);
    do {
      digits[--start] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (value < 0) {
      digits[--start] = '-';
    }
    Add(std::string_view(digits + start, sizeof digits - start));
  }
  std::string_view Text() const { return std::string_view(text_, used_); }

 private:
  char text_[8192] = {};
  std::size_t used_ = 0;
};

// How a stop of this thread's run ends it, and its message.
struct StopState {
  Message message;
  int ioErrorStatus = 0;
  bool diagnosticCopy = false;
  bool diagnosticApart = false;
  void (*stopLineWriter)(std::string_view line) = nullptr;
};
constinit thread_local StopState stop;

// True when standard output and standard error are one open file (2>&1),
// where a copy of a line would stand twice.
bool OutputIsErrorStream() {
  struct stat output;
  struct stat error;
  return fstat(STDOUT_FILENO, &output) == 0 &&
         fstat(STDERR_FILENO, &error) == 0 && output.st_dev == error.st_dev &&
         output.st_ino == error.st_ino;
}

// Writes the message as the run's last line and ends it with "status". A
// copy goes to standard error when "copied" and standard output is no
// terminal: a report redirected to a file still shows why it stopped.
[[noreturn]] void StopWithMessage(int status, bool copied) {
  if (stop.stopLineWriter != nullptr) {
    auto writeLine = stop.stopLineWriter;
    stop.stopLineWriter = nullptr;
    writeLine(stop.message.Text());
  } else if (!ReportFailed() && stop.diagnosticApart) {
    FlushReport();
    stop.message.Add("\n");
    WriteAll(STDERR_FILENO, stop.message.Text());
  } else if (!ReportFailed()) {
    // A failure of this flush comes back to IoErrorStop with the report
    // marked as failed, and its own diagnostic goes to standard error.
    FlushReport();
    ReportText(stop.message.Text());
    ReportLineEnd();
    FlushReport();
    if (copied && isatty(STDOUT_FILENO) == 0 && !OutputIsErrorStream()) {
      stop.message.Add("\n");
      WriteAll(STDERR_FILENO, stop.message.Text());
    }
  } else {
    // This is the last thing the program says: a failure here has no one
    // left to tell.
    stop.message.Add("\n");
    WriteAll(STDERR_FILENO, stop.message.Text());
  }
  std::exit(status);
}

// Stops the run when operator new finds no memory, as any other refused
// allocation does, instead of letting std::bad_alloc end it by SIGABRT.
void StopWithoutMemory() { IoErrorStop(ENOMEM, kMemoryName); }

}  // namespace

void IoErrorStop(int errorNumber, std::string_view file) {
  stop.message = Message();
  stop.message.Add(" I/O error ");
  stop.message.AddNumber(errorNumber);
  stop.message.Add(": ");
  stop.message.Add(std::strerror(errorNumber));
  stop.message.Add(": ");
  // The name comes from outside: shown visibly, it cannot drive the
  // terminal or split the line. Only a name that needs it takes memory,
  // which the name of a failed allocation does not.
  if (HoldsControls(file, LocaleCharacterSet(), 0)) {
    stop.message.Add(ShownName(file));
  } else {
    stop.message.Add(file);
  }
  if (stop.ioErrorStatus != 0) {
    StopWithMessage(stop.ioErrorStatus, stop.diagnosticCopy);
  }
  // A status is one byte; an error number that would read as success
  // still leaves with a failure.
  int status = errorNumber & 0xff;
  StopWithMessage(status == 0 ? 1 : status, stop.diagnosticCopy);
}

void AbortRun(std::string_view text) {
  stop.message = Message();
  stop.message.Add(text);
  StopWithMessage(2, false);
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return n < 0 ? errno : EIO;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void SetStopLineWriter(void (*writeLine)(std::string_view line)) {
  stop.stopLineWriter = writeLine;
}

void StopWhenMemoryRunsOut() { std::set_new_handler(StopWithoutMemory); }

void SetIoErrorStatus(int status) { stop.ioErrorStatus = status; }

void SetDiagnosticCopy(bool copy) { stop.diagnosticCopy = copy; }

void SetDiagnosticApart(bool apart) { stop.diagnosticApart = apart; }

}  // namespace duotext
