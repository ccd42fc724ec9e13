#include "platform/io_stop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/report_output.h"

namespace duotext {
namespace {

int ioErrorStatus = 0;

// Writes all of "text" to "fd", giving up silently: this is the last
// thing the program says.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void IoErrorStop(int errorNumber, std::string_view file) {
  std::string message = " I/O error " + std::to_string(errorNumber) + ": " +
                        std::strerror(errorNumber) + ": " + std::string(file);
  if (!ReportFailed()) {
    // A failure of this flush comes back here with the report marked as
    // failed, and its own diagnostic goes to standard error.
    FlushReport();
    ReportText(message);
    ReportLineEnd();
    FlushReport();
  } else {
    WriteAll(STDERR_FILENO, message + "\n");
  }
  if (ioErrorStatus != 0) {
    std::exit(ioErrorStatus);
  }
  // A status is one byte; an error number that would read as success
  // still leaves with a failure.
  int status = errorNumber & 0xff;
  std::exit(status == 0 ? 1 : status);
}

void SetIoErrorStatus(int status) { ioErrorStatus = status; }

}  // namespace duotext
