#include "platform/report_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io_stop.h"

namespace duotext {
namespace {

constexpr std::size_t kReportBufferBytes = 256 * 1024;

char reportBuffer[kReportBufferBytes];
std::size_t reportUsed = 0;
int reportFd = STDOUT_FILENO;
std::string* reportSink = nullptr;
bool reportFailed = false;

void WriteOut(const char* data, std::size_t size) {
  if (reportSink != nullptr) {
    reportSink->append(data, size);
    return;
  }
  int errorNumber = WriteAll(reportFd, std::string_view(data, size));
  if (errorNumber != 0) {
    reportFailed = true;
    reportUsed = 0;
    IoErrorStop(errorNumber, kStandardOutputName);
  }
}

}  // namespace

void ReportText(std::string_view text) {
  if (text.size() > kReportBufferBytes - reportUsed) {
    FlushReport();
    if (text.size() > kReportBufferBytes) {
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(reportBuffer + reportUsed, text.data(), text.size());
  reportUsed += text.size();
}

void ReportChar(char c) {
  if (reportUsed == kReportBufferBytes) {
    FlushReport();
  }
  reportBuffer[reportUsed++] = c;
}

void ReportNumberRight(int64_t value, int width) {
  char digits[24];
  int start = sizeof digits;
  // Work on the negative value: it holds every int64_t.
  int64_t rest = value < 0 ? value : -value;
  do {
    digits[--start] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) {
    digits[--start] = '-';
  }
  for (int used = static_cast<int>(sizeof digits) - start; used < width;
       ++used) {
    ReportChar(' ');
  }
  ReportText(std::string_view(digits + start, sizeof digits - start));
}

void ReportNumber(int64_t value) { ReportNumberRight(value, 0); }

void ReportLineEnd() { ReportChar('\n'); }

void ReportLine(std::string_view text) {
  ReportText(text);
  ReportLineEnd();
}

void FlushReport() {
  if (reportUsed == 0 || reportFailed) {
    return;
  }
  std::size_t size = reportUsed;
  reportUsed = 0;
  WriteOut(reportBuffer, size);
}

bool ReportFailed() { return reportFailed; }

void SetReportFd(int fd) { reportFd = fd; }

void CaptureReport(std::string* sink) { reportSink = sink; }

void ResetReport() {
  reportUsed = 0;
  reportFd = STDOUT_FILENO;
  reportSink = nullptr;
  reportFailed = false;
}

}  // namespace duotext
