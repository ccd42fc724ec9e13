#include "reports/designed_report.h"

#include <gtest/gtest.h>

#include "differencing/comparison.h"
#include "platform/report_output.h"
#include "testing/compare_text.h"

namespace duotext {
namespace {

// The same two texts are compared twice: the blanks after "ab" make a block when kept, and no
// report at all when stripped.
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

// A listed line with no colour and no control character to show is
// written in one pass; the same line with the controls looked for is
// written piece by piece: both the same, for both files' letters and
// another, numbers across every count of digits the fast form takes and
// past it, the widths of marked pairs, and at the buffer's end.
TEST(ReportTest, ListedLinesInOnePassAsPieceByPiece) {
  static const struct {
    char letter;
    int64_t number;
    int width;
    const char* text;
  } kCases[] = {
      {'a', 1, 5, "t"},
      {'b', 9, 5, ""},
      {'a', 99999, 5, "five digits"},
      {'b', 100000, 5, "six digits"},
      {'a', 9999999, 7, "seven digits, as wide"},
      {'b', 99999999, 8, "eight digits"},
      {'a', 100000000, 9, "nine digits"},
      {'c', 12, 5, "another letter"},
  };
  constexpr std::size_t kBufferBytes = 256 * 1024;
  for (const auto& c : kCases) {
    std::string text = c.text;
    LineNode node{};
    node.text = text.data();
    node.length = static_cast<uint32_t>(text.size());
    for (std::size_t gap : {std::size_t{0}, std::size_t{7}, std::size_t{20},
                            std::size_t{40}, kBufferBytes / 2}) {
      std::string reports[2];
      for (int shown = 0; shown < 2; ++shown) {
        ReportSettings settings;
        settings.showControls = shown != 0;
        ResetEngine();
        CaptureReport(&reports[shown]);
        ReportText(std::string(kBufferBytes - gap, 'f'));
        for (int64_t step = 0; step < 3; ++step) {
          WriteListedLine(settings, c.letter, c.number + step, &node, c.width);
        }
        FlushReport();
        CaptureReport(nullptr);
      }
      ASSERT_EQ(reports[1], reports[0]) << c.text << ", gap " << gap;
    }
  }
}

}  // namespace
}  // namespace duotext
