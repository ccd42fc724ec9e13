#include "platform/report_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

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
  // The width is a minimum: seven digits in five columns get no blanks and follow -12 directly.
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
  // These lines come to 588,890 bytes, so the 256 KiB buffer fills twice before the long text,
  // larger than the buffer, goes straight to the sink.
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

// A held header goes out with whatever follows it, a text too long for the
// buffer too, and is dropped when nothing does.
TEST(ReportOutputTest, HeldHeaderOnlyWithWhatFollows) {
  const std::string big(1 << 20, 'z');
  static const struct {
    const char* what;
    std::string after;  // appended after the header
    bool kept;
  } kCases[] = {
      {"nothing", "", false},
      {"a line", "@@ -1 +1 @@\n", true},
      {"a character", "x", true},
      {"more than the buffer holds", big, true},
  };
  for (const auto& c : kCases) {
    std::string report;
    ResetReport();
    CaptureReport(&report);
    ReportText("diff --git a/x b/x\n");
    HoldReportHeader();
    if (c.after.size() == 1) {
      ReportChar(c.after[0]);
    } else {
      ReportText(c.after);
    }
    FlushReport();
    // The mark ends with the flush: a later flush writes what comes.
    ReportText("next\n");
    FlushReport();
    CaptureReport(nullptr);
    EXPECT_EQ((c.kept ? "diff --git a/x b/x\n" + c.after : "") + "next\n",
              report)
        << c.what;
  }
  ResetReport();
}

// Numbers are written into the buffer in whole blocks where it has room
// and piece by piece where it has not: right-aligned numbers that reach
// the buffer's end at every offset arrive as written.
TEST(ReportOutputTest, NumbersAtTheBufferEnd) {
  static const struct {
    int64_t value;
    int width;
    const char* text;
  } kCases[] = {
      {7, 5, "    7"},
      {-12, 5, "  -12"},
      {640000, 5, "640000"},
      {0, 0, "0"},
      {99, 12, "          99"},
      {INT64_MIN, 5, "-9223372036854775808"},
      {INT64_MAX, 25, "      9223372036854775807"},
  };
  // Must equal the report's own buffer size, or "gap" is not the room left.
  constexpr std::size_t kBufferBytes = 256 * 1024;
  for (const auto& c : kCases) {
    // The block copy needs the blanks plus 32 bytes: for 99 in 12 columns 10 + 32 = 42, so gaps
    // below 42 go piece by piece.
    for (std::size_t gap = 0; gap < 48; ++gap) {
      std::string report;
      ResetReport();
      CaptureReport(&report);
      std::string filler(kBufferBytes - gap, 'f');
      ReportText(filler);
      ReportNumberRight(c.value, c.width);
      ReportChar('|');
      FlushReport();
      CaptureReport(nullptr);
      ASSERT_EQ(filler + c.text + "|", report) << c.text << ", gap " << gap;
    }
  }
}

// A number one more than the last is made from the last one's digits:
// runs of numbers across every carry, the sign and the largest value, and
// jumps between them, against the plain decimal form.
TEST(ReportOutputTest, NumbersInARowAsWrittenAlone) {
  static const struct {
    int64_t first;
    int count;
    int width;
  } kRuns[] = {
      {0, 12, 5},        {-3, 7, 5},          {95, 10, 5},
      {99990, 20, 5},    {999990, 15, 7},     {1, 1, 5},
      {-1, 3, 0},        {99, 3, 0},          {INT64_MAX - 3, 4, 5},
      {INT64_MIN, 3, 5}, {9999999999, 3, 12}, {7, 3, 2},
  };
  std::string report;
  // The last number's digits outlive this reset and pass from run to run.
  ResetReport();
  CaptureReport(&report);
  std::string expected;
  for (const auto& run : kRuns) {
    for (int i = 0; i < run.count; ++i) {
      int64_t value = run.first + i;
      ReportNumberRight(value, run.width);
      ReportChar('|');
      std::string digits = std::to_string(value);
      if (digits.size() < static_cast<std::size_t>(run.width)) {
        digits.insert(0, static_cast<std::size_t>(run.width) - digits.size(),
                      ' ');
      }
      expected += digits + "|";
    }
  }
  FlushReport();
  CaptureReport(nullptr);
  EXPECT_EQ(expected, report);
}

// The numbers "values", each right-aligned in "width" columns by "write"
// and followed by a bar, after "filler": as a flush delivers them.
std::string NumbersWritten(void (*write)(int64_t, int),
                           const std::vector<int64_t>& values, int width,
                           const std::string& filler = "") {
  std::string report;
  ResetReport();
  CaptureReport(&report);
  ReportText(filler);
  for (int64_t value : values) {
    write(value, width);
    ReportChar('|');
  }
  FlushReport();
  CaptureReport(nullptr);
  return report;
}

// The same numbers formed by the standard library.
std::string NumbersAsStandard(const std::vector<int64_t>& values, int width,
                              const std::string& filler = "") {
  std::string text = filler;
  for (int64_t value : values) {
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<std::size_t>(width)) {
      text.append(static_cast<std::size_t>(width) - digits.size(), ' ');
    }
    text += digits + '|';
  }
  return text;
}

// The fast form of a right-aligned number against the plain form, and
// both against the standard library's digits: numbers on both sides of
// every power of ten, the largest and smallest values, negative numbers,
// numbers in no order, fields narrower and wider than the number and
// than the fast form's word, every number below a million.
TEST(ReportOutputTest, FastNumbersAsPlainOnes) {
  std::vector<int64_t> edges = {INT64_MIN,     INT64_MIN + 1, -100000000,
                                -99999999,     -10,           -1,
                                INT64_MAX - 1, INT64_MAX};
  for (int64_t power = 1;; power *= 10) {
    for (int64_t near = -2; near <= 2; ++near) {
      edges.push_back(power + near);
    }
    if (power > INT64_MAX / 10) {
      break;
    }
  }
  std::vector<int64_t> below(1'000'000);
  for (std::size_t i = 0; i < below.size(); ++i) {
    below[i] = static_cast<int64_t>(i);
  }
  std::mt19937_64 random(26);
  std::vector<int64_t> scattered;
  for (int i = 0; i < 100000; ++i) {
    // Spread over every count of digits up to eleven.
    scattered.push_back(
        static_cast<int64_t>(random() % 100'000'000'000 >> (random() % 37)));
  }
  static const struct {
    const char* what;
    const std::vector<int64_t>* values;
    std::vector<int> widths;
  } kCases[] = {
      {"edges", &edges, {0, 1, 2, 5, 6, 7, 8, 9, 12, 20, 25}},
      {"below a million", &below, {5}},
      {"scattered", &scattered, {0, 5, 8, 9}},
  };
  for (const auto& c : kCases) {
    for (int width : c.widths) {
      const std::string plain =
          NumbersWritten(ReportNumberRightPlain, *c.values, width);
      ASSERT_EQ(NumbersAsStandard(*c.values, width), plain)
          << c.what << ", width " << width;
      ASSERT_EQ(plain, NumbersWritten(ReportNumberRight, *c.values, width))
          << c.what << ", width " << width;
    }
  }
}

// Where the buffer has no room for the fast form's word the plain form
// writes the number: both forms reach the buffer's end at every offset.
TEST(ReportOutputTest, FastNumbersAsPlainOnesAtTheBufferEnd) {
  const std::vector<int64_t> values = {7, 99999999, 100000000, 12345, 0};
  constexpr std::size_t kBufferBytes = 256 * 1024;
  for (int width : {0, 5, 8}) {
    for (std::size_t gap = 0; gap < 40; ++gap) {
      const std::string filler(kBufferBytes - gap, 'f');
      const std::string plain =
          NumbersWritten(ReportNumberRightPlain, values, width, filler);
      ASSERT_EQ(NumbersAsStandard(values, width, filler), plain)
          << "width " << width << ", gap " << gap;
      ASSERT_EQ(plain, NumbersWritten(ReportNumberRight, values, width, filler))
          << "width " << width << ", gap " << gap;
    }
  }
  ResetReport();
}

// A numbered line in one pass against the same line piece by piece: the
// pieces in every size, numbers the fast form takes and those it leaves,
// and the buffer's end at every offset, where the one pass gives way.
TEST(ReportOutputTest, NumberedLinesAsPieceByPiece) {
  static const struct {
    const char* before;
    int64_t value;
    int width;
    const char* between;
    const char* text;
  } kCases[] = {
      {"   a", 1, 5, "  ", "text"},
      {"   b", 99999999, 5, "  ", ""},
      {"", 100000000, 5, "", "beyond the word"},
      {"   a", 7, 9, "  ", "a field wider than the word"},
      {"   a", 123456, 3, "|", "a field narrower than the number"},
      {"   b", -5, 5, "  ", "negative"},
      {"   a", INT64_MAX, 5, "  ", "the largest"},
      {"a longer prefix", 0, 0, "", "zero"},
  };
  constexpr std::size_t kBufferBytes = 256 * 1024;
  for (const auto& c : kCases) {
    for (std::size_t gap = 0; gap < 64; ++gap) {
      std::string reports[2];
      for (int plain = 0; plain < 2; ++plain) {
        ResetReport();
        CaptureReport(&reports[plain]);
        ReportText(std::string(kBufferBytes - gap, 'f'));
        // Three in a row, so that the number after the last is made too.
        for (int64_t step = 0; step < 3; ++step) {
          const int64_t value =
              c.value > INT64_MAX - step ? c.value : c.value + step;
          (plain != 0 ? ReportNumberedLinePlain : ReportNumberedLine)(
              c.before, value, c.width, c.between, c.text);
        }
        FlushReport();
        CaptureReport(nullptr);
      }
      ASSERT_EQ(reports[1], reports[0]) << c.text << ", gap " << gap;
    }
  }
  ResetReport();
}

TEST(ReportOutputTest, WriteFailureStopsWithItsErrorNumber) {
  // Appending only fills the buffer; the write that fails with ENOSPC comes with the flush.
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

// Descriptor 2 puts report and diagnostic in one stream, so the pattern checks their order. The
// test never flushes: the stop has to.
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
