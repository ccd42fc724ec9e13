#include "reports/designed_report.h"

#include <gtest/gtest.h>

#include "differencing/comparison.h"
#include "platform/report_output.h"
#include "testing/compare_text.h"

namespace duotext {
namespace {

TEST(ReportTest, TrailingBlanksListedOnlyWhenKept) {
  CompareSwitches switches;
  switches.matchCriterion = 1;
  switches.stripTrailingBlanks = false;
  CompareOutcome kept =
      CompareTexts("p\r\nab  \r\nq\r\n", "p\r\nab\r\nq\r\n", switches);
  EXPECT_EQ(
      "           ********************************************\n"
      " mismatch:    filea, Line 2   not equal to   \n"
      " fileb, Line 2:\n\n"
      "   a    2  ab  \n\n"
      "   b    2  ab\n\n",
      kept.report);

  switches.stripTrailingBlanks = true;
  CompareOutcome stripped =
      CompareTexts("p\r\nab  \r\nq\r\n", "p\r\nab\r\nq\r\n", switches);
  EXPECT_EQ("", stripped.report);
  EXPECT_TRUE(stripped.noDifferences);
}

TEST(ReportTest, ListedLineNumbers) {
  static const struct {
    int64_t number;
    const char* expected;
  } kCases[] = {
      {1, "   a    1  t\n"},
      {12, "   a   12  t\n"},
      {99999, "   a99999  t\n"},
      {123456, "   a123456  t\n"},
      {4000000000LL, "   a4000000000  t\n"},
  };
  char text[] = "t";
  LineNode node{nullptr, text, 1, 1};
  for (const auto& c : kCases) {
    std::string report;
    ResetEngine();
    CaptureReport(&report);
    WriteListedLine(ReportSettings(), 'a', c.number, &node);
    FlushReport();
    CaptureReport(nullptr);
    EXPECT_EQ(c.expected, report);
  }
}

}  // namespace
}  // namespace duotext
