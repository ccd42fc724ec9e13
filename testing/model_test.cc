/*
 * Pins the model to answers written out in full: reports, the division of input into lines, heap
 * counts, caret lines, header lines and the unified and side-by-side forms. Inputs and expected
 * texts are built from lists of lines, inputs with CR LF ends and reports with LF ends, then
 * compared as whole strings, so a stray blank fails a case. Most tables go through one shared loop
 * that also demands exit status 0; tests that expect a heap stop run the model themselves. The
 * tests share only constants, so they can run in any order.
 */
#include "testing/model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace duotext {
namespace {

// Opens each difference block of a report. It must stay above the other namespace-scope strings,
// because kGroceriesTail copies it while the program starts and such objects are initialised in
// the order of their definitions.
const std::string kSeparator =
    "           ********************************************";

// Joins "lines", each followed by CR LF: an input file.
std::string Crlf(std::initializer_list<std::string> lines) {
  // Each element gets its own line end, the last one too. Crlf({""}) is therefore one empty line
  // of two bytes and not an empty file; tests that need an empty file pass "" instead.
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// Joins report lines, each followed by the report's LF.
std::string Report(std::initializer_list<std::string> lines) {
  // An empty element stands for the blank line a report prints between its parts, so the ""
  // entries in the expected lists are significant, including the one that closes each block.
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// Sets the criterion alone. The other switches keep the defaults of ModelOptions, so these cases
// run with width 140, trailing blanks stripped, no marks and no heap line.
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

// One run and its whole expected report. The name appears only in a failure message, to tell the
// rows of a table apart.
struct ReportCase {
  const char* name;
  std::string a;
  std::string b;
  ModelOptions options;
  std::string expected;
};

// Runs each case and compares the report byte for byte. The checks do not stop the loop, so one
// failing row still lets the later ones run. Status 0 is required throughout, which is why cases
// that exhaust the heap cannot use this helper.
void ExpectReports(const std::vector<ReportCase>& cases) {
  for (const ReportCase& c : cases) {
    ModelResult r = RunModel(c.a, c.b, c.options);
    EXPECT_EQ(c.expected, r.report) << c.name;
    EXPECT_EQ(0, r.exitStatus) << c.name;
  }
}

// With criterion 2 the pair "Eggs", "Flour" is just long enough to close the first block. Marking
// changes only that block, since it has two lines on each side; the extra line and the
// one-against-two block read the same either way, so both cases share kGroceriesTail. The carets
// for "Cheese" and "Cheddar" start at the fourth character and run to the end of the longer line,
// four in all.
TEST(ModelReportTest, Groceries) {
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

// Marks need blocks of the same number of lines; one line against two falls back to the plain
// listing. The caret line is as long as the longer text, with blanks where characters agree, so
// "x1" against "y1" gives a caret and a trailing blank, and the equal pair "same" gives four
// blanks after the indent of 11. A marked block at the end of both files has no " *** eof ***"
// lines, though its head still says "before eof".
TEST(ModelReportTest, MarkedPairs) {
  ModelOptions o = Criterion(2);
  o.mark = true;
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

// Only blanks are stripped, so "ab" and a tab still differs from "ab". A line of three blanks
// becomes empty and equals an empty line.
TEST(ModelReportTest, TrailingBlanks) {
  ModelOptions kept = Criterion(1);
  // Turns stripping off, which makes "ab " and "ab" a reported difference and keeps the blank in
  // the listed text.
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

// An empty file is answered by its own line alone: no heap line follows, although these runs ask
// for one, and the 200-character line opposite an empty file a raises no long-line warning. A file
// of nothing but Ctrl-Z bytes counts as empty too, while a Ctrl-Z with text behind it is an
// ordinary character and is listed as such.
TEST(ModelReportTest, EmptyFiles) {
  ModelOptions xray;
  xray.xray = true;
  ExpectReports({
      {"both empty", "", "", xray,
       Report({" Filea is Empty", " Fileb is Empty"})},
      {"file a empty, b never read", "", Crlf({std::string(200, 'x')}), xray,
       Report({" Filea is Empty"})},
      {"file b holds Ctrl-Z padding only", Crlf({"p"}), "\x1a\x1a\x1a", xray,
       Report({" Fileb is Empty"})},
      {"a Ctrl-Z that text follows is text", Crlf({"p"}),
       "\x1a"
       "p\r\n",
       Criterion(6),
       Report({kSeparator,
               " mismatch:    filea, Line 1 (before eof)   not equal to   ",
               " fileb, Line 1 (before eof):", "", "   a    1  p",
               " *** eof ***", "",
               "   b    1  \x1a"
               "p",
               " *** eof ***", ""})},
  });
}

// A line counts as long once it reaches the width, so 140 characters warn and 139 do not, even
// though nothing was cut at 140. Equal lines warn as well. Cutting comes before stripping: 130
// letters, 20 blanks and a "y" are cut to 130 letters and 10 blanks, then stripped to the 130
// letters of the other file.
TEST(ModelReportTest, LongLines) {
  // Follows the rest of the report, including " No Differences.", and begins with an empty line of
  // its own.
  const std::string warning =
      Report({"", " WARNING:  Some lines were longer than 140 characters.",
              "           They were not compared past that point."});
  // An LF-only first block makes a Unix file, whose CR before an LF is
  // dropped; a later CR LF line shows that the CR is not counted.
  std::string unixHead;
  // Grows by two bytes a round to exactly 4200, which puts the first 4096 bytes wholly inside the
  // LF lines. The CR LF added afterwards therefore has no say in the kind of line ends.
  while (unixHead.size() < 4200) {
    unixHead += "p\n";
  }
  // With its CR this line has 140 characters before the LF. A model that counted the CR would warn
  // here; the expected report has no warning.
  std::string unix139 = unixHead + std::string(139, 'x') + "\r\n";
  // One letter more reaches the width without the help of the CR, so this input does warn.
  std::string unix140 = unixHead + std::string(140, 'x') + "\r\n";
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
  // The input text and the lines expected from it are kept together so that both can be extended
  // by a case.
  std::string bytes;
  std::vector<std::string> lines;
};
// The size is a lower limit, reached in steps of one short line: with "\n" each line is 2 bytes
// and 2048 of them make 4096, with "\r\n" each is 3 bytes and 1365 of them make 4095.
Head LinesUpTo(size_t size, const std::string& end,
               std::vector<std::string> more) {
  Head head;
  while (head.bytes.size() < size) {
    head.bytes += "p" + end;
    head.lines.push_back("p");
  }
  // Only the expected lines grow here. The caller must append the matching bytes itself, as the
  // two head cases of the line division table do.
  head.lines.insert(head.lines.end(), more.begin(), more.end());
  return head;
}

// A bare LF among the first 4096 bytes makes LF the line end, with one CR before it dropped and
// other CRs kept as text. Without one, CR, CR LF and LF each end a line, so "x\r\r\n" gives "x"
// and an empty line. A line end closes a line rather than opening one: "p\nq\n" and "p\nq" both
// give two lines. Some literals are split after \x1a because a following "c" would be read as
// another hex digit.
TEST(ModelLineFormatTest, DivisionIntoLines) {
  // The bytes appended to this head are "x\ry\r\nz\r\r\n". The LF ends are already settled by
  // then, so the lone CR stays inside "x\ry", and of the two CRs after "z" only the one next to
  // the LF is dropped.
  const Head lfHead = LinesUpTo(4096, "\n", {"x\ry", "z\r"});
  // CR LF lines up to byte 4095, so that an LF right after them lies
  // past the first 4096 bytes.
  const Head crlfHead = LinesUpTo(4095, "\r\n", {"x", "y"});
  // Longer than 4096 bytes without any line end, so that the first end after it has to decide.
  const std::string longLine(5000, 'f');
  // What the default width leaves of the long line, since the lines come back already cut to 140
  // characters.
  const std::string cut(140, 'f');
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
      // A Ctrl-Z ends the text only where Ctrl-Z bytes alone follow it.
      {"ab\x1a"
       "cd\r\n",
       {"ab\x1a"
        "cd"}},
      {"p\r\n\x1a", {"p"}},
      {"p\r\nq\x1a\x1a\x1a", {"p", "q"}},
      {"p\r\x1a\n", {"p\r\x1a"}},
      {"a\rb\x1a\n\x1a", {"a\rb\x1a"}},
      // Past the first 4096 bytes neither a CR nor a bare LF decides, but a
      // bare LF ends a line in a CR LF file too.
      {lfHead.bytes + "x\ry\r\nz\r\r\n", lfHead.lines},
      {crlfHead.bytes + "x\ny\r\n", crlfHead.lines},
      // Without a line end in the first 4096 bytes the first one decides.
      {longLine + "\na\rb\n", {cut, "a\rb"}},
      {longLine + "\r\na\nb\r", {cut, "a", "b"}},
      {longLine + "\ra\nb", {cut, "a", "b"}},
      {"  x  \r\t\r", {"  x  ", "\t"}},
  };
  for (const auto& c : kCases) {
    // Only the first 40 bytes are shown on a failure, because some inputs are over 4096 bytes
    // long.
    EXPECT_EQ(c.lines, ModelLines(c.bytes)) << c.bytes.substr(0, 40);
  }
}

// At width 140 a record counts 146 bytes, 6 more than the width. A record is granted only if the
// total stays below the capacity: four take 584, so a heap of 585 is enough and one of 584 is
// refused at the fourth. Blocks written before the heap ran out stay in the report, ahead of the
// stop line.
TEST(ModelHeapTest, RecordsAndExhaustion) {
  ModelOptions xray;
  xray.xray = true;
  ModelOptions small = xray;
  small.heapCapacity = 584;
  ModelOptions justEnough = xray;
  // One byte above four records, the smallest heap that lets the ten-line case finish; it reports
  // 1 byte remaining.
  justEnough.heapCapacity = 585;
  ModelOptions none = xray;
  none.heapCapacity = 0;
  ModelOptions smallCriterion1 = small;
  smallCriterion1.criterion = 1;
  // The walk with criterion 2: the search holds lines 2 to 4 of both
  // files at once, six records.
  ModelOptions lookAhead = xray;
  lookAhead.criterion = 2;
  ModelOptions lookAheadSmall = lookAhead;
  // Exactly six records of 146 bytes. The look-ahead needs all six, and the sixth would leave
  // nothing over, so the run stops before its block is written and the report holds the stop line
  // alone.
  lookAheadSmall.heapCapacity = 876;
  const std::string walk =
      Report({kSeparator, " mismatch:    filea, Line 2   not equal to   ",
              " fileb, Line 2:", "", "   a    2  q", "", "   b    2  x", ""});
  const std::string abort = " Run out of Heap storage. DUOTEXT aborted. ";
  // Ten different lines in each file would take 20 records, 2920 bytes, if none were given back.
  // Finishing within 584 shows that lines already matched release theirs for later ones.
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
  // This table has its own loop because the expected exit status differs by row: 0 for a finished
  // run, 2 for a heap stop.
  for (const auto& c : kCases) {
    ModelResult r = RunModel(c.a, c.b, c.options);
    EXPECT_EQ(c.expected, r.report) << c.name;
    EXPECT_EQ(c.exitStatus, r.exitStatus) << c.name;
  }
}

// Line numbers are right-aligned in five columns. A sixth digit uses up the last blank after the
// file letter and moves the text one column to the right, rather than being cut off.
TEST(ModelReportTest, WideLineNumbers) {
  std::string a;
  // Stops at 99,999 equal lines, so the line added afterwards is number 100,000 in each file.
  for (int i = 1; i < 100000; i++) {
    a += "s\r\n";
  }
  // The copy has to be taken before file a gets its own last line; otherwise file b would hold
  // both last lines.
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

// One file with a NUL among its first 4096 bytes is enough to have both compared byte by byte,
// without line ends, stripping, width or the Ctrl-Z rule. Positions count from 1, and where one
// file is the start of the other, the answer is the first byte past the shorter: 3 bytes against 4
// differ at byte 4. An empty file is still reported as empty first, and no line records are used,
// hence the heap line with 0 bytes.
TEST(ModelReportTest, BinaryFiles) {
  // Built by length, because a string made from the literal "\0" would stop at the NUL and come
  // out empty.
  const std::string nul(1, '\0');
  const std::string text(5000, 't');
  // A NUL as byte 4095 (counted from 0) is among the first 4096 bytes.
  const std::string late = std::string(4095, 'x') + nul + "tail";
  // The NUL is moved one place on, just outside the bytes that decide whether a file is binary.
  const std::string tooLate = std::string(4096, 'x') + nul + "tail";
  ModelOptions xray;
  xray.xray = true;
  const std::string equal = Report({" No Differences."});
  auto at = [](int n) {
    return Report({" Binary files differ at byte " + std::to_string(n) + "."});
  };
  ExpectReports({
      {"equal", nul + "abc", nul + "abc", Criterion(6), equal},
      {"the first byte", nul + "abc", "x" + nul + "bc", Criterion(6), at(1)},
      {"the last byte", late, late.substr(0, late.size() - 1) + "L",
       Criterion(6), at(static_cast<int>(late.size()))},
      {"file a a prefix of file b", nul + "ab", nul + "abc", Criterion(6),
       at(4)},
      {"file b a prefix of file a", nul + "abc", nul, Criterion(6), at(2)},
      {"one binary, one text", "abc\n", "abc\n" + nul, Criterion(6), at(5)},
      {"a NUL at byte 4095", late, late + "x", Criterion(6),
       at(static_cast<int>(late.size()) + 1)},
      {"no Ctrl-Z rule", nul + "a\x1a", nul + "a", Criterion(6), at(3)},
      {"no line ends, no blanks", nul + "a \r\n", nul + "a\n", Criterion(6),
       at(3)},
      {"no width", nul + text + "x", nul + text + "y", Criterion(6), at(5002)},
      {"heap line", nul, nul, xray,
       Report({" No Differences.",
               " Heap storage used: 0 bytes.   1073741824 bytes remaining. "})},
      {"an empty file", "", nul, xray, Report({" Filea is Empty"})},
      {"Ctrl-Z bytes are no empty file here", "\x1a", nul, Criterion(6), at(1)},
  });
  // A NUL as byte 4096 is text.
  ModelResult r = RunModel(tooLate, tooLate + "x", Criterion(6));
  // Checks only that the byte comparison was not chosen, whatever the text report says about these
  // two files.
  EXPECT_EQ(std::string::npos, r.report.find("Binary"));
}

// Covers both ends of the width setting. A record counts 6 bytes and the width, 7 each at width 1,
// whatever the line holds. At width 0 it counts 6 bytes and the line as stored after stripping, so
// "ab   " takes 8, and there is no long-line warning because nothing is cut. At width 141 the
// difference in the last character is seen, yet the warning appears, since the line reaches the
// width.
TEST(ModelReportTest, Width) {
  auto warning = [](int width) {
    return Report({"",
                   " WARNING:  Some lines were longer than " +
                       std::to_string(width) + " characters.",
                   "           They were not compared past that point."});
  };
  auto width = [](int n) {
    ModelOptions o;
    o.width = n;
    // The heap line is asked for in each case so that the size of a record is checked together
    // with the comparison.
    o.xray = true;
    return o;
  };
  const std::string x140(140, 'x');
  // 1,048,576 characters, so that a whole line of this length is compared up to a difference in
  // the character after it.
  const std::string mib(1 << 20, 'm');
  // The report for two files of a single line each that differ; the texts are listed in full, up
  // to the width of the run.
  auto pair = [](const std::string& a, const std::string& b) {
    return Report({kSeparator,
                   " mismatch:    filea, Line 1 (before eof)   not equal to   ",
                   " fileb, Line 1 (before eof):", "", "   a    1  " + a,
                   " *** eof ***", "", "   b    1  " + b, " *** eof ***", ""});
  };
  // The remainder is taken from the default heapCapacity of ModelOptions. Changing that default
  // means changing the constant here as well.
  auto heap = [](int64_t used) {
    return Report({" Heap storage used: " + std::to_string(used) +
                   " bytes.   " + std::to_string(1073741824 - used) +
                   " bytes remaining. "});
  };
  ExpectReports({
      {"1: one character", Crlf({"ab"}), Crlf({"ac"}), width(1),
       Report({" No Differences."}) + warning(1) + heap(2 * 7)},
      {"1: an empty line is not long", Crlf({""}), Crlf({""}), width(1),
       Report({" No Differences."}) + heap(2 * 7)},
      {"140 as by default", Crlf({x140 + "a"}), Crlf({x140 + "b"}), width(140),
       Report({" No Differences."}) + warning(140) + heap(2 * 146)},
      {"141", Crlf({x140 + "a"}), Crlf({x140 + "b"}), width(141),
       pair(x140 + "a", x140 + "b") + warning(141) + heap(2 * 147)},
      {"0: a line of 1 MiB whole", Crlf({mib + "a"}), Crlf({mib + "b"}),
       width(0), pair(mib + "a", mib + "b") + heap(2 * (6 + (1 << 20) + 1))},
      {"0: equal lines of 1 MiB", Crlf({mib}), Crlf({mib}), width(0),
       Report({" No Differences."}) + heap(2 * (6 + (1 << 20)))},
      {"0: stored without trailing blanks", Crlf({"ab   "}), Crlf({"ab"}),
       width(0), Report({" No Differences."}) + heap(2 * 8)},
  });
}

TEST(ModelHeapTest, WholeLinesGrowTheirRecords) {
  ModelOptions whole;
  whole.width = 0;
  whole.xray = true;
  whole.criterion = 1;
  // Four records turn over in the walk; each grows to the longest line it
  // held, and the heap counts 6 bytes and that room for each.
  std::vector<std::string> lines = {"a",  "bbbbbbbbbb", "ccc",
                                    "dd", "eeeee",      "f"};
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  ModelResult r = RunModel(text, text, whole);
  // Lines 1 and 2 take four new records (7, 7, 16 and 16 bytes); line 3
  // grows the records of line 1 by 2 each, line 4 fits those of line 2,
  // line 5 grows those of line 3 by 2 each again, line 6 fits.
  EXPECT_EQ(Report({" No Differences.",
                    " Heap storage used: 54 bytes.   1073741770 bytes "
                    "remaining. "}),
            r.report);
  // The last growth needs more than the 2 bytes left.
  ModelOptions tight = whole;
  // The total before the last growth is 52. Growing by 2 would reach the capacity exactly, which
  // is refused as it is for new records.
  tight.heapCapacity = 54;
  EXPECT_EQ(2, RunModel(text, text, tight).exitStatus);
  // One byte more leaves 1 over after the last growth, so the same walk completes.
  tight.heapCapacity = 55;
  EXPECT_EQ(0, RunModel(text, text, tight).exitStatus);
}

// The 139 letters leave room for one more character at width 140, so each case shows what counts
// as one. A valid UTF-8 sequence is kept whole, up to 4 bytes, and the result may exceed 140
// bytes. In a sequence that is not valid each byte counts by itself, so only its first byte
// survives the cut. In the C locale a two-byte character is split.
TEST(ModelLineFormatTest, CharactersUnderUtf8) {
  const std::string x139(139, 'x');
  const struct {
    const char* name;
    std::string line;
    bool utf8;
    std::string cut;
  } kCases[] = {
      {"a two-byte character straddles the width", x139 + "\xc3\xa9z", true,
       x139 + "\xc3\xa9"},
      {"a three-byte one", x139 + "\xe6\x97\xa5z", true, x139 + "\xe6\x97\xa5"},
      {"a four-byte one", x139 + "\xf0\x9f\x98\x80z", true,
       x139 + "\xf0\x9f\x98\x80"},
      {"bytes in the C locale", x139 + "\xc3\xa9z", false, x139 + "\xc3"},
      {"an invalid byte is a character", x139 + "\xff\xa9z", true,
       x139 + "\xff"},
      {"past U+10FFFF: four characters", x139 + "\xf4\x90\x80\x80", true,
       x139 + "\xf4"},
      {"a surrogate: three", x139 + "\xed\xa0\x80", true, x139 + "\xed"},
      {"an overlong form: two", x139 + "\xc0\xaf", true, x139 + "\xc0"},
      {"U+10FFFF is one", x139 + "\xf4\x8f\xbf\xbfz", true,
       x139 + "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(std::vector<std::string>{c.cut},
              ModelLines(c.line + "\n", 140, c.utf8))
        << c.name;
  }
}

// Columns count from 0 with tab stops every 8. For "p\t" against "\tqq" from column 11, "p" stands
// against the tab in column 11, both lines are in a tab up to 15, and the "qq" stands alone in 16
// and 17: one caret, four blanks, two carets. A tab against real blanks is marked in each column.
// A tab that starts in the same column in both lines is copied into the caret line.
TEST(ModelCaretTest, ScreenColumns) {
  // One character of three bytes: two screen columns under UTF-8, but three in the C locale, where
  // the caret for the next character comes after three blanks.
  const std::string kanji = "\xe6\xbc\xa2";
  const struct {
    const char* name;
    std::string a;
    std::string b;
    bool utf8;
    int column;
    std::string carets;
  } kCases[] = {
      {"a tab against a letter, then a tab", "p\t", "\tqq", false, 11,
       "^    ^^"},
      {"tabs from different columns to one stop", "a\tx", "ab\tx", false, 11,
       " ^    "},
      {"a tab against blanks", "a\tx", "a    x", false, 11, " ^^^^ "},
      {"a tab both start in one column", "\tcc -O2", "\tcc -O3", false, 11,
       "\t     ^"},
      {"the text in column 12", "p\t", "\tqq", false, 12, "^   ^^"},
      {"a wide character's columns", kanji + "x", "x" + kanji, true, 11, "^^^"},
      {"a wide character against two letters", kanji, "ab", true, 11, "^^"},
      {"wide characters in the C locale", kanji + "x", kanji + "y", false, 11,
       "   ^"},
      {"a combining mark", "e\xcc\x81x", "ex", true, 11, "^ "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.carets, ModelCarets(c.a, c.b, c.utf8, c.column)) << c.name;
  }
}

// A number of six digits shifts the text, and the tab stops and carets have to follow that shift.
// Both lines of a pair use the wider number field even when only one number needs it.
TEST(ModelReportTest, MarkedPairAtLineOneHundredThousand) {
  std::string a;
  for (int i = 1; i < 100000; i++) {
    a += "s\r\n";
  }
  std::string b = a + "p\tq\r\n";
  a += "p\tx\r\n";
  ModelOptions marked = Criterion(6);
  marked.mark = true;
  // Line 100,000 takes six columns: both numbers do, and the text and the
  // carets start in column 12, its tab stop at 16.
  EXPECT_EQ(Report({kSeparator,
                    " mismatch:    filea, Line 100000 (before eof)   not equal "
                    "to   ",
                    " fileb, Line 100000 (before eof):", "", "   a100000  p\tx",
                    "   b100000  p\tq", "             \t^", ""}),
            RunModel(a, b, marked).report);
  // Line 99,999 against line 100,000: both in six columns.
  std::string same;
  // Gives 99,998 lines. The next line is number 99,999 in file a and, after the extra first line,
  // 100,000 in file b.
  for (int i = 1; i < 99999; i++) {
    same += "s\r\n";
  }
  // Six equal lines after the changed pair, as many as the criterion asks for, close its block
  // before the end of the files.
  const std::string tail = Crlf({"t", "t", "t", "t", "t", "t"});
  std::string report = RunModel(same + "pa\r\n" + tail,
                                "new\r\n" + same + "pb\r\n" + tail, marked)
                           .report;
  // Searches for the pair instead of comparing the whole report, because the added first line of
  // file b produces an extra-text block before it.
  EXPECT_NE(std::string::npos,
            report.find(Report(
                {"   a 99999  pa", "   b100000  pb", "             ^", ""})))
      << report;
}

// DUOTEXT_VERSION is joined to the neighbouring literals, so the build has to define it as a
// quoted string. A negative criterion is printed as given.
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
  // The wording keeps the plural "lines" for a criterion of 1.
  EXPECT_NE(std::string::npos,
            ModelHeader("s", "a", "b", 1).find(" Match criterion = 1 lines."));
}

// The year is reduced to its last two digits with a leading zero, 2005 to "05" and 2000 to "00",
// and half past midnight is hour 00.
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

// An absolute name ignores the working directory. Each ".." removes one component and does nothing
// at the root, so "../../../a" from "/work" is "/a". Blanks and letter case are left as typed.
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

namespace duotext {
namespace {

// The other forms of the model on the groceries: a unified diff, whose
// lines keep their CR LF ends, and the files side by side.
TEST(ModelFormsTest, Groceries) {
  // Changes share a hunk when the equal lines between them are no more than twice the context. At
  // 1, "Eggs" and "Flour" join the first two changes, while the three lines from "Grapes" to
  // "Oats" split off the last one and "Milk" is left out.
  ModelOptions unified = Criterion(2);
  unified.unified = 1;
  ModelOptions wholeFile = Criterion(2);
  // With 3 lines of context the gap of three equal lines is covered as well, so one hunk holds all
  // 10 and 12 lines.
  wholeFile.unified = 3;
  ModelOptions beside = Criterion(2);
  // The 40 columns are two halves of 19 with a mark and a blank between them; each half has a
  // number of 5 columns, a blank and 13 for the text. The mark is "|" for a changed pair and ">"
  // for a line only file b has, so "Rice" is paired with "Rye" and "Salt" stands alone.
  beside.beside = 40;
  beside.nameA = "old";
  beside.nameB = "new";
  ExpectReports({
      {"unified, one line of context", kGroceriesA, kGroceriesB, unified,
       "@@ -2,6 +2,7 @@\n Bread\r\n-Butter\r\n-Cheese\r\n+Buttermilk\r\n"
       "+Cheddar\r\n Eggs\r\n Flour\r\n+Honey\r\n Grapes\r\n"
       "@@ -9,2 +10,3 @@\n Oats\r\n-Rice\r\n+Rye\r\n+Salt\r\n"},
      {"unified, the hunks joined", kGroceriesA, kGroceriesB, wholeFile,
       "@@ -1,10 +1,12 @@\n Apples\r\n Bread\r\n-Butter\r\n-Cheese\r\n"
       "+Buttermilk\r\n+Cheddar\r\n Eggs\r\n Flour\r\n+Honey\r\n Grapes\r\n"
       " Milk\r\n Oats\r\n-Rice\r\n+Rye\r\n+Salt\r\n"},
      {"side by side", kGroceriesA, kGroceriesB, beside,
       Report({"old                  new                ",
               "    1 Apples             1 Apples       ",
               "    2 Bread              2 Bread        ",
               "    3 Butter       |     3 Buttermilk   ",
               "    4 Cheese       |     4 Cheddar      ",
               "    5 Eggs               5 Eggs         ",
               "    6 Flour              6 Flour        ",
               "                   >     7 Honey        ",
               "    7 Grapes             8 Grapes       ",
               "    8 Milk               9 Milk         ",
               "    9 Oats              10 Oats         ",
               "   10 Rice         |    11 Rye          ",
               "                   >    12 Salt         "})},
  });
}

// A name with a newline, a quote, a backslash or bytes outside printable ASCII is put in quotes,
// with octal escapes such as \303\251 for a two-byte character. A name that only contains a blank
// stays unquoted but is followed by a tab even without a stamp; "b/x.c" has neither.
TEST(ModelFormsTest, UnifiedHeaderAndStamps) {
  EXPECT_EQ(
      "--- a\t1991-03-07 09:05:03.000000000 +0000\n+++ b/x.c\n",
      ModelUnifiedHeader("a", ModelPreciseStamp(668336703, 0), "b/x.c", ""));
  EXPECT_EQ(
      "--- \"a/new\\nline \\303\\251\\\"\\\\\\001\"\t\n+++ b/sp ace\t\n",
      ModelUnifiedHeader("a/new\nline \xc3\xa9\"\\\x01", "", "b/sp ace", ""));
  // The nanoseconds are padded to nine digits, so 42 becomes ".000000042".
  EXPECT_EQ("2026-12-24 10:40:12.000000042 +0000",
            ModelPreciseStamp(1798108812, 42));
}

}  // namespace
}  // namespace duotext
