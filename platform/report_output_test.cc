#include "platform/report_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/io_stop.h"

namespace duotext {
namespace {

TEST(ReportOutputTest, TextNumbersAndLineEnds) {
  std::string report;
  ResetReport();
  CaptureReport(&report);
  ReportText("n=");
  ReportNumber(0);
  ReportChar(' ');
  ReportNumber(-32768);
  ReportChar(' ');
  ReportNumber(INT64_MIN);
  ReportLineEnd();
  ReportNumberRight(7, 5);
  ReportNumberRight(-12, 5);
  ReportNumberRight(1234567, 5);
  ReportLineEnd();
  FlushReport();
  CaptureReport(nullptr);
  EXPECT_EQ(
      "n=0 -32768 -9223372036854775808\n"
      "    7  -121234567\n",
      report);
}

TEST(ReportOutputTest, LargeReportsArriveWhole) {
  std::string report;
  ResetReport();
  CaptureReport(&report);
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    ReportNumber(i);
    ReportLineEnd();
    expected += std::to_string(i) + '\n';
  }
  std::string big(1 << 20, 'z');
  ReportText(big);
  expected += big;
  FlushReport();
  CaptureReport(nullptr);
  EXPECT_EQ(expected, report);
}

TEST(ReportOutputTest, WriteFailureStopsWithItsErrorNumber) {
  EXPECT_EXIT(
      {
        ResetReport();
        SetReportFd(open("/dev/full", O_WRONLY));
        ReportText("a report line");
        ReportLineEnd();
        FlushReport();
      },
      testing::ExitedWithCode(ENOSPC),
      "^ I/O error 28: No space left on device: \\(standard output\\)\n$");
}

TEST(IoStopTest, DiagnosticFollowsTheReport) {
  EXPECT_EXIT(
      {
        ResetReport();
        SetReportFd(2);
        ReportText("so far");
        ReportLineEnd();
        IoErrorStop(EACCES, "old.txt");
      },
      testing::ExitedWithCode(EACCES),
      "^so far\n I/O error 13: Permission denied: old.txt\n$");
}

}  // namespace
}  // namespace duotext
