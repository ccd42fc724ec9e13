// What /IGNORE and /PATTERN leave out of the comparison, run as a user
// runs the program: the verdict and the carets by the compared forms, the
// lines listed with their own bytes, the header's line naming the rules,
// patches that still apply, side by side, /QUIET and /STATUS, and the
// patterns that must end cleanly whatever they are.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/model.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

bool HasLocale(const std::string& name) {
  std::string command = "locale -a 2>/dev/null | grep -qx '" + name + "'";
  return std::system(command.c_str()) == 0;
}

// The model's switches: "flags" holds m for MARK, u for UTF-8, c, s and
// a for the rules CASE, SPACE and ALLSPACE.
ModelOptions Options(const std::string& flags, int criterion,
                     std::vector<std::string> patterns) {
  ModelOptions o;
  auto has = [&flags](char c) { return flags.find(c) != std::string::npos; };
  o.criterion = criterion;
  o.mark = has('m');
  o.utf8 = has('u');
  o.ignoreCase = has('c');
  o.ignoreSpace = has('s');
  o.ignoreAllSpace = has('a');
  o.patterns = std::move(patterns);
  return o;
}

class IgnoreTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  ProgramRun Run(const std::string& a, const std::string& b,
                 const std::vector<std::string>& options,
                 const std::string& locale = "C") {
    WriteFileWithStamp(dir_ + "/a", a);
    WriteFileWithStamp(dir_ + "/b", b);
    ProgramCall call;
    call.directory = dir_;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=" + locale};
    call.words = {"a", "b"};
    call.words.insert(call.words.end(), options.begin(), options.end());
    return RunBuiltProgram(call);
  }

  std::string dir_;
};

// Each rule and some of their combinations through the designed report:
// what the program writes from the rules' line on, which the model must
// write too.
TEST_F(IgnoreTest, ReportsUnderTheRules) {
  const std::string utf8 = "C.UTF-8";
  const struct {
    std::vector<std::string> options;
    std::string locale;
    std::string a;
    std::string b;
    ModelOptions model;
    std::string expected;
  } kCases[] = {
      // A config file re-indented: a tab became four blanks.
      {{"/I:SPACE"},
       "C",
       "Host x\n\tForceCommand internal-sftp\n",
       "Host x\n    ForceCommand internal-sftp\n",
       Options("s", 6, {}),
       " Ignored = SPACE.\n\n No Differences.\n"},
      // The same pair inside a marked block: no caret under it.
      {{"/L:2", "/M", "/i:space"},
       "C",
       "A\n\tForceCommand x\nC\n",
       "B\n    ForceCommand x\nD\n",
       Options("ms", 2, {}),
       " Ignored = SPACE.\n\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Lines 1 thru 3 (before eof)   not equal to  "
           " \n fileb, Lines 1 thru 3 (before eof):\n\n"
           "   a    1  A\n   b    1  B\n           ^\n\n"
           "   a    2  \tForceCommand x\n   b    2      ForceCommand x\n" +
           std::string(11 + 19, ' ') +
           "\n\n"
           "   a    3  C\n   b    3  D\n           ^\n\n"},
      // Without the rule the tab's columns move everything after it.
      {{"/L:2", "/M"},
       "C",
       "A\n\tForceCommand x\nC\n",
       "B\n    ForceCommand x\nD\n",
       Options("m", 2, {}),
       "\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Lines 1 thru 3 (before eof)   not equal to  "
           " \n fileb, Lines 1 thru 3 (before eof):\n\n"
           "   a    1  A\n   b    1  B\n           ^\n\n"
           "   a    2  \tForceCommand x\n   b    2      ForceCommand x\n"
           "           ^^^^^^^^^^^^ ^^^^^^\n\n"
           "   a    3  C\n   b    3  D\n           ^\n\n"},
      // One caret, under the letter that differs apart from case.
      {{"/M", "/IGNORE:Case"},
       "C",
       "Error x\n",
       "ERROR y\n",
       Options("mc", 6, {}),
       " Ignored = CASE.\n\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Line 1 (before eof)   not equal to   \n"
           " fileb, Line 1 (before eof):\n\n"
           "   a    1  Error x\n   b    1  ERROR y\n"
           "                 ^\n\n"},
      // Simple case folding under UTF-8: the capital sharp s is the sharp
      // s, the final sigma is sigma; the sharp s is no "SS", and the dotted
      // capital I stays apart from i.
      {{"/I:CASE", "/L:1", "/M"},
       utf8,
       "Stra\xc3\x9f"
       "e\n\xe1\xba\x9e\nIstanbul\n"
       "\xce\x9f\xce\x94\xce\x9f\xce\xa3\n",
       "STRASSE\n\xc3\x9f\n\xc4\xb0stanbul\n"
       "\xce\xbf\xce\xb4\xce\xbf\xcf\x82\n",
       Options("muc", 1, {}),
       " Ignored = CASE.\n\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Line 1   not equal to   \n"
           " fileb, Line 1:\n\n"
           "   a    1  Stra\xc3\x9f"
           "e\n   b    1  STRASSE\n"
           "               ^^^\n\n" +
           kReportSeparator +
           " mismatch:    filea, Line 3   not equal to   \n"
           " fileb, Line 3:\n\n"
           "   a    3  Istanbul\n   b    3  \xc4\xb0stanbul\n"
           "           ^       \n\n"},
      // Tabs and blanks at the start, inside and at the end of a line.
      {{"/I:space", "/L:1"},
       "C",
       "a\tb\nx \t\n  y\nab\n",
       "a b\nx\ny\na b\n",
       Options("s", 1, {}),
       " Ignored = SPACE.\n\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Lines 3 thru 4 (before eof)   not equal to  "
           " \n fileb, Lines 3 thru 4 (before eof):\n\n"
           "   a    3    y\n   a    4  ab\n *** eof ***\n\n"
           "   b    3  y\n   b    4  a b\n *** eof ***\n\n"},
      {{"/I:ALLSPACE"},
       "C",
       "a\tb\nx \t\n  y\nab\n",
       "a b\nx\ny\na b\n",
       Options("a", 6, {}),
       " Ignored = ALLSPACE.\n\n No Differences.\n"},
      {{"/I:case,space"},
       "C",
       "  Foo.H\n",
       "\tfoo.h  \n",
       Options("cs", 6, {}),
       " Ignored = CASE, SPACE.\n\n No Differences.\n"},
      {{"/I:case,space", "/I:OFF"},
       "C",
       "  Foo.H\n",
       "\tfoo.h  \n",
       Options("", 6, {}),
       "\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Line 1 (before eof)   not equal to   \n"
           " fileb, Line 1 (before eof):\n\n"
           "   a    1    Foo.H\n *** eof ***\n\n"
           "   b    1  \tfoo.h\n *** eof ***\n\n"},
      // Two logs of one run at different hours, with their ids.
      {{"/P:^[0-9T:.+-]+ ", "/P:id=[0-9a-f]+"},
       "C",
       "2026-12-22T10:40:12.459+01:00 start id=3f\n"
       "2026-12-22T10:40:13.001+01:00 done id=40\n",
       "2026-12-22T11:02:07.113+01:00 start id=a7\n"
       "2026-12-22T11:02:08.650+01:00 done id=a8\n",
       Options("", 6, {"^[0-9T:.+-]+ ", "id=[0-9a-f]+"}),
       " Ignored = PATTERN \"^[0-9T:.+-]+ \", PATTERN \"id=[0-9a-f]+\".\n\n"
       " No Differences.\n"},
      {{"/P:^[0-9T:.+-]+ ", "/M"},
       "C",
       "2026-12-22T10:40:12.459+01:00 start id=3f\n",
       "2026-12-22T11:02:07.113+01:00 start id=a7\n",
       Options("m", 6, {"^[0-9T:.+-]+ "}),
       " Ignored = PATTERN \"^[0-9T:.+-]+ \".\n\n" +
           std::string(kReportSeparator) +
           " mismatch:    filea, Line 1 (before eof)   not equal to   \n"
           " fileb, Line 1 (before eof):\n\n"
           "   a    1  2026-12-22T10:40:12.459+01:00 start id=3f\n"
           "   b    1  2026-12-22T11:02:07.113+01:00 start id=a7\n" +
           std::string(50, ' ') + "^^\n\n"},
      // Patterns that match nothing, the empty string, overlapping ones,
      // anchored ones, and one that matches everything.
      {{"/P:zzz"},
       "C",
       "x\n",
       "y\n",
       Options("", 6, {"zzz"}),
       " Ignored = PATTERN \"zzz\".\n\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Line 1 (before eof)   not equal to   \n"
           " fileb, Line 1 (before eof):\n\n"
           "   a    1  x\n *** eof ***\n\n   b    1  y\n *** eof ***\n\n"},
      {{"/P:"},
       "C",
       "x\n",
       "x\n",
       Options("", 6, {""}),
       " Ignored = PATTERN \"\".\n\n No Differences.\n"},
      {{"/P:ab", "/P:bc"},
       "C",
       "xabcx\n",
       "xx\n",
       Options("", 6, {"ab", "bc"}),
       " Ignored = PATTERN \"ab\", PATTERN \"bc\".\n\n No Differences.\n"},
      {{"/P:^#", "/L:1"},
       "C",
       "#x\na#x\n",
       "x\nax\n",
       Options("", 1, {"^#"}),
       " Ignored = PATTERN \"^#\".\n\n" + std::string(kReportSeparator) +
           " mismatch:    filea, Line 2 (before eof)   not equal to   \n"
           " fileb, Line 2 (before eof):\n\n"
           "   a    2  a#x\n *** eof ***\n\n   b    2  ax\n *** eof ***\n\n"},
      {{"/P:^.*$"},
       "C",
       "one\ntwo\n",
       "1\n2\n",
       Options("", 6, {"^.*$"}),
       " Ignored = PATTERN \"^.*$\".\n\n No Differences.\n"},
      // A "/" inside a pattern is the pattern's.
      {{"/P:^/usr/[a-z]+/"},
       "C",
       "/usr/lib/x\n",
       "/usr/local/x\n",
       Options("", 6, {"^/usr/[a-z]+/"}),
       " Ignored = PATTERN \"^/usr/[a-z]+/\".\n\n No Differences.\n"},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const std::string& option : c.options) {
      line += option + " ";
    }
    ProgramRun run = Run(c.a, c.b, c.options, c.locale);
    EXPECT_EQ(0, run.status) << line << run.err;
    EXPECT_EQ(c.expected, AfterCriterion(run.out))
        << line << "\n"
        << DescribeMismatch(c.expected, AfterCriterion(run.out));
    // The model, written apart, says the same.
    const std::string model =
        ModelIgnoredLine(c.model) + "\n" + RunModel(c.a, c.b, c.model).report;
    EXPECT_EQ(c.expected, model) << line << "\n"
                                 << DescribeMismatch(c.expected, model);
  }
}

// Latin-1 letters have case under a Latin-1 locale, by the country's
// upper-case table; in the C locale only the ASCII letters do.
TEST_F(IgnoreTest, SingleByteLocaleCase) {
  if (!HasLocale("de_DE.iso88591")) {
    GTEST_SKIP() << "no de_DE.iso88591 locale";
  }
  const std::string a =
      "\xe4rger \xfc"
      "ber\n";
  const std::string b =
      "\xc4RGER \xdc"
      "BER\n";
  EXPECT_EQ(" Ignored = CASE.\n\n No Differences.\n",
            AfterCriterion(Run(a, b, {"/I:CASE"}, "de_DE.iso88591").out));
  EXPECT_NE(std::string::npos,
            Run(a, b, {"/I:CASE"}, "C").out.find(" mismatch:"));
  ModelOptions latin1;
  latin1.ignoreCase = true;
  latin1.latin1 = true;
  EXPECT_EQ(" No Differences.\n", RunModel(a, b, latin1).report);
}

// The verdict of /QUIET and /STATUS follows the compared forms, and
// /QUIET writes nothing.
TEST_F(IgnoreTest, QuietAndStatus) {
  const std::string a = "Host x\n\tForceCommand internal-sftp\n";
  const std::string b = "host X\n    ForceCommand internal-sftp\n";
  const struct {
    std::vector<std::string> options;
    int status;
  } kCases[] = {
      {{"/QUIET"}, 1},
      {{"/QUIET", "/I:SPACE"}, 1},
      {{"/QUIET", "/I:SPACE,CASE"}, 0},
      {{"/STATUS", "/I:SPACE,CASE"}, 0},
      {{"/STATUS", "/I:CASE"}, 1},
      {{"/QUIET", "/I:ALLSPACE", "/P:[hH]ost [xX]"}, 0},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(a, b, c.options);
    EXPECT_EQ(c.status, run.status) << c.options.back();
    if (c.options.front() == "/QUIET") {
      EXPECT_EQ("", run.out + run.err) << c.options.back();
    }
  }
}

// A patch made under the rules writes the lines as they stand, context
// from file a, and patch applies it to file a: what the rules hid stays
// as file a has it, the rest becomes file b's.
TEST_F(IgnoreTest, PatchUnderRulesAppliesToFileA) {
  const std::string a = "Alpha\n\tbeta\ngamma\ndelta\nEpsilon\n";
  const std::string b = "ALPHA\n    beta\ngamma\nDELTA!\nepsilon\n";
  ProgramRun run = Run(a, b, {"/U:1", "/I:case,space"});
  ASSERT_EQ(0, run.status) << run.err;
  const std::string hunks = run.out.substr(run.out.find("@@"));
  EXPECT_EQ("@@ -3,3 +3,3 @@\n gamma\n-delta\n+DELTA!\n Epsilon\n", hunks);
  std::ofstream(dir_ + "/p", std::ios::binary) << run.out;
  ProgramRun patched =
      RunCommand("/usr/bin/env", {"patch", "-s", "-o", "out", "a", "p"},
                 {"PATH=/usr/bin:/bin", "LC_ALL=C"}, dir_, "/dev/null");
  EXPECT_EQ(0, patched.status) << patched.out << patched.err;
  std::ifstream in(dir_ + "/out", std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  EXPECT_EQ("Alpha\n\tbeta\ngamma\nDELTA!\nEpsilon\n", out);
}

// Side by side, a pair the rules make equal is an equal row, shown with
// its own bytes.
TEST_F(IgnoreTest, SideBySideShowsRealBytes) {
  const std::string a = "Error x\nsame\nold\n";
  const std::string b = "ERROR X\nsame\nnew\n";
  ProgramRun run = Run(a, b, {"/B:40", "/I:CASE"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "a                    b                  \n"
      "    1 Error x            1 ERROR X      \n"
      "    2 same               2 same         \n"
      "    3 old          |     3 new          \n",
      run.out);
  ModelOptions o;
  o.beside = 40;
  o.ignoreCase = true;
  EXPECT_EQ(run.out, RunModel(a, b, o).report);
}

// In colour, the columns a pair differs in are reversed by the compared
// forms, in a patch and side by side alike: not the letters that differ
// only in case.
TEST_F(IgnoreTest, ColouredMarksFollowTheForms) {
  const std::string a = "Foo bar\nsame\n";
  const std::string b = "FOO baz\nsame\n";
  ProgramRun patch = Run(a, b, {"/U", "/C:ON", "/I:CASE"});
  EXPECT_NE(std::string::npos,
            patch.out.find("\x1b[31m-Foo ba\x1b[7mr\x1b[27m\x1b[0m\n"
                           "\x1b[32m+FOO ba\x1b[7mz\x1b[27m\x1b[0m\n"))
      << Escaped(patch.out);
  ProgramRun beside = Run(a, b, {"/B:40", "/C:ON", "/I:CASE"});
  EXPECT_NE(std::string::npos,
            beside.out.find("    1 Foo ba\x1b[7mr\x1b[27m      |     1 FOO "
                            "ba\x1b[7mz\x1b[27m      \n"))
      << Escaped(beside.out);
}

// Words and patterns the program refuses, each with its message and
// status 2, and patterns that end cleanly however they meet a line: one
// of 100,000 characters, one that backtracking would take exponential
// time for against a line of a million "a", one that matches the empty
// string everywhere.
TEST_F(IgnoreTest, HostilePatterns) {
  const struct {
    std::vector<std::string> options;
    std::string locale;
    std::string message;
  } kRefused[] = {
      {{"/I:CASE,FOO"},
       "C",
       "Parameters: Illegal IGNORE option: /IGNORE:CASE,FOO\n"},
      {{"/I:"}, "C", "Parameters: Illegal IGNORE option: /IGNORE:\n"},
      {{"/P:(a"}, "C", "Parameters: Illegal pattern: (a: missing ): (a\n"},
      {{"/P:x", "/P:a{1001}"},
       "C",
       "Parameters: Illegal pattern: a{1001}: invalid repetition size: "
       "{1001}\n"},
      {{"/P:\\pL{1000}"},
       "C.UTF-8",
       "Parameters: Illegal pattern: \\pL{1000}: pattern too large - compile "
       "failed\n"},
  };
  for (const auto& c : kRefused) {
    ProgramRun run = Run("a\n", "b\n", c.options, c.locale);
    EXPECT_EQ(2, run.status) << c.options.back();
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.message, run.err);
  }
  const std::string million(1000000, 'a');
  const struct {
    std::vector<std::string> options;
    std::string a;
    std::string b;
    int status;
    std::string expected;
  } kEnding[] = {
      {{"/P:" + std::string(100000, 'x')},
       "ab\n",
       "ab\n",
       0,
       " Ignored = PATTERN \"" + std::string(100000, 'x') +
           "\".\n\n No Differences.\n"},
      // b's line is all one match, a's none.
      {{"/P:(a*)*b", "/W:0", "/Q"}, million + "\n", million + "b\n", 1, ""},
      {{"/P:(a*)*b", "/W:0", "/Q"},
       "b\n" + million + "\n",
       "\n" + million + "\n",
       0,
       ""},
      {{"/P:x*", "/W:0", "/Q"}, million + "x\n", "x" + million + "\n", 0, ""},
  };
  for (const auto& c : kEnding) {
    ProgramRun run = Run(c.a, c.b, c.options);
    EXPECT_EQ(c.status, run.status)
        << c.options.front().substr(0, 20) << run.err;
    EXPECT_EQ(c.expected,
              c.expected.empty() ? run.out : AfterCriterion(run.out));
  }
}

}  // namespace
}  // namespace duotext
