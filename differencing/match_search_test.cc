/*
 * Checks the search and the report it leads to by exact report text, on made-up files whose
 * differences can be followed by hand. One test moves the cursors itself, call by call, and looks
 * at the buffers between the steps; the others hand whole texts and their switches to
 * CompareTexts, or to CompareTextsInChild where the heap may run out, and compare the outcome.
 * Where a test runs with the indexed search both off and on, one set of expected values serves for
 * both, so the two ways of searching must give the same result.
 */
#include "differencing/match_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "differencing/comparison.h"
#include "differencing/line_buffer.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"
#include "platform/report_output.h"
#include "testing/compare_text.h"

namespace duotext {
namespace {

// The lines joined, each ended by CR LF: an input file.
std::string Lines(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, so no input made here ends in an unfinished line; an empty
  // list gives an empty text.
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

const std::vector<std::string> kGroceriesA = {
    "Apples", "Bread",  "Butter", "Cheese", "Eggs",
    "Flour",  "Grapes", "Milk",   "Oats",   "Rice"};
const std::vector<std::string> kGroceriesB = {
    "Apples", "Bread",  "Buttermilk", "Cheddar", "Eggs", "Flour",
    "Honey",  "Grapes", "Milk",       "Oats",    "Rye",  "Salt"};

// Opens the two texts as file a and file b, as the driver does.
void OpenPair(const std::string& a, const std::string& b, int criterion,
              bool indexed) {
  // What is set from here on (switches, writer, both files) outlives this call, so a caller resets
  // the engine again when it is done.
  ResetEngine();
  // ReportDifference asserts that a writer is installed, so one is needed before a test calls it.
  UseDesignedReport();
  runState.matchCriterion = static_cast<int16_t>(criterion);
  tuning.indexedSearch = indexed;
  BindInputFd(&fileA.input, MemoryFile(a), "a.txt");
  BindInputFd(&fileB.input, MemoryFile(b), "b.txt");
  OpenLineBuffer(&fileA);
  OpenLineBuffer(&fileB);
  // SideOf copies the letter into the block handed to the writer; the listed lines show it, as in
  // "   a    2  q".
  fileA.letter = 'a';
  fileB.letter = 'b';
}

TEST(DiffFilesTest, WalkOfOneChangedLine) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "every position");
    OpenPair(Lines({"p", "q", "r", "s", "t"}), Lines({"p", "x", "r", "s", "t"}),
             2, indexed);
    std::string report;
    CaptureReport(&report);
    // DiffFiles is not called here, so the test itself states that the pair at the cursors (p and
    // p) is equal before the walk starts from it.
    runState.linesEqual = true;
    AdvanceInStep();
    EXPECT_EQ(2, fileA.cursorLine);
    EXPECT_EQ(2, fileB.cursorLine);
    EXPECT_FALSE(runState.linesEqual);
    EXPECT_FALSE(runState.endReached);

    // File a is extended first and its line 3 tried against b's line 2.
    ExtendAndScan(&fileB, &fileA);
    EXPECT_EQ(3, fileA.cursorLine);
    EXPECT_EQ(2, fileB.cursorLine);
    EXPECT_FALSE(runState.linesEqual);

    // Then b's line 3 against a's lines 2 and 3: r, s equal in both.
    ExtendAndScan(&fileA, &fileB);
    EXPECT_TRUE(runState.linesEqual);
    EXPECT_EQ(3, fileA.cursorLine);
    EXPECT_EQ(3, fileB.cursorLine);
    EXPECT_EQ(4, fileA.tailLine);  // read ahead by the check, kept
    EXPECT_EQ(4, fileB.tailLine);
    EXPECT_EQ(2, fileA.headLine);

    // The report has to come before the walk goes on, because it reads the lines from head to
    // cursor, which are released afterwards.
    ReportDifference();
    AdvanceInStep();
    EXPECT_TRUE(runState.endReached);
    EXPECT_TRUE(runState.linesEqual);
    EXPECT_TRUE(AtEnd(&fileA));
    EXPECT_TRUE(AtEnd(&fileB));
    EXPECT_EQ(6, fileA.cursorLine);
    EXPECT_EQ(nullptr, fileA.head);
    // The text is flushed before the capture ends, and the capture ends before "report" goes out
    // of scope at the end of this pass.
    FlushReport();
    CaptureReport(nullptr);
    EXPECT_EQ(
        "           ********************************************\n"
        " mismatch:    filea, Line 2   not equal to   \n"
        " fileb, Line 2:\n"
        "\n"
        "   a    2  q\n"
        "\n"
        "   b    2  x\n"
        "\n",
        report);
  }
  ResetEngine();
}

// Each block of a report opens with this line, so an expected text with two blocks holds it twice.
constexpr const char* kStars =
    "           ********************************************\n";

TEST(DiffFilesTest, WholeComparisons) {
  static const struct {
    const char* name;
    std::vector<std::string> a;
    std::vector<std::string> b;
    int criterion;
    bool mark;
    std::string expected;
  } kCases[] = {
      {"equal files", {"p", "q", "r"}, {"p", "q", "r"}, 6, false, ""},
      {"extension order decides (criterion 1)",
       {"p", "x", "q"},
       {"p", "q", "x"},
       1,
       false,
       std::string(kStars) +
           " extra text:  on filea,  between lines 1 and 2 of fileb\n\n"
           "   a    2  x\n\n" +
           kStars +
           " extra text:  on fileb,  Before eof on filea\n\n"
           "   b    3  x\n *** eof ***\n\n"},
      {"short equal run stays inside (criterion 3)",
       {"p", "x", "q", "r", "y", "s", "t", "u"},
       {"p", "z", "q", "r", "w", "s", "t", "u"},
       3,
       false,
       std::string(kStars) +
           " mismatch:    filea, Lines 2 thru 5   not equal to   \n"
           " fileb, Lines 2 thru 5:\n\n"
           "   a    2  x\n   a    3  q\n   a    4  r\n   a    5  y\n\n"
           "   b    2  z\n   b    3  q\n   b    4  r\n   b    5  w\n\n"},
      {"short equal run splits (criterion 2)",
       {"p", "x", "q", "r", "y", "s", "t", "u"},
       {"p", "z", "q", "r", "w", "s", "t", "u"},
       2,
       false,
       std::string(kStars) +
           " mismatch:    filea, Line 2   not equal to   \n"
           " fileb, Line 2:\n\n   a    2  x\n\n   b    2  z\n\n" +
           kStars +
           " mismatch:    filea, Line 5   not equal to   \n"
           " fileb, Line 5:\n\n   a    5  y\n\n   b    5  w\n\n"},
      {"criterion 0 waits for the joint end",
       {"p", "x", "q", "r", "y", "s"},
       {"p", "z", "q", "r", "w", "s"},
       0,
       false,
       std::string(kStars) +
           " mismatch:    filea, Lines 2 thru 5   not equal to   \n"
           " fileb, Lines 2 thru 5:\n\n"
           "   a    2  x\n   a    3  q\n   a    4  r\n   a    5  y\n\n"
           "   b    2  z\n   b    3  q\n   b    4  r\n   b    5  w\n\n"},
      {"criterion -3 also",
       {"p", "x", "q", "y", "s"},
       {"p", "z", "q", "w", "s"},
       -3,
       false,
       std::string(kStars) +
           " mismatch:    filea, Lines 2 thru 4   not equal to   \n"
           " fileb, Lines 2 thru 4:\n\n"
           "   a    2  x\n   a    3  q\n   a    4  y\n\n"
           "   b    2  z\n   b    3  q\n   b    4  w\n\n"},
      {"file a ends first",
       {"p", "q"},
       {"p", "q", "r", "s"},
       6,
       false,
       std::string(kStars) + " extra text:  on fileb,  Before eof on filea\n\n"
                             "   b    3  r\n   b    4  s\n *** eof ***\n\n"},
      {"file b ends first",
       {"p", "q", "r", "s"},
       {"p", "q"},
       2,
       true,
       std::string(kStars) + " extra text:  on filea,  Before eof on fileb\n\n"
                             "   a    3  r\n   a    4  s\n *** eof ***\n\n"},
      {"changed last line",
       {"p", "q", "r"},
       {"p", "q", "s"},
       6,
       false,
       std::string(kStars) +
           " mismatch:    filea, Line 3 (before eof)   not equal to   \n"
           " fileb, Line 3 (before eof):\n\n"
           "   a    3  r\n *** eof ***\n\n   b    3  s\n *** eof ***\n\n"},
      {"changed last line, marked: no eof mark",
       {"p", "q", "r"},
       {"p", "q", "s"},
       6,
       true,
       std::string(kStars) +
           " mismatch:    filea, Line 3 (before eof)   not equal to   \n"
           " fileb, Line 3 (before eof):\n\n"
           "   a    3  r\n   b    3  s\n           ^\n\n"},
      {"equal run to the joint end is shorter than the criterion",
       {"p", "x", "q", "r"},
       {"p", "y", "q", "r"},
       6,
       false,
       std::string(kStars) +
           " mismatch:    filea, Line 2   not equal to   \n"
           " fileb, Line 2:\n\n   a    2  x\n\n   b    2  y\n\n"},
      {"every line differs",
       {"a1", "a2"},
       {"b1", "b2", "b3"},
       6,
       true,
       std::string(kStars) +
           " mismatch:    filea, Lines 1 thru 2 (before eof)   not equal "
           "to   \n"
           " fileb, Lines 1 thru 3 (before eof):\n\n"
           "   a    1  a1\n   a    2  a2\n *** eof ***\n\n"
           "   b    1  b1\n   b    2  b2\n   b    3  b3\n *** eof ***\n\n"},
      {"extra text at the start",
       {"n", "p", "q", "r"},
       {"p", "q", "r"},
       6,
       false,
       std::string(kStars) +
           " extra text:  on filea,  between lines 0 and 1 of fileb\n\n"
           "   a    1  n\n\n"},
      {"extra text at the end of b",
       {"p", "q"},
       {"p", "q", "r"},
       6,
       true,
       std::string(kStars) + " extra text:  on fileb,  Before eof on filea\n\n"
                             "   b    3  r\n *** eof ***\n\n"},
      {"caret lines: empty line, x1 and y1, an equal pair",
       {"p", "", "x1", "k", "z", "q", "r"},
       {"p", "abc", "y1", "k", "w", "q", "r"},
       2,
       true,
       std::string(kStars) +
           " mismatch:    filea, Lines 2 thru 5   not equal to   \n"
           " fileb, Lines 2 thru 5:\n\n"
           "   a    2  \n   b    2  abc\n           ^^^\n\n"
           "   a    3  x1\n   b    3  y1\n           ^ \n\n"
           "   a    4  k\n   b    4  k\n            \n\n"
           "   a    5  z\n   b    5  w\n           ^\n\n"},
      {"groceries, marked: caret lines, extra text and both ends", kGroceriesA,
       kGroceriesB, 2, true,
       std::string(kStars) +
           " mismatch:    filea, Lines 3 thru 4   not equal to   \n"
           " fileb, Lines 3 thru 4:\n\n"
           "   a    3  Butter\n   b    3  Buttermilk\n"
           "                 ^^^^\n\n"
           "   a    4  Cheese\n   b    4  Cheddar\n"
           "              ^^^^\n\n" +
           kStars +
           " extra text:  on fileb,  between lines 6 and 7 of filea\n\n"
           "   b    7  Honey\n\n" +
           kStars +
           " mismatch:    filea, Line 10 (before eof)   not equal to   \n"
           " fileb, Lines 11 thru 12 (before eof):\n\n"
           "   a   10  Rice\n *** eof ***\n\n"
           "   b   11  Rye\n   b   12  Salt\n *** eof ***\n\n"},
      {"marked blocks of different sizes are listed apart",
       {"p", "x", "q", "r"},
       {"p", "y", "z", "q", "r"},
       2,
       true,
       std::string(kStars) + " mismatch:    filea, Line 2   not equal to   \n"
                             " fileb, Lines 2 thru 3:\n\n"
                             "   a    2  x\n\n   b    2  y\n   b    3  z\n\n"},
  };
  for (const auto& c : kCases) {
    for (bool indexed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (indexed ? " (indexed)" : ""));
      CompareSwitches switches;
      switches.matchCriterion = static_cast<int16_t>(c.criterion);
      switches.markDifferences = c.mark;
      switches.indexedSearch = indexed;
      CompareOutcome outcome = CompareTexts(Lines(c.a), Lines(c.b), switches);
      EXPECT_EQ(c.expected, outcome.report);
      // The flag has to agree with the report: it stays set exactly in the rows that expect no
      // text.
      EXPECT_EQ(c.expected.empty(), outcome.noDifferences);
    }
  }
}

// Ten lines take no more records than two, since the walk releases the lines it leaves and their
// records are used again. Two lines already take four, so the next line of a file gets its record
// before the one being left gives its own back.
TEST(DiffFilesTest, EqualFilesTakeFourRecords) {
  static const struct {
    std::vector<std::string> lines;
    int64_t records;
  } kCases[] = {
      {{"p"}, 2},
      {{"p", "q"}, 4},
      {{"p", "q", "r", "s", "t", "u", "v", "w", "x", "y"}, 4},
  };
  for (const auto& c : kCases) {
    CompareOutcome outcome =
        CompareTexts(Lines(c.lines), Lines(c.lines), CompareSwitches());
    EXPECT_EQ("", outcome.report);
    EXPECT_TRUE(outcome.noDifferences);
    EXPECT_EQ(c.records, outcome.recordsTaken) << c.lines.size() << " lines";
  }
}

TEST(DiffFilesTest, LineNumbersPastFiveDigitsAndPast32767) {
  // 40000 equal lines, then one that differs: numbers beyond 16 bits are
  // listed in full, the five columns widening only where needed.
  std::string common;
  for (int i = 0; i < 40000; ++i) {
    common += "same\r\n";
  }
  for (int i = 0; i < 60000; ++i) {
    common += "more\r\n";
  }
  CompareOutcome outcome =
      CompareTexts(common + "x\r\n", common + "y\r\n", CompareSwitches());
  EXPECT_EQ(std::string(kStars) +
                " mismatch:    filea, Line 100001 (before eof)   not equal "
                "to   \n"
                " fileb, Line 100001 (before eof):\n\n"
                "   a100001  x\n *** eof ***\n\n"
                "   b100001  y\n *** eof ***\n\n",
            outcome.report);
}

TEST(DiffFilesTest, ChangedRegionOfMoreThan32767Lines) {
  // A changed region longer than a 16-bit count reaches: found and
  // reported whole, with its real line numbers.
  std::string a = "p\r\n";
  std::string b = "p\r\n";
  for (int i = 0; i < 33000; ++i) {
    a += "a" + std::to_string(i) + "\r\n";
  }
  b += "b\r\n";
  // The common q and r are exactly the two equal pairs that the criterion set below asks for.
  a += "q\r\nr\r\n";
  b += "q\r\nr\r\n";
  CompareSwitches switches;
  switches.matchCriterion = 2;
  CompareOutcome outcome = CompareTexts(a, b, switches);
  std::string heading = std::string(kStars) +
                        " mismatch:    filea, Lines 2 thru 33001   not "
                        "equal to   \n"
                        " fileb, Line 2:\n\n"
                        "   a    2  a0\n";
  // Only the start of the report, down to a0, and its end, from a32999 on, are compared; the
  // listed lines between them are not checked.
  EXPECT_EQ(heading, outcome.report.substr(0, heading.size()));
  std::string tail = "   a33001  a32999\n\n   b    2  b\n\n";
  // A report shorter than the tail would make the unsigned subtraction below wrap and substr
  // throw, so the test stops here instead.
  ASSERT_GE(outcome.report.size(), tail.size());
  EXPECT_EQ(tail, outcome.report.substr(outcome.report.size() - tail.size()));
}

TEST(DiffFilesTest, PairCounterWrapsBelowOne) {
  // A criterion of 0 demands 65535 further equal pairs after the first, a
  // criterion of -1 65534: a run of exactly that many lines re-synchronises
  // the files before their end.
  static const struct {
    int criterion;
    int run;
  } kCases[] = {{0, 65536}, {-1, 65535}};
  for (const auto& c : kCases) {
    std::string run;
    for (int i = 0; i < c.run; ++i) {
      run += "s\r\n";
    }
    // Two lines come before the run and one after it, so the last line is run + 3: 65539 for
    // criterion 0 and 65538 for -1.
    int64_t last = c.run + 3;
    CompareSwitches switches;
    switches.matchCriterion = static_cast<int16_t>(c.criterion);
    CompareOutcome outcome = CompareTexts(
        "p\r\nx\r\n" + run + "y\r\n", "p\r\nz\r\n" + run + "w\r\n", switches);
    EXPECT_EQ(std::string(kStars) +
                  " mismatch:    filea, Line 2   not equal to   \n"
                  " fileb, Line 2:\n\n   a    2  x\n\n   b    2  z\n\n" +
                  kStars + " mismatch:    filea, Line " + std::to_string(last) +
                  " (before eof)   not equal to   \n"
                  " fileb, Line " +
                  std::to_string(last) + " (before eof):\n\n   a" +
                  std::to_string(last) + "  y\n *** eof ***\n\n   b" +
                  std::to_string(last) + "  w\n *** eof ***\n\n",
              outcome.report)
        << "criterion " << c.criterion;
  }
}

TEST(DiffFilesTest, HeapRunsOutAtTheRightLine) {
  // Room for four records. The search keeps b's lines from line 2 on;
  // lines 3 and 4 reuse the two records released by the walk, and line 5
  // needs a fifth record.
  CompareSwitches switches;
  switches.heapCapacity = 600;
  for (bool indexed : {false, true}) {
    switches.indexedSearch = indexed;
    // The comparison runs in a child and its exit status is checked with the report: 0 when the
    // lines fit, 2 when the heap runs out.
    CompareOutcome fits = CompareTextsInChild(
        Lines({"p", "q"}), Lines({"p", "x", "y", "z"}), switches);
    EXPECT_EQ(0, fits.status);
    EXPECT_EQ(std::string(kStars) +
                  " mismatch:    filea, Line 2 (before eof)   not equal to  "
                  " \n"
                  " fileb, Lines 2 thru 4 (before eof):\n\n"
                  "   a    2  q\n *** eof ***\n\n"
                  "   b    2  x\n   b    3  y\n   b    4  z\n *** eof ***\n\n",
              fits.report);

    CompareOutcome stops = CompareTextsInChild(
        Lines({"p", "q"}), Lines({"p", "x", "y", "z", "w"}), switches);
    EXPECT_EQ(2, stops.status);
    EXPECT_EQ(" Run out of Heap storage. DUOTEXT aborted. \n", stops.report);
  }
}

TEST(DiffFilesTest, HeapRunsOutAfterEarlierBlocks) {
  // The blocks already written stay in the report before the message.
  CompareSwitches switches;
  // One equal pair is enough, so the single q closes the first block before the heap is short.
  switches.matchCriterion = 1;
  switches.heapCapacity = 146 * 4 + 100;
  CompareOutcome outcome =
      CompareTextsInChild(Lines({"p", "x", "q", "r", "s", "t"}),
                          Lines({"p", "y", "q", "1", "2", "3", "4"}), switches);
  EXPECT_EQ(2, outcome.status);
  EXPECT_EQ(std::string(kStars) +
                " mismatch:    filea, Line 2   not equal to   \n"
                " fileb, Line 2:\n\n   a    2  x\n\n   b    2  y\n\n"
                " Run out of Heap storage. DUOTEXT aborted. \n",
            outcome.report);
}

}  // namespace
}  // namespace duotext
