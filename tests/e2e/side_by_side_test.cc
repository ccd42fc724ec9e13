// /BESIDE as a user meets it: both files in rows of exactly the width,
// into a pipe at a table of widths and on a pseudo-terminal of its own
// width, with colour and without; tabs, wide characters, long lines and
// control characters; the width COLUMNS gives; the values it refuses.
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/model.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

// The columns a UTF-8 terminal gives "line".
int ColumnsOf(const std::string& line) {
  // Built on the first call and kept for later ones, so the count doesn't depend on the locale the
  // test process runs in.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  // uselocale changes the calling thread alone and returns the locale in force before, which is
  // put back at the end. mbrtowc and wcwidth both depend on it, so the switch has to enclose the
  // loop.
  locale_t before = uselocale(utf8);
  std::mbstate_t state{};
  int columns = 0;
  for (size_t at = 0; at < line.size();) {
    wchar_t c;
    size_t length =
        std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
    // mbrtowc returns 0 for a null byte and (size_t)-1 or (size_t)-2 for an invalid or incomplete
    // sequence; the last two are huge, so the size test catches them. The byte then counts as one
    // column and is stepped over, with a fresh state because an error leaves the old one
    // unspecified.
    if (length == 0 || length > line.size()) {
      length = 1;
      state = std::mbstate_t{};
      columns += 1;
    } else {
      int width = wcwidth(c);
      // wcwidth gives -1 for a control character, counted as one column here; a wide character
      // adds 2.
      columns += width < 0 ? 1 : width;
    }
    at += length;
  }
  uselocale(before);
  return columns;
}

// Splits at line feeds and drops them: "a\n\nb" gives "a", "" and "b". A final line feed adds no
// empty row, and empty text gives no rows.
std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    rows.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return rows;
}

// Two versions of a short program: tabs, a wide character, a long line, a
// control character, and changes near and far from each other.
const std::string kOld =
    "#include <stdio.h>\n"
    "\n"
    "int main(void) {\n"
    "\tprintf(\"Gr\xc3\xbc\xc3\x9f"
    "e, \xe4\xb8\x96\xe7\x95\x8c\\n\");\n"
    "\treturn 0;\n"
    "}\n"
    "/* a comment long enough to be cut in every half narrower than the line "
    "itself, which is most of them */\n"
    "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n"
    "bell\x07here\n";
const std::string kNew =
    "#include <stdio.h>\n"
    "\n"
    "int main(int argc, char** argv) {\n"
    "\tprintf(\"Gr\xc3\xbc\xc3\x9f"
    "e, \xe4\xb8\x96\xe7\x95\x8c!\\n\");\n"
    "\treturn 0;\n"
    "}\n"
    "/* a comment long enough to be cut in every half narrower than the line "
    "itself, which is most of them */\n"
    "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n"
    "bell\x07here\n"
    "added\n";

class SideBySideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    WriteFileWithStamp(dir_ + "/old.c", kOld);
    WriteFileWithStamp(dir_ + "/new.c", kNew);
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  ProgramCall Call(std::vector<std::string> words,
                   std::vector<std::string> environment = {}) {
    ProgramCall call;
    call.words = std::move(words);
    call.directory = dir_;
    call.cleanEnvironment = true;
    // UTF-8 here matches the locale ColumnsOf measures in. COLUMNS is left out, so a test that
    // needs it adds it through "environment".
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C.UTF-8"};
    call.environment.insert(call.environment.end(), environment.begin(),
                            environment.end());
    return call;
  }

  std::string dir_;
};

TEST_F(SideBySideTest, RowsOfExactlyTheWidthAsTheModelWritesThem) {
  for (int width : {40, 80, 161, 300}) {
    // The options must say the same as the command line below: criterion for /L:2, beside for /B,
    // utf8 for LC_ALL. A change to one needs the other.
    ModelOptions options;
    options.utf8 = true;
    options.criterion = 2;
    options.beside = width;
    options.nameA = "old.c";
    options.nameB = "new.c";
    ProgramRun run = RunBuiltProgram(
        Call({"old.c", "new.c", "/L:2", "/B:" + std::to_string(width)}));
    EXPECT_EQ(0, run.status) << width;
    EXPECT_EQ(RunModel(kOld, kNew, options).report, run.out) << width;
    for (const std::string& row : Rows(run.out)) {
      // Measured apart from the model, so a wrong width that program and model share still fails.
      EXPECT_EQ(width, ColumnsOf(row)) << width << ": " << Escaped(row);
    }
  }
}

TEST_F(SideBySideTest, ARowForEachLine) {
  ProgramRun run = RunBuiltProgram(Call({"old.c", "new.c", "/L:2", "/B:60"}));
  // A changed pair wrapped, a wide character that goes on in the next
  // row, a cut equal line, the control character visible, the folded
  // lines, a line file b alone has.
  EXPECT_EQ(
      "old.c                          new.c                        \n"
      "    1 #include <stdio.h>           1 #include <stdio.h>     \n"
      "    2                              2                        \n"
      "    3 int main(void) {       |     3 int main(int argc, char\n"
      "                             |      +** argv) {             \n"
      "    4         printf(\"Gr\xc3\xbc\xc3\x9f"
      "e, |     4         printf(\"Gr\xc3\xbc\xc3\x9f"
      "e, \n"
      "     + \xe4\xb8\x96\xe7\x95\x8c\\n\");             |      "
      "+\xe4\xb8\x96\xe7\x95\x8c!\\n\");             \n"
      "    5         return 0;            5         return 0;      \n"
      "    6 }                            6 }                      \n"
      "    7 /* a comment long eno~       7 /* a comment long enou~\n"
      "      (6 equal lines)                                       \n"
      "   14 seven                       14 seven                  \n"
      "   15 eight                       15 eight                  \n"
      "   16 bell^Ghere                  16 bell^Ghere             \n"
      "                             >    17 added                  \n",
      run.out);
}

TEST_F(SideBySideTest, OnATerminalWithAndWithoutColour) {
  const TerminalSize size = {25, 70};
  ProgramRun plain = RunOnTerminal(
      Call({"old.c", "new.c", "/L:2", "/B"}, {"TERM=xterm", "NO_COLOR=1"}),
      false, size, {});
  EXPECT_EQ(0, plain.status);
  EXPECT_EQ(std::string::npos, plain.out.find('\x1b')) << Escaped(plain.out);
  // The window's width.
  for (const std::string& row : Rows(plain.out)) {
    EXPECT_EQ(70, ColumnsOf(row)) << Escaped(row);
  }
  ProgramRun coloured = RunOnTerminal(
      Call({"old.c", "new.c", "/L:2", "/B"}, {"TERM=xterm"}), false, size, {});
  EXPECT_EQ(0, coloured.status);
  // The columns where the pair differs, and a line without a partner,
  // in reverse video.
  EXPECT_NE(std::string::npos,
            coloured.out.find("    3 int main(\x1b[7mvoid) {\x1b[27m"))
      << Escaped(coloured.out);
  // On the row that goes on with the line too.
  EXPECT_NE(std::string::npos,
            coloured.out.find("    3 int main(\x1b[7mint argc, char** ar\x1b["
                              "27m\n                                  |      "
                              "+\x1b[7mgv) {\x1b[27m   "))
      << Escaped(coloured.out);
  EXPECT_NE(std::string::npos, coloured.out.find("\x1b[7madded\x1b[27m"))
      << Escaped(coloured.out);
}

// A window wider than any row can be is taken at the widest.
TEST_F(SideBySideTest, AWindowPastTheWidestRow) {
  ProgramRun run = RunOnTerminal(
      Call({"old.c", "new.c", "/B"}, {"TERM=xterm", "NO_COLOR=1"}), false,
      TerminalSize{25, 40000}, {});
  EXPECT_EQ(0, run.status);
  ASSERT_FALSE(Rows(run.out).empty());
  EXPECT_EQ(32767, ColumnsOf(Rows(run.out)[0]));
}

// A run out of heap says so on standard error alone: the rows written
// stay rows.
TEST_F(SideBySideTest, HeapRunOutToldOnStandardError) {
  ProgramRun run =
      RunBuiltProgram(Call({"old.c", "new.c", "/B:60"}, {"DUOTEXT_HEAP=60"}));
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(" Run out of Heap storage. DUOTEXT aborted. \n", run.err);
  EXPECT_EQ(std::string::npos, run.out.find("Heap")) << run.out;
  EXPECT_EQ(0u, run.out.find("old.c ")) << run.out;
}

TEST_F(SideBySideTest, WidthWhereNoneIsGiven) {
  const struct {
    std::vector<std::string> environment;
    // The columns expected of the first row. COLUMNS=7 is raised to 20, while a value that is no
    // number falls back to 130 as if unset.
    int width;
  } kCases[] = {
      {{}, 130},
      {{"COLUMNS=50"}, 50},
      {{"COLUMNS=7"}, 20},
      {{"COLUMNS=wide"}, 130},
  };
  for (const auto& c : kCases) {
    ProgramRun run =
        RunBuiltProgram(Call({"old.c", "new.c", "/B"}, c.environment));
    ASSERT_EQ(0, run.status);
    EXPECT_EQ(c.width, ColumnsOf(Rows(run.out)[0])) << c.width;
  }
}

TEST_F(SideBySideTest, EqualEmptyAndBinaryFilesAndRefusedWidths) {
  WriteFileWithStamp(dir_ + "/empty", "");
  WriteFileWithStamp(dir_ + "/bin", std::string("\0x", 2));
  const struct {
    std::vector<std::string> words;
    int status;
    std::string out;
    std::string err;
  } kCases[] = {
      {{"old.c", "old.c", "/B:40", "/S"},
       0,
       "old.c                old.c              \n"
       "      (16 equal lines)                  \n",
       ""},
      {{"empty", "old.c", "/B:40"},
       0,
       "",  // the names, then a row for every line of old.c
       ""},
      {{"bin", "old.c", "/B:40", "/S"},
       1,
       "bin                  old.c              \n"
       "Binary files bin and old.c differ       \n",
       ""},
      {{"old.c", "new.c", "/B:19"},
       2,
       "",
       "Parameters: Illegal numeric option: /BESIDE:19\n"},
      {{"old.c", "new.c", "/B:x"},
       2,
       "",
       "Parameters: Illegal numeric option: /BESIDE:x\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = RunBuiltProgram(Call(c.words));
    EXPECT_EQ(c.status, run.status) << c.words[0];
    if (c.words[0] == "empty") {
      std::vector<std::string> rows = Rows(run.out);
      // Every line whole, on as many rows as it takes.
      EXPECT_EQ(29u, rows.size());
      EXPECT_EQ("                   >     1 #include <std", rows[1]);
      EXPECT_EQ("                   >      +io.h>        ", rows[2]);
    } else {
      EXPECT_EQ(c.out, run.out) << c.words[0];
    }
    EXPECT_EQ(c.err, run.err) << c.words[0];
  }
}

}  // namespace
}  // namespace duotext

namespace duotext {
namespace {

// A pair of files of the view's own cases, in a directory of their own.
class SideBySideCasesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // Runs "duotext a b /B:width" and more words on "a" and "b"; checks the
  // rows against the model (whole lines and trailing blanks compared, as
  // by default) and that each has exactly the width.
  std::string Run(const std::string& a, const std::string& b, int width,
                  std::vector<std::string> more = {}) {
    WriteFileWithStamp(dir_ + "/a", a);
    WriteFileWithStamp(dir_ + "/b", b);
    ProgramCall call;
    call.words = {"a", "b", "/B:" + std::to_string(width)};
    call.words.insert(call.words.end(), more.begin(), more.end());
    call.directory = dir_;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C.UTF-8"};
    ProgramRun run = RunBuiltProgram(call);
    EXPECT_EQ(0, run.status);
    // Switches that hold differing lines equal say so on standard error.
    lastErr_ = run.err;
    const bool rulesGiven =
        std::any_of(more.begin(), more.end(), [](const std::string& word) {
          return word.starts_with("/W") || word.starts_with("/T");
        });
    if (!rulesGiven) {
      EXPECT_EQ("", run.err);
    }
    if (more.empty()) {
      ModelOptions options;
      options.utf8 = true;
      options.width = 0;
      options.trailing = true;
      options.beside = width;
      EXPECT_EQ(RunModel(a, b, options).report, run.out) << width;
    }
    for (const std::string& row : Rows(run.out)) {
      EXPECT_EQ(width, ColumnsOf(row)) << width << ": " << Escaped(row);
    }
    return run.out;
  }

  std::string dir_;
  std::string lastErr_;
};

// Every character of a changed line, on rows of exactly the width: tabs,
// wide characters, combining marks and zero-width characters where they
// once let a tab through.
TEST_F(SideBySideCasesTest, WrappedRowsAtEveryWidth) {
  const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";
  const std::string acute = "\xcc\x81";
  std::string longA = "\tfield\t" + kanji + " cafe" + acute + " ";
  while (longA.size() < 400) {
    longA += "word\t" + kanji + "x" + acute;
  }
  std::string longB = longA;
  longB[longB.size() - 3] = 'Y';
  const std::string a =
      "same\n" + longA + "\n" + acute + "\tafter a mark\n" + "tail\n";
  const std::string b =
      "same\n" + longB + "\n" + "\t" + acute + "\tx\n" + "tail\n";
  for (int width : {20, 21, 80, 300}) {
    std::string out = Run(a, b, width);
    // The changed pair goes on over several rows (at 300 too: 400 bytes).
    EXPECT_NE(std::string::npos, out.find(" |      +")) << width;
    EXPECT_EQ(std::string::npos, out.find('\t')) << width;
  }
  // At 20 columns, a half holds two columns of text.
  // At 20 columns, a half holds two columns of text: each wide character
  // of the line on a row of its own.
  std::vector<std::string> rows = Rows(Run("ab" + kanji + "\n", "ab\n", 20));
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ("    1 ab |     1 ab ", rows[1]);
  EXPECT_EQ("     +" + kanji.substr(0, 3) + " |          ", rows[2]);
  EXPECT_EQ("     +" + kanji.substr(3) + " |          ", rows[3]);
}

// Changes that the compared width or stripped blanks once hid: visible
// unless /WIDTH or /TRAILING asks to hide them.
TEST_F(SideBySideCasesTest, EveryChangeShowsByDefault) {
  const std::string line(200, 'x');
  const struct {
    const char* what;
    std::string a;
    std::string b;
  } kCases[] = {
      {"past column 140", line + "\n", line.substr(0, 199) + "y\n"},
      {"trailing blanks only", "abc\n", "abc  \n"},
  };
  for (const auto& c : kCases) {
    std::string out = Run(c.a, c.b, 80);
    EXPECT_NE(std::string::npos, out.find(" | ")) << c.what;
    EXPECT_EQ(std::string::npos, out.find('~')) << c.what;
    // As the explicit switches say: the two lines are equal.
    std::string hidden = Run(c.a, c.b, 80, {"/W:140", "/T:OFF"});
    EXPECT_EQ(std::string::npos, hidden.find(" | ")) << c.what;
    EXPECT_NE(std::string::npos, lastErr_.find(" WARNING:  ")) << c.what;
  }
  std::vector<std::string> rows = Rows(Run(line + "\n", line + "y\n", 80));
  // The pair's last row shows file b's last character.
  EXPECT_EQ('y', rows.back()[rows.back().find_last_not_of(' ')]);
}

// One or two equal lines stand as they are; three and more between the
// context are folded.
TEST_F(SideBySideCasesTest, ShortStretchesShownWhole) {
  auto lines = [](int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i) {
      text += "line " + std::to_string(i) + "\n";
    }
    return text;
  };
  for (int between : {7, 8, 9, 10}) {
    const std::string a = "old\n" + lines(0, between) + "old\n";
    const std::string b = "new\n" + lines(0, between) + "new\n";
    std::string out = Run(a, b, 60, {"/L:1"});
    EXPECT_EQ(between > 8, out.find("equal lines)") != std::string::npos)
        << between;
    EXPECT_EQ(std::string::npos, out.find("equal line)")) << between;
    Run(a, b, 60);  // against the model
  }
  // Before the first block: three of context and up to two more.
  for (int before : {4, 5, 6}) {
    std::string out =
        Run(lines(0, before) + "a\n", lines(0, before) + "b\n", 60);
    EXPECT_EQ(before > 5, out.find("equal lines)") != std::string::npos)
        << before;
  }
}

// In a block of uneven sides each line stands beside the one it shares
// most with; in the view and in the coloured unified diff.
TEST_F(SideBySideCasesTest, UnevenBlocksPairLikeLines) {
  EXPECT_EQ(
      "a                         b                       \n"
      "    1 listen                  1 listen            \n"
      "                        >     2 # hardened        \n"
      "    2 Port 22           |     3 Port 2222         \n"
      "    3 end                     4 end               \n",
      Run("listen\nPort 22\nend\n", "listen\n# hardened\nPort 2222\nend\n",
          50));
  std::vector<std::string> five = {"// one", "// two", "int x;", "value = 18;",
                                   "int y;"};
  std::string many;
  for (const std::string& line : five) {
    many += line + "\n";
  }
  std::string out = Run("{\nvalue = 17;\n}\n", "{\n" + many + "}\n", 60);
  EXPECT_NE(std::string::npos, out.find("    2 value = 17;            |     5 "
                                        "value = 18;"))
      << out;
  out = Run("{\n" + many + "}\n", "{\nvalue = 17;\n}\n", 60);
  EXPECT_NE(std::string::npos, out.find("    5 value = 18;            |     2 "
                                        "value = 17;"))
      << out;
  // 200 against 300: each line beside its edited self, the new ones alone.
  std::string a;
  std::string b;
  for (int i = 0; i < 200; ++i) {
    a += "entry " + std::to_string(i) + " of the list\n";
    if (i % 2 == 0) {
      b += "inserted " + std::to_string(i) + "\n";
    }
    b += "entry " + std::to_string(i) + " of the list, edited\n";
  }
  out = Run("top\n" + a + "bottom\n", "top\n" + b + "bottom\n", 100);
  EXPECT_NE(std::string::npos,
            out.find("  201 entry 199 of the list                      |   301 "
                     "entry 199 of the list, edited"))
      << out;
  EXPECT_NE(std::string::npos, out.find("  >   299 inserted 198")) << out;

  // The unified diff, coloured: the same pairs, their differing bytes
  // marked.
  WriteFileWithStamp(dir_ + "/a", "listen\nPort 22\nend\n");
  WriteFileWithStamp(dir_ + "/b", "listen\n# hardened\nPort 2222\nend\n");
  ProgramCall call;
  call.words = {"a", "b", "/U", "/C"};
  call.directory = dir_;
  ProgramRun run = RunBuiltProgram(call);
  EXPECT_NE(std::string::npos,
            run.out.find("\x1b[31m-Port 22\x1b[0m\n\x1b[32m+# hardened\x1b[0m\n"
                         "\x1b[32m+Port 22\x1b[7m22\x1b[27m\x1b[0m\n"))
      << Escaped(run.out);
}

}  // namespace
}  // namespace duotext

namespace duotext {
namespace {

// A line of any length costs its record and no more: one of 20 million
// characters against itself changed at its end, and 5 million tabs, whole
// lines compared, every character wrapped onto its rows.
TEST(SideBySideMemoryTest, LongLinesCostTheirRecordsOnly) {
  const std::string dir = MakeTempDirectory();
  const struct {
    const char* what;
    std::string a;
    std::string b;
  } kCases[] = {
      // NOLINTBEGIN(bugprone-string-constructor): lines this long are the case.
      {"20M characters", std::string(20000000, 'x') + "\n",
       std::string(19999999, 'x') + "y\n"},
      {"5M tabs", std::string(5000000, '\t') + "\n",
       std::string(5000000, '\t') + "x\n"},
      // NOLINTEND(bugprone-string-constructor)
  };
  for (const auto& c : kCases) {
    WriteFileWithStamp(dir + "/a", c.a);
    WriteFileWithStamp(dir + "/b", c.b);
    int out = open("/dev/null", O_WRONLY);
    ASSERT_LE(0, out);
    ProgramCall launch;
    launch.words = {"a", "b", "/BESIDE:300", "/W:0"};
    launch.directory = dir;
    launch.out = out;
    ProgramRun finish = WaitProgram(StartProgram(launch));
    close(out);
    EXPECT_EQ(0, finish.status) << c.what;
    // Both records and the line being read, and little more (the laid-out
    // line once took 874 MB and the tabs 1.6 GB).
#ifdef DUOTEXT_SANITIZED_PROGRAM
    const long capKiB = 512 * 1024;
#else
    const long capKiB = 160 * 1024;
#endif
    EXPECT_GT(capKiB, finish.peakKiB) << c.what << ": peak memory in KiB";
  }
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

}  // namespace
}  // namespace duotext
