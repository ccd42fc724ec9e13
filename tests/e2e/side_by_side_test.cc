// /BESIDE as a user meets it: both files in rows of exactly the width,
// into a pipe at a table of widths and on a pseudo-terminal of its own
// width, with colour and without; tabs, wide characters, long lines and
// control characters; the width COLUMNS gives; the values it refuses.
#include <locale.h>

#include <cwchar>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/harness/program_runner.h"
#include "tests/model/model.h"

namespace duotext {
namespace {

// The columns a UTF-8 terminal gives "line".
int ColumnsOf(const std::string& line) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  locale_t before = uselocale(utf8);
  std::mbstate_t state{};
  int columns = 0;
  for (size_t at = 0; at < line.size();) {
    wchar_t c;
    size_t length =
        std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
    if (length == 0 || length > line.size()) {
      length = 1;
      state = std::mbstate_t{};
      columns += 1;
    } else {
      int width = wcwidth(c);
      columns += width < 0 ? 1 : width;
    }
    at += length;
  }
  uselocale(before);
  return columns;
}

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
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C.UTF-8"};
    call.environment.insert(call.environment.end(), environment.begin(),
                            environment.end());
    return call;
  }

  std::string dir_;
};

TEST_F(SideBySideTest, RowsOfExactlyTheWidthAsTheModelWritesThem) {
  for (int width : {40, 80, 161, 300}) {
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

TEST_F(SideBySideTest, WidthWhereNoneIsGiven) {
  const struct {
    std::vector<std::string> environment;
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
