// Lines left out of the comparison whole: blank lines under
// /IGNORE:BLANKLINES (-B), and lines a pattern empties. Run as a user runs
// the program: the report, /MARK, patches that patch applies, side by
// side, and the verdict of /QUIET and /STATUS, beside diff's own where it
// has the same rule.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/model.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

// The model's switches: "blank" for BLANKLINES, "mark" for MARK.
ModelOptions Options(int criterion, bool blank,
                     std::vector<std::string> patterns, bool mark = false) {
  ModelOptions o;
  o.criterion = criterion;
  o.ignoreBlankLines = blank;
  o.patterns = std::move(patterns);
  o.mark = mark;
  return o;
}

std::string Mismatch(const std::string& a, const std::string& b) {
  return std::string(kReportSeparator) + " mismatch:    filea, " + a +
         "   not equal to   \n fileb, " + b + ":\n\n";
}

class IgnoredLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  ProgramRun Run(const std::string& a, const std::string& b,
                 const std::vector<std::string>& options) {
    WriteFileWithStamp(dir_ + "/a", a);
    WriteFileWithStamp(dir_ + "/b", b);
    ProgramCall call;
    call.directory = dir_;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C"};
    call.words = {"a", "b"};
    call.words.insert(call.words.end(), options.begin(), options.end());
    return RunBuiltProgram(call);
  }

  // diff's exit status for the files of the last Run with "flags".
  int DiffStatus(const std::vector<std::string>& flags) {
    std::vector<std::string> args = {"diff", "-q"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {"a", "b"});
    return RunCommand("/usr/bin/env", args, {"PATH=/usr/bin:/bin", "LC_ALL=C"},
                      dir_, "/dev/null")
        .status;
  }

  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

const std::string kBlank = " Ignored = BLANKLINES.\n\n";

// Where ignored lines stand: at the start, at the end, inside a block,
// between two blocks, right before the agreement; under patterns that
// empty lines, match nothing, everything, an empty string, or are
// anchored. The model, written apart, must say the same.
TEST_F(IgnoredLinesTest, ReportsLeaveIgnoredLinesOut) {
  const struct {
    std::vector<std::string> options;
    std::string a;
    std::string b;
    ModelOptions model;
    std::string expected;
  } kCases[] = {
      // Blank lines at the start of one file and the end of the other.
      {{"/I:BLANKLINES"},
       "p\nq\nr\n\n\n",
       "\n\np\nq\nr\n",
       Options(6, true, {}),
       kBlank + " No Differences.\n"},
      // Without the rule they are differences of their own.
      {{"/L:1"},
       "p\n\nq\n",
       "p\nq\n",
       Options(1, false, {}),
       "\n" + std::string(kReportSeparator) +
           " extra text:  on filea,  between lines 1 and 2 of fileb\n\n"
           "   a    2  \n\n"},
      // Inside a block they are listed with their own numbers; after its
      // last line that differs, before the agreement, they are not.
      {{"/L:1", "-B"},
       "p\nx\n\ny\n\n\nq\n",
       "p\nz\nq\n",
       Options(1, true, {}),
       kBlank + Mismatch("Lines 2 thru 4", "Line 2") +
           "   a    2  x\n   a    3  \n   a    4  y\n\n   b    2  z\n\n"},
      // Between two blocks, on one side only: two blocks, the blank line
      // in neither.
      {{"/L:1", "/ignore:blanklines"},
       "p\nx\nq\n\nr\ny\ns\n",
       "p\nX\nq\nr\nY\ns\n",
       Options(1, true, {}),
       kBlank + Mismatch("Line 2", "Line 2") +
           "   a    2  x\n\n   b    2  X\n\n" + Mismatch("Line 6", "Line 5") +
           "   a    6  y\n\n   b    5  Y\n\n"},
      // A blank line neither makes nor breaks a run of equal lines: q r
      // against q, blank, r is an agreement of two.
      {{"/L:2", "-B"},
       "x\nq\nr\ns\n",
       "y\nq\n\nr\ns\n",
       Options(2, true, {}),
       kBlank + Mismatch("Line 1", "Line 1") +
           "   a    1  x\n\n   b    1  y\n\n"},
      // Marked pairs of a block that holds blank lines on both sides.
      {{"/L:1", "/M", "-B"},
       "x\n\ny\nq\n",
       "X\n\nY\nq\n",
       Options(1, true, {}, true),
       kBlank + Mismatch("Lines 1 thru 3", "Lines 1 thru 3") +
           "   a    1  x\n   b    1  X\n           ^\n\n"
           "   a    2  \n   b    2  \n           \n\n"
           "   a    3  y\n   b    3  Y\n           ^\n\n"},
      // A line a pattern empties is left out as a blank line is.
      {{"/P:^#.*"},
       "a\n# one\nb\n",
       "a\nb\n# two\n",
       Options(6, false, {"^#.*"}),
       " Ignored = PATTERN \"^#.*\".\n\n No Differences.\n"},
      // A pattern that matches an empty string everywhere: only the lines
      // it empties go.
      {{"/P:x*"},
       "p\nxx\nq\n",
       "p\nq\nx\n",
       Options(6, false, {"x*"}),
       " Ignored = PATTERN \"x*\".\n\n No Differences.\n"},
      // One that matches everything empties every line but the empty
      // ones, which still count without BLANKLINES.
      {{"/P:.*"},
       "abc\n\ndef\n",
       "xyz\n",
       Options(6, false, {".*"}),
       " Ignored = PATTERN \".*\".\n\n" + std::string(kReportSeparator) +
           " extra text:  on filea,  Before eof on fileb\n\n   a    2  \n\n"},
      {{"/P:.*", "-B"},
       "abc\n\ndef\n",
       "xyz\n",
       Options(6, true, {".*"}),
       " Ignored = BLANKLINES, PATTERN \".*\".\n\n No Differences.\n"},
      // One that matches nothing leaves every line as it is.
      {{"/P:zzz", "/L:1"},
       "p\nq\n",
       "p\nr\n",
       Options(1, false, {"zzz"}),
       " Ignored = PATTERN \"zzz\".\n\n" +
           Mismatch("Line 2 (before eof)", "Line 2 (before eof)") +
           "   a    2  q\n *** eof ***\n\n   b    2  r\n *** eof ***\n\n"},
      // diff's -I: a line that matches is left out whole.
      {{"-I", "id"},
       "x\nid=1\ny\n",
       "x\ny\nid=2\n",
       Options(6, false, {"^.*(?:id).*$"}),
       " Ignored = PATTERN \"^.*(?:id).*$\".\n\n No Differences.\n"},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const std::string& option : c.options) {
      line += option + " ";
    }
    ProgramRun run = Run(c.a, c.b, c.options);
    // A diff spelling makes the status tell the outcome.
    const bool differ = c.expected.find(kReportSeparator) != std::string::npos;
    bool dash = false;
    for (const std::string& option : c.options) {
      dash = dash || option.starts_with("-");
    }
    EXPECT_EQ(differ && dash ? 1 : 0, run.status) << line << run.err;
    EXPECT_EQ(c.expected, AfterCriterion(run.out)) << line;
    const std::string model =
        ModelIgnoredLine(c.model) + "\n" + RunModel(c.a, c.b, c.model).report;
    EXPECT_EQ(c.expected, model) << line;
  }
}

// The verdict follows the rule, with /QUIET, /STATUS and the report's
// status alike: files that differ only in ignored lines are equal, and
// where diff with the same rule says equal, so does the program.
TEST_F(IgnoredLinesTest, VerdictsAgreeWithDiff) {
  const struct {
    std::string a;
    std::string b;
    std::vector<std::string> rule;  // the same spelling for both programs
    int status;
  } kCases[] = {
      {"p\n\nq\n", "p\nq\n\n\n", {"-B"}, 0},
      {"\n\n", "", {"-B"}, 0},
      {"", "\n", {"-B"}, 0},
      {"p\n\nq\n", "p\nq\n", {}, 1},
      {"p\n\nq\n", "p\nx\nq\n", {"-B"}, 1},
      {"x\nid=1\ny\n", "x\ny\nid=22\n", {"-I", "id"}, 0},
      {"x\n\ny\n", "x\ny\n", {"-I", "id"}, 1},
      {"x\n\nid=1\ny\n", "x\ny\n", {"-I", "id", "-B"}, 0},
  };
  for (const auto& c : kCases) {
    std::string line = "'" + c.a + "' '" + c.b + "'";
    for (const std::string& word : c.rule) {
      line += " " + word;
    }
    for (const char* form : {"-q", "/STATUS", "-u"}) {
      std::vector<std::string> options = c.rule;
      options.push_back(form);
      ProgramRun run = Run(c.a, c.b, options);
      EXPECT_EQ(c.status, run.status) << line << " " << form << run.err;
      if (std::string(form) == "-q") {
        EXPECT_EQ("", run.out + run.err) << line;
      }
      if (std::string(form) == "-u" && c.status == 0) {
        EXPECT_EQ("", run.out) << line;
      }
    }
    if (DiffStatus(c.rule) == 0) {
      EXPECT_EQ(0, c.status) << line;
    }
  }
}

// A patch under the rule applies to file a: ignored lines near a change
// are changes of its hunk, so its context and changed lines are lines
// file a holds one after the other; those far from any change stay as
// file a has them. The model writes the same patch.
TEST_F(IgnoredLinesTest, PatchesApplyToFileA) {
  const struct {
    std::string a;
    std::string b;
    std::vector<std::string> options;
    std::string patched;
  } kCases[] = {
      {"p\nX\n\nY\nq\nr\ns\n",
       "p\nZ\nq\n\nr\ns\n",
       {"-B", "/L:2", "-u"},
       "p\nZ\nq\n\nr\ns\n"},
      {"1\n2\n\n3\n4\n5\n6\n7\n8\n9\nx\n",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\ny\n",
       {"-B", "-u"},
       "1\n2\n\n3\n4\n5\n6\n7\n8\n9\ny\n"},
      {"\n\na\nb\nc\n", "a\nB\nc\n\n", {"-B", "/U:0"}, "\n\na\nB\nc\n"},
      {"a\nid=1\nb\nc\n",
       "a\nb\nC\nid=2\n",
       {"-I", "id", "/U:1"},
       "a\nb\nC\nid=2\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.a, c.b, c.options);
    ASSERT_EQ(1, run.status) << c.a << run.err;
    std::ofstream(dir_ + "/p", std::ios::binary) << run.out;
    ProgramRun patched =
        RunCommand("/usr/bin/env", {"patch", "-s", "-o", "out", "a", "p"},
                   {"PATH=/usr/bin:/bin", "LC_ALL=C"}, dir_, "/dev/null");
    EXPECT_EQ(0, patched.status) << run.out << patched.out << patched.err;
    EXPECT_EQ(c.patched, Read("out")) << run.out;
    ModelOptions o;
    o.ignoreBlankLines = true;
    o.unified = c.options.back() == "-u"     ? 3
                : c.options.back() == "/U:0" ? 0
                                             : 1;
    o.criterion = c.options[1] == "/L:2" ? 2 : 6;
    if (c.options[0] == "-I") {
      o.ignoreBlankLines = false;
      o.patterns = {"^.*(?:id).*$"};
    }
    const std::string& patch = run.out;
    EXPECT_EQ(patch.substr(patch.find("@@")), RunModel(c.a, c.b, o).report);
  }
}

// Side by side, ignored lines stand unmarked where they are, and the
// model shows them so too.
TEST_F(IgnoredLinesTest, SideBySideShowsIgnoredLinesUnmarked) {
  const std::string a = "p\n\nq\nold\n";
  const std::string b = "p\nq\n\nnew\n";
  ProgramRun run = Run(a, b, {"/B:40", "/I:BLANKLINES", "/L:1"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "a                    b                  \n"
      "    1 p                  1 p            \n"
      "    2                                   \n"
      "    3 q                  2 q            \n"
      "                         3              \n"
      "    4 old          |     4 new          \n",
      run.out);
  ModelOptions o = Options(1, true, {});
  o.beside = 40;
  EXPECT_EQ(run.out, RunModel(a, b, o).report);
  // Against an empty file: the ignored lines before and after the block.
  run = Run("", "\nx\n\n", {"/B:40", "/I:BLANKLINES"});
  EXPECT_EQ(
      "a                    b                  \n"
      "                         1              \n"
      "                   >     2 x            \n"
      "                         3              \n",
      run.out);
  EXPECT_EQ(run.out, RunModel("", "\nx\n\n", o).report);
}

}  // namespace
}  // namespace duotext
