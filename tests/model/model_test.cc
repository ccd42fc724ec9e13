/*
 * Checks the model's reports, exit statuses, line division and header text against expected values
 * written out in full. Report cases go as two byte strings through ExpectReports, which calls
 * RunModel and requires status 0; the heap cases have a loop of their own because some end with
 * status 2. Crlf builds inputs and Report builds expected text, so the two sides use different
 * line ends. The line format and header tests call the smaller helpers directly, without a
 * comparison.
 */
#include "tests/model/model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace duotext {
namespace {

// Spelled out, so that a changed count of blanks or stars in ReportDifference fails the tests. It
// must stay above kGroceriesTail, which copies it while the file's constants are initialized in
// order of definition.
const std::string kSeparator =
    "           ********************************************";

// Joins "lines", each followed by CR LF: an input file.
std::string Crlf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// Joins report lines, each followed by the report's LF.
std::string Report(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// Sets the criterion alone. The expected reports count on the other options being off by default:
// no caret lines, trailing blanks stripped, no heap line.
ModelOptions Criterion(int criterion) {
  ModelOptions o;
  o.criterion = criterion;
  return o;
}

const std::string kGroceriesA =
    Crlf({"Apples", "Bread", "Butter", "Cheese", "Eggs", "Flour", "Grapes",
          "Milk", "Oats", "Rice"});
const std::string kGroceriesB =
    Crlf({"Apples", "Bread", "Buttermilk", "Cheddar", "Eggs", "Flour", "Honey",
          "Grapes", "Milk", "Oats", "Rye", "Salt"});

// The two blocks that follow the first one in the groceries report.
const std::string kGroceriesTail = Report({
    kSeparator,
    " extra text:  on fileb,  between lines 6 and 7 of filea",
    "",
    "   b    7  Honey",
    "",
    kSeparator,
    " mismatch:    filea, Line 10 (before eof)   not equal to   ",
    " fileb, Lines 11 thru 12 (before eof):",
    "",
    "   a   10  Rice",
    " *** eof ***",
    "",
    "   b   11  Rye",
    "   b   12  Salt",
    " *** eof ***",
    "",
});

struct ReportCase {
  const char* name;
  std::string a;
  std::string b;
  ModelOptions options;
  std::string expected;
};

// Suits runs that finish normally; an aborted one has status 2 and would fail here. The case name
// is added to failure messages because all cases share these two checks.
void ExpectReports(const std::vector<ReportCase>& cases) {
  for (const ReportCase& c : cases) {
    ModelResult r = RunModel(c.a, c.b, c.options);
    EXPECT_EQ(c.expected, r.report) << c.name;
    EXPECT_EQ(0, r.exitStatus) << c.name;
  }
}

TEST(ModelReportTest, Groceries) {
  // Marking alters just the first block, where both files have two lines; Honey stands on one side
  // only and the last block has one line against two, so both cases share kGroceriesTail. "Butter"
  // against "Buttermilk" gives 11 + 6 blanks and then 4 carets for the characters beyond the
  // shorter line.
  ModelOptions marked = Criterion(2);
  marked.mark = true;
  ExpectReports({
      {"mark on", kGroceriesA, kGroceriesB, marked,
       Report({
           kSeparator,
           " mismatch:    filea, Lines 3 thru 4   not equal to   ",
           " fileb, Lines 3 thru 4:",
           "",
           "   a    3  Butter",
           "   b    3  Buttermilk",
           "                 ^^^^",
           "",
           "   a    4  Cheese",
           "   b    4  Cheddar",
           "              ^^^^",
           "",
       }) + kGroceriesTail},
      {"mark off", kGroceriesA, kGroceriesB, Criterion(2),
       Report({
           kSeparator,
           " mismatch:    filea, Lines 3 thru 4   not equal to   ",
           " fileb, Lines 3 thru 4:",
           "",
           "   a    3  Butter",
           "   a    4  Cheese",
           "",
           "   b    3  Buttermilk",
           "   b    4  Cheddar",
           "",
       }) + kGroceriesTail},
  });
}

TEST(ModelReportTest, SearchEdgeCases) {
  // Heading for cases whose first difference closes after one line in each file; the listed lines
  // follow it.
  const std::string mismatch22 = Report({
      kSeparator,
      " mismatch:    filea, Line 2   not equal to   ",
      " fileb, Line 2:",
      "",
  });
  const std::string mismatch2to5 = Report({
      kSeparator,
      " mismatch:    filea, Lines 2 thru 5   not equal to   ",
      " fileb, Lines 2 thru 5:",
      "",
  });
  // Criterion 3 rejects the run q, r because y and w follow it, and accepts s, t, u. Criterion 2
  // accepts q, r and so reports two blocks. Criterion 0 wraps to 65535 further pairs and -3 to
  // 65532, so only a run that reaches both ends will do: s, then the joint end. For the same
  // reason q, r before the end satisfies criterion 6 in the case of the short run.
  ExpectReports({
      {"one changed line", Crlf({"p", "q", "r", "s", "t"}),
       Crlf({"p", "x", "r", "s", "t"}), Criterion(2),
       mismatch22 + Report({"   a    2  q", "", "   b    2  x", ""})},
      {"equal files", Crlf({"p", "q"}), Crlf({"p", "q"}), Criterion(6),
       Report({" No Differences."})},
      {"file b runs on", Crlf({"p", "q"}), Crlf({"p", "q", "r", "s"}),
       Criterion(6),
       Report({kSeparator, " extra text:  on fileb,  Before eof on filea", "",
               "   b    3  r", "   b    4  s", " *** eof ***", ""})},
      {"file a runs on", Crlf({"p", "q", "r", "s"}), Crlf({"p", "q"}),
       Criterion(1),
       Report({kSeparator, " extra text:  on filea,  Before eof on fileb", "",
               "   a    3  r", "   a    4  s", " *** eof ***", ""})},
      {"last lines differ", Crlf({"p", "q", "r"}), Crlf({"p", "q", "s"}),
       Criterion(6),
       Report({kSeparator,
               " mismatch:    filea, Line 3 (before eof)   not equal to   ",
               " fileb, Line 3 (before eof):", "", "   a    3  r",
               " *** eof ***", "", "   b    3  s", " *** eof ***", ""})},
      {"short run at the joint end", Crlf({"p", "x", "q", "r"}),
       Crlf({"p", "y", "q", "r"}), Criterion(6),
       mismatch22 + Report({"   a    2  x", "", "   b    2  y", ""})},
      {"file a extended first", Crlf({"p", "x", "q"}), Crlf({"p", "q", "x"}),
       Criterion(1),
       Report({kSeparator,
               " extra text:  on filea,  between lines 1 and 2 of fileb", "",
               "   a    2  x", "", kSeparator,
               " extra text:  on fileb,  Before eof on filea", "",
               "   b    3  x", " *** eof ***", ""})},
      {"criterion 3 keeps one region",
       Crlf({"p", "x", "q", "r", "y", "s", "t", "u"}),
       Crlf({"p", "z", "q", "r", "w", "s", "t", "u"}), Criterion(3),
       mismatch2to5 +
           Report({"   a    2  x", "   a    3  q", "   a    4  r",
                   "   a    5  y", "", "   b    2  z", "   b    3  q",
                   "   b    4  r", "   b    5  w", ""})},
      {"criterion 2 splits it", Crlf({"p", "x", "q", "r", "y", "s", "t", "u"}),
       Crlf({"p", "z", "q", "r", "w", "s", "t", "u"}), Criterion(2),
       mismatch22 + Report({"   a    2  x", "", "   b    2  z", "", kSeparator,
                            " mismatch:    filea, Line 5   not equal to   ",
                            " fileb, Line 5:", "", "   a    5  y", "",
                            "   b    5  w", ""})},
      {"criterion 0 waits for the end", Crlf({"p", "x", "q", "r", "y", "s"}),
       Crlf({"p", "z", "q", "r", "w", "s"}), Criterion(0),
       mismatch2to5 +
           Report({"   a    2  x", "   a    3  q", "   a    4  r",
                   "   a    5  y", "", "   b    2  z", "   b    3  q",
                   "   b    4  r", "   b    5  w", ""})},
      {"negative criterion waits for the end",
       Crlf({"p", "x", "q", "r", "y", "s"}),
       Crlf({"p", "z", "q", "r", "w", "s"}), Criterion(-3),
       mismatch2to5 +
           Report({"   a    2  x", "   a    3  q", "   a    4  r",
                   "   a    5  y", "", "   b    2  z", "   b    3  q",
                   "   b    4  r", "   b    5  w", ""})},
      {"inserted at the beginning", Crlf({"n", "p", "q"}), Crlf({"p", "q"}),
       Criterion(2),
       Report({kSeparator,
               " extra text:  on filea,  between lines 0 and 1 of fileb", "",
               "   a    1  n", ""})},
      {"every line differs", Crlf({"a", "b"}), Crlf({"c", "d", "e"}),
       Criterion(6),
       Report(
           {kSeparator,
            " mismatch:    filea, Lines 1 thru 2 (before eof)   not equal to  "
            " ",
            " fileb, Lines 1 thru 3 (before eof):", "", "   a    1  a",
            "   a    2  b", " *** eof ***", "", "   b    1  c", "   b    2  d",
            "   b    3  e", " *** eof ***", ""})},
      {"empty line listed as its prefix", Crlf({"p", "", "q"}),
       Crlf({"p", "x", "q"}), Criterion(1),
       mismatch22 + Report({"   a    2  ", "", "   b    2  x", ""})},
  });
}

// Pairs are listed under each other only when both blocks have the same number of lines. One line
// against two falls back to separate lists, and extra text has no partner to be compared with.
TEST(ModelReportTest, MarkedPairs) {
  ModelOptions o = Criterion(2);
  o.mark = true;
  // Equal characters give blanks, so x1 against y1 ends in a blank after the caret, and the pair
  // "same" gets 11 + 4 blanks and no caret. That pair stays inside the block because one equal
  // line is less than criterion 2. A marked block that reaches the end of the files has no eof
  // line after it; the heading alone tells of the end.
  ExpectReports({
      {"one pair at the joint end", Crlf({"p", "x1"}), Crlf({"p", "y1"}), o,
       Report({kSeparator,
               " mismatch:    filea, Line 2 (before eof)   not equal to   ",
               " fileb, Line 2 (before eof):", "", "   a    2  x1",
               "   b    2  y1", "           ^ ", ""})},
      {"a pair with an empty line", Crlf({"p", "", "q", "r"}),
       Crlf({"p", "abc", "q", "r"}), o,
       Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
               " fileb, Line 2:", "", "   a    2  ", "   b    2  abc",
               "           ^^^", ""})},
      {"an equal pair inside the block",
       Crlf({"p", "x", "same", "y", "q", "r"}),
       Crlf({"p", "z", "same", "w", "q", "r"}), o,
       Report({kSeparator,
               " mismatch:    filea, Lines 2 thru 4   not equal to   ",
               " fileb, Lines 2 thru 4:", "", "   a    2  x", "   b    2  z",
               "           ^", "", "   a    3  same", "   b    3  same",
               "               ", "", "   a    4  y", "   b    4  w",
               "           ^", ""})},
      {"blocks of different sizes", Crlf({"p", "x", "q", "r"}),
       Crlf({"p", "y", "z", "q", "r"}), o,
       Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
               " fileb, Lines 2 thru 3:", "", "   a    2  x", "",
               "   b    2  y", "   b    3  z", ""})},
      {"extra text never marked", Crlf({"p", "q", "r"}),
       Crlf({"p", "n", "q", "r"}), o,
       Report({kSeparator,
               " extra text:  on fileb,  between lines 1 and 2 of filea", "",
               "   b    2  n", ""})},
      {"case differs", Crlf({"p", "Abc", "q", "r"}),
       Crlf({"p", "abC", "q", "r"}), o,
       Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
               " fileb, Line 2:", "", "   a    2  Abc", "   b    2  abC",
               "           ^ ^", ""})},
  });
}

// Stripping takes blanks and no other character, so a tab at the end still makes a difference. A
// line of blanks becomes an empty line and equals one.
TEST(ModelReportTest, TrailingBlanks) {
  // With this option "ab " and "ab" differ, and the listed line shows its blank.
  ModelOptions kept = Criterion(1);
  kept.trailing = true;
  ExpectReports({
      {"stripped by default", Crlf({"ab  ", "   "}), Crlf({"ab", ""}),
       Criterion(1), Report({" No Differences."})},
      {"a trailing tab stays", Crlf({"p", "ab\t", "q"}), Crlf({"p", "ab", "q"}),
       Criterion(1),
       Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
               " fileb, Line 2:", "", "   a    2  ab\t", "", "   b    2  ab",
               ""})},
      {"kept and listed", Crlf({"p", "ab ", "q"}), Crlf({"p", "ab", "q"}), kept,
       Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
               " fileb, Line 2:", "", "   a    2  ab ", "", "   b    2  ab",
               ""})},
  });
}

TEST(ModelReportTest, EmptyFiles) {
  // The heap line is switched on to show that it does not appear: Execute returns before it when
  // an input has no lines.
  ModelOptions xray;
  xray.xray = true;
  // The 200 characters in file b would bring the long line warning if they were read. A Ctrl-Z as
  // the first byte leaves no lines, so the text behind it does not count.
  ExpectReports({
      {"both empty", "", "", xray,
       Report({" Filea is Empty", " Fileb is Empty"})},
      {"file a empty, b never read", "", Crlf({std::string(200, 'x')}), xray,
       Report({" Filea is Empty"})},
      {"file b starts with Ctrl-Z", Crlf({"p"}),
       "\x1a"
       "p\r\n",
       xray, Report({" Fileb is Empty"})},
  });
}

TEST(ModelReportTest, LongLines) {
  // Stands after the difference blocks or the "No Differences." line and begins with an empty line
  // of its own.
  const std::string warning =
      Report({"", " WARNING:  Some lines were longer than 140 characters.",
              "           They were not compared past that point."});
  // An LF-only first block makes a Unix file, whose CR before an LF is
  // dropped; a later CR LF line shows that the CR is not counted.
  std::string unixHead;
  // The loop stops at 4200 bytes, past the 4096 that HasLfLineEnds looks at first, so the CR LF
  // appended below has no part in the choice of line ends.
  while (unixHead.size() < 4200) {
    unixHead += "p\n";
  }
  // 140 bytes stand before the LF, but the CR is dropped before the length is taken, which leaves
  // 139.
  std::string unix139 = unixHead + std::string(139, 'x') + "\r\n";
  // Here 140 characters remain after the CR is dropped, which is enough for the warning.
  std::string unix140 = unixHead + std::string(140, 'x') + "\r\n";
  // In "blanks stripped after the cut" the line has 130 + 20 + 1 characters. The cut leaves 130
  // and ten blanks, and stripping then leaves 130, equal to file b. In the other order the y would
  // protect the blanks and the lines would differ. The warning depends on reading a long line, not
  // on a difference in it, so it also follows when the long lines agree.
  ExpectReports({
      {"exactly 140", Crlf({std::string(140, 'x')}),
       Crlf({std::string(140, 'x')}), Criterion(6),
       Report({" No Differences."}) + warning},
      {"139 is not long", Crlf({std::string(139, 'x')}),
       Crlf({std::string(139, 'x')}), Criterion(6),
       Report({" No Differences."})},
      {"compared over 140 only", Crlf({"p", std::string(140, 'x') + "abc"}),
       Crlf({"p", std::string(140, 'x') + "def"}), Criterion(6),
       Report({" No Differences."}) + warning},
      {"long line inside an equal stretch",
       Crlf({std::string(150, 'x'), "p", "q"}),
       Crlf({std::string(150, 'x'), "p", "r"}), Criterion(6),
       Report({kSeparator,
               " mismatch:    filea, Line 3 (before eof)   not equal to   ",
               " fileb, Line 3 (before eof):", "", "   a    3  q",
               " *** eof ***", "", "   b    3  r", " *** eof ***", ""}) +
           warning},
      {"blanks stripped after the cut",
       Crlf({"p", std::string(130, 'x') + std::string(20, ' ') + "y"}),
       Crlf({"p", std::string(130, 'x')}), Criterion(6),
       Report({" No Differences."}) + warning},
      {"dropped CR is not counted", unix139, unix139, Criterion(6),
       Report({" No Differences."})},
      {"140 before a dropped CR", unix140, unix140, Criterion(6),
       Report({" No Differences."}) + warning},
  });
}

// "line" + "end" as often as it takes to reach "size" bytes, and the lines
// read from it, followed by "more".
struct Head {
  std::string bytes;
  std::vector<std::string> lines;
};
// Here "more" extends the expected lines but not the bytes; the caller has to append matching
// input itself. Whole lines are added, so the size is met exactly only when it is a multiple of
// the line's length: 2048 lines of 2 bytes for 4096, 1365 lines of 3 bytes for 4095.
Head LinesUpTo(size_t size, const std::string& end,
               std::vector<std::string> more) {
  Head head;
  while (head.bytes.size() < size) {
    head.bytes += "p" + end;
    head.lines.push_back("p");
  }
  head.lines.insert(head.lines.end(), more.begin(), more.end());
  return head;
}

TEST(ModelLineFormatTest, DivisionIntoLines) {
  // The head fills the first 4096 bytes with LF lines, so the CRs after it are data, except for
  // one right before an LF: "z\r\r\n" keeps its first CR.
  const Head lfHead = LinesUpTo(4096, "\n", {"x\ry", "z\r"});
  // CR LF lines up to byte 4095, so that an LF right after them lies
  // past the first 4096 bytes.
  const Head crlfHead = LinesUpTo(4095, "\r\n", {"x\ny"});
  // Longer than 4096 bytes, so the first window holds no line end and the search for one goes on
  // behind it. Whichever comes first there, LF or CR, decides for the whole input.
  const std::string longLine(5000, 'f');
  // The long line comes back cut to the compared width.
  const std::string cut(140, 'f');
  // In "x\r\r\n" the only LF follows a CR, so lines end at CR: the first CR ends "x" and the
  // second, with its LF, ends an empty line. In "p\rq\nr\r" the bare LF makes both CRs part of the
  // text. The literal "ab\x1a" is closed before "cd" because a hex escape takes in all hex digits
  // that follow, and c and d are such digits.
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } kCases[] = {
      {"x", {"x"}},
      {"x\r\r\n", {"x", ""}},
      {"p\rq\r", {"p", "q"}},
      {"p\nq\n", {"p", "q"}},
      {"p\nq", {"p", "q"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      // One bare LF makes LF ends for the CR LF lines and CRs around it.
      {"a\nb\r\n", {"a", "b"}},
      {"p\r\n\nq", {"p", "", "q"}},
      {"p\rq\nr\r", {"p\rq", "r\r"}},
      {"ab\x1a"
       "cd\r\n",
       {"ab"}},
      {"p\r\x1a\n", {"p"}},
      // The window for the line-end test stops at the Ctrl-Z.
      {"a\rb\x1a\n", {"a", "b"}},
      // Past the first 4096 bytes neither a CR nor a bare LF decides.
      {lfHead.bytes + "x\ry\r\nz\r\r\n", lfHead.lines},
      {crlfHead.bytes + "x\ny\r\n", crlfHead.lines},
      // Without a line end in the first 4096 bytes the first one decides.
      {longLine + "\na\rb\n", {cut, "a\rb"}},
      {longLine + "\r\na\nb\r", {cut, "a\nb"}},
      {longLine + "\ra\nb", {cut, "a\nb"}},
      {"  x  \r\t\r", {"  x  ", "\t"}},
  };
  for (const auto& c : kCases) {
    // Some inputs are thousands of bytes long, so a failure message shows the first 40.
    EXPECT_EQ(c.lines, ModelLines(c.bytes)) << c.bytes.substr(0, 40);
  }
}

// A record costs 146 bytes and is granted only while more than 146 are left. The expected figures
// therefore follow from the greatest number of records held at once, not from the length of the
// files. Used and remaining bytes add up to the default capacity: 584 + 1073741240 = 1073741824.
TEST(ModelHeapTest, RecordsAndExhaustion) {
  ModelOptions xray;
  xray.xray = true;
  ModelOptions small = xray;
  // Three records leave 584 - 438 = 146 bytes, one too few for a fourth.
  small.heapCapacity = 584;
  ModelOptions justEnough = xray;
  // One byte more lets the fourth record through and leaves 1 byte at the end.
  justEnough.heapCapacity = 585;
  ModelOptions none = xray;
  // The very first read fails, so the report consists of the abort message.
  none.heapCapacity = 0;
  ModelOptions smallCriterion1 = small;
  // With criterion 1 the match on p is found with three records, and its block is written. Walking
  // on then needs a fourth record, because z is released only after both cursors have moved.
  smallCriterion1.criterion = 1;
  // The walk with criterion 2: the search holds lines 2 to 4 of both
  // files at once, six records.
  ModelOptions lookAhead = xray;
  lookAhead.criterion = 2;
  ModelOptions lookAheadSmall = lookAhead;
  // Five records leave 876 - 730 = 146 bytes, so the sixth is refused while the match is still
  // being checked and no block has been written.
  lookAheadSmall.heapCapacity = 876;
  const std::string walk =
      Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
              " fileb, Line 2:", "", "   a    2  q", "", "   b    2  x", ""});
  // Takes the place of the closing lines: an aborted run has no heap line even with xray on.
  const std::string abort = " Run out of Heap storage. DUOTEXT aborted. ";
  // Twenty lines in the two files together, yet four records are enough, because each step reuses
  // the nodes released by the one before.
  std::string ten = Crlf({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
  const struct {
    const char* name;
    std::string a;
    std::string b;
    ModelOptions options;
    std::string expected;
    int exitStatus;
  } kCases[] = {
      {"two equal lines", Crlf({"p", "q"}), Crlf({"p", "q"}), xray,
       Report(
           {" No Differences.",
            " Heap storage used: 584 bytes.   1073741240 bytes remaining. "}),
       0},
      {"one equal line", Crlf({"p"}), Crlf({"p"}), xray,
       Report(
           {" No Differences.",
            " Heap storage used: 292 bytes.   1073741532 bytes remaining. "}),
       0},
      {"released records reused", ten, ten, justEnough,
       Report({" No Differences.",
               " Heap storage used: 584 bytes.   1 bytes remaining. "}),
       0},
      {"fourth record refused", ten, ten, small, Report({abort}), 2},
      {"look-ahead lines stay buffered", Crlf({"p", "q", "r", "s", "t"}),
       Crlf({"p", "x", "r", "s", "t"}), lookAhead,
       walk + Report({" Heap storage used: 876 bytes.   1073740948 bytes "
                      "remaining. "}),
       0},
      {"heap runs out in a look-ahead", Crlf({"p", "q", "r", "s", "t"}),
       Crlf({"p", "x", "r", "s", "t"}), lookAheadSmall, Report({abort}), 2},
      {"no heap at all", Crlf({"p"}), Crlf({"p"}), none, Report({abort}), 2},
      {"after a reported block", Crlf({"z", "p", "q", "r"}),
       Crlf({"p", "q", "r"}), smallCriterion1,
       Report({kSeparator,
               " extra text:  on filea,  between lines 0 and 1 of fileb", "",
               "   a    1  z", "", abort}),
       2},
  };
  for (const auto& c : kCases) {
    ModelResult r = RunModel(c.a, c.b, c.options);
    EXPECT_EQ(c.expected, r.report) << c.name;
    EXPECT_EQ(c.exitStatus, r.exitStatus) << c.name;
  }
}

// A number of six digits fills more than the five places reserved for it, so it follows the letter
// without a blank and moves the text one column to the right.
TEST(ModelReportTest, WideLineNumbers) {
  std::string a;
  for (int i = 1; i < 100000; i++) {
    a += "s\r\n";
  }
  // Has to be copied before file a gets its own last line, so that the files differ in that line
  // alone.
  std::string b = a + "y\r\n";
  a += "x\r\n";
  ModelResult r = RunModel(a, b, Criterion(6));
  EXPECT_EQ(Report({kSeparator,
                    " mismatch:    filea, Line 100000 (before eof)   not equal "
                    "to   ",
                    " fileb, Line 100000 (before eof):", "", "   a100000  x",
                    " *** eof ***", "", "   b100000  y", " *** eof ***", ""}),
            r.report);
}

// The criterion is printed as given, so -3 appears although the search wraps it. The version comes
// from the same macro as in the model, so a new version needs no change here.
TEST(ModelHeaderTest, Lines) {
  EXPECT_EQ(
      Report({" DUOTEXT  (v." DUOTEXT_VERSION
              ")           At: 03/07/91 09:05:03",
              "", "  Filea =  /w/a.txt   (01/02/03 04:05:06)",
              "  Fileb =  (standard input)   (12/31/99 23:59:59)",
              " Match criterion = -3 lines.", ""}),
      ModelHeader("03/07/91 09:05:03",
                  ModelFileLabel("/w/a.txt", "01/02/03 04:05:06"),
                  ModelFileLabel("(standard input)", "12/31/99 23:59:59"), -3));
  // The wording stays "lines" for a criterion of 1.
  EXPECT_NE(std::string::npos,
            ModelHeader("s", "a", "b", 1).find(" Match criterion = 1 lines."));
}

// Years keep their last two digits, so 2000 gives "00". Hours run from 00 to 23, as the rows for
// half past midnight and 13:45 show.
TEST(ModelHeaderTest, Stamps) {
  static const struct {
    int year, month, day, hour, minute, second;
    const char* expected;
  } kCases[] = {
      {1991, 3, 7, 9, 5, 3, "03/07/91 09:05:03"},
      {2005, 3, 7, 0, 30, 0, "03/07/05 00:30:00"},
      {1999, 12, 31, 12, 0, 0, "12/31/99 12:00:00"},
      {2000, 1, 1, 13, 45, 59, "01/01/00 13:45:59"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected,
              ModelStamp(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
}

// A name that starts with a slash ignores the working directory. With "/" as the directory, the
// joined "//a" has an empty part, which is skipped. Climbing above the root stays at the root, and
// blanks and letter case pass through unchanged.
TEST(ModelHeaderTest, AbsolutePaths) {
  static const struct {
    const char* cwd;
    const char* name;
    const char* expected;
  } kCases[] = {
      {"/work", "a.txt", "/work/a.txt"},
      {"/work/sub", "../a.txt", "/work/a.txt"},
      {"/work", "./x/./y.txt", "/work/x/y.txt"},
      {"/work", "/etc/../tmp/f", "/tmp/f"},
      {"/", "a", "/a"},
      {"/work", "../../../a", "/a"},
      {"/work", "Old File.TXT", "/work/Old File.TXT"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, ModelAbsolutePath(c.cwd, c.name)) << c.name;
  }
}

}  // namespace
}  // namespace duotext
