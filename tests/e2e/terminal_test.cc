// What a terminal is shown: caret lines under the columns it displays,
// control characters of the compared files made visible, colour, and the
// help viewer on a terminal and on a dumb one. Each case runs the built
// program on a pseudo-terminal or into a file.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

constexpr char kEol[] = "\n";
constexpr char kSeparator[] =
    "           ********************************************";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + kEol;
  }
  return text;
}

// The report from its first block on: the header names the run's time and
// folder.
std::string Blocks(const std::string& report) {
  size_t start = report.find(kSeparator);
  return start == std::string::npos ? report : report.substr(start);
}

bool LocaleExists(const std::string& name) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  bool found = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  std::setlocale(LC_ALL, saved.c_str());
  return found;
}

// How a case reaches the program: its locale, its own environment (TERM
// and NO_COLOR included) and whether standard output is a terminal.
struct Setting {
  std::string locale;
  std::vector<std::string> environment;
  bool terminal;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  ProgramRun Run(const std::vector<std::string>& words, const Setting& s,
                 bool errorToo = false, const std::string& prompt = "",
                 const std::string& keys = "") {
    ProgramCall call;
    call.directory = dir_;
    call.words = words;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=" + s.locale};
    call.environment.insert(call.environment.end(), s.environment.begin(),
                            s.environment.end());
    return s.terminal ? RunOnTerminal(call, errorToo, prompt, keys)
                      : RunBuiltProgram(call);
  }

  std::string dir_;
};

const char kUtf8[] = "de_DE.UTF-8";
const char kLatin1[] = "de_DE.ISO-8859-1";

// One marked pair, lines 1 of both files, each the last of its file.
std::string MarkedPair(const std::string& a, const std::string& b,
                       const std::string& carets) {
  return Lines({kSeparator,
                " mismatch:    filea, Line 1 (before eof)   not equal to   ",
                " fileb, Line 1 (before eof):", "", "   a    1  " + a,
                "   b    1  " + b, "           " + carets, ""});
}

TEST_F(TerminalTest, CaretLinesAndControlCharacters) {
  const Setting pipeC = {"C", {"TERM=xterm"}, false};
  const Setting pipeUtf8 = {kUtf8, {"TERM=xterm"}, false};
  const Setting terminalC = {"C", {"TERM=xterm", "NO_COLOR=1"}, true};
  const Setting terminalUtf8 = {kUtf8, {"TERM=xterm", "NO_COLOR=1"}, true};
  const Setting terminalLatin1 = {kLatin1, {"TERM=xterm", "NO_COLOR=1"}, true};
  const std::string greeting =
      "Gr\xc3\xbc\xc3\x9f"
      "e aus M\xc3\xbcnchen: ";
  const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97x";  // two wide, one x
  const std::string kanjiB = "\xe6\xbc\xa2\xe5\xad\x90x";
  const std::string title = "say \x1b]0;pwned\x07 hi";
  const struct {
    const char* what;
    Setting setting;
    std::string a;
    std::string b;
    std::string expected;
  } kCases[] = {
      // A tab both lines hold stays a tab.
      {"tab", pipeC, "\tcc -O2", "\tcc -O3",
       MarkedPair("\tcc -O2", "\tcc -O3", "\t     ^")},
      // The C locale counts bytes, a UTF-8 locale characters.
      {"UTF-8 in C", pipeC, greeting + "x", greeting + "y",
       MarkedPair(greeting + "x", greeting + "y", std::string(22, ' ') + "^")},
      {"UTF-8", pipeUtf8, greeting + "x", greeting + "y",
       MarkedPair(greeting + "x", greeting + "y", std::string(19, ' ') + "^")},
      {"wide characters in C", pipeC, kanji, kanjiB,
       MarkedPair(kanji, kanjiB, "     ^ ")},
      {"wide characters", pipeUtf8, kanji, kanjiB,
       MarkedPair(kanji, kanjiB, "  ^^ ")},
      {"invalid UTF-8", pipeUtf8,
       "a\xff"
       "b",
       "a\xfe"
       "b",
       MarkedPair("a\xff"
                  "b",
                  "a\xfe"
                  "b",
                  " ^ ")},
      // Into a file a control is a byte as it stands and one column; on a
      // terminal it is shown, and its carets are as wide as it shows.
      {"escape into a file", pipeC, title, "say hi",
       MarkedPair(title, "say hi", "    " + std::string(13, '^'))},
      {"escape on a terminal", terminalC, title, "say hi",
       MarkedPair("say ^[]0;pwned^G hi", "say hi",
                  "    " + std::string(15, '^'))},
      {"C1 on a UTF-8 terminal", terminalUtf8,
       "\xc3\xbc\xc2\x9b"
       "31m",
       "\xc3\xbc\x9b"
       "31m",
       MarkedPair("\xc3\xbc\\x9b31m", "\xc3\xbc\\x9b31m", " ^^^^   ")},
      {"valid UTF-8 untouched on a terminal", terminalUtf8, kanji, kanjiB,
       MarkedPair(kanji, kanjiB, "  ^^ ")},
      // Latin-1: every byte 0x80-0x9F is a C1 code, the letters pass.
      {"C1 on a Latin-1 terminal", terminalLatin1,
       "\xfc\x9b"
       "x",
       "\xfcx", MarkedPair("\xfc\\x9bx", "\xfcx", " ^^^^^")},
  };
  std::string missing;
  for (const auto& c : kCases) {
    if (!LocaleExists(c.setting.locale)) {
      missing += " " + c.setting.locale;
      continue;
    }
    WriteFileWithStamp(dir_ + "/a.txt", c.a + "\n");
    WriteFileWithStamp(dir_ + "/b.txt", c.b + "\n");
    ProgramRun run = Run({"a.txt", "b.txt", "/M"}, c.setting);
    EXPECT_EQ(0, run.status) << c.what;
    EXPECT_EQ(c.expected, Blocks(run.out))
        << c.what << "\n"
        << DescribeMismatch(c.expected, Blocks(run.out));
  }
  if (!missing.empty()) {
    GTEST_SKIP() << "cases left out for want of a locale:" << missing;
  }
}

TEST_F(TerminalTest, Colour) {
  WriteFileWithStamp(dir_ + "/a.txt", "same\nold\nkeep\n");
  WriteFileWithStamp(dir_ + "/b.txt", "same\nnew\nkeep\nadded\n");
  const std::string coloured = Lines({
      kSeparator,
      "\x1b[1m mismatch:    filea, Line 2   not equal to   \x1b[0m",
      "\x1b[1m fileb, Line 2:\x1b[0m",
      "",
      "\x1b[31m   a    2  old\x1b[0m",
      "\x1b[32m   b    2  new\x1b[0m",
      "           \x1b[1m^^^\x1b[0m",
      "",
      kSeparator,
      "\x1b[1m extra text:  on fileb,  Before eof on filea\x1b[0m",
      "",
      "\x1b[32m   b    4  added\x1b[0m",
      " *** eof ***",
      "",
  });
  const std::string plain = Lines({
      kSeparator,
      " mismatch:    filea, Line 2   not equal to   ",
      " fileb, Line 2:",
      "",
      "   a    2  old",
      "   b    2  new",
      "           ^^^",
      "",
      kSeparator,
      " extra text:  on fileb,  Before eof on filea",
      "",
      "   b    4  added",
      " *** eof ***",
      "",
  });
  const struct {
    const char* what;
    std::string option;  // empty: none
    Setting setting;
    const std::string* expected;
  } kCases[] = {
      {"ON into a file", "/COLOR:ON", {"C", {}, false}, &coloured},
      {"a prefix into a file", "/c", {"C", {}, false}, &coloured},
      {"ON with NO_COLOR", "/COL:on", {"C", {"NO_COLOR=1"}, false}, &coloured},
      {"OFF on a terminal", "/C:OFF", {"C", {"TERM=xterm"}, true}, &plain},
      {"none into a file", "", {"C", {"TERM=xterm"}, false}, &plain},
      {"none on a terminal", "", {"C", {"TERM=xterm"}, true}, &coloured},
      {"none on a terminal, NO_COLOR empty",
       "",
       {"C", {"TERM=xterm", "NO_COLOR="}, true},
       &coloured},
      {"none on a terminal, NO_COLOR set",
       "",
       {"C", {"TERM=xterm", "NO_COLOR=1"}, true},
       &plain},
      {"none on a dumb terminal", "", {"C", {"TERM=dumb"}, true}, &plain},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> words = {"a.txt", "b.txt", "/M", "/L:1"};
    if (!c.option.empty()) {
      words.push_back(c.option);
    }
    ProgramRun run = Run(words, c.setting);
    EXPECT_EQ(0, run.status) << c.what;
    EXPECT_EQ(*c.expected, Blocks(run.out))
        << c.what << "\n"
        << DescribeMismatch(*c.expected, Blocks(run.out));
    // The header is never coloured.
    EXPECT_EQ(std::string::npos,
              run.out.substr(0, run.out.find(kSeparator)).find('\x1b'))
        << c.what;
  }
}

TEST_F(TerminalTest, HelpViewer) {
  ASSERT_EQ(0, system(("mkdir '" + dir_ + "/help'").c_str()));
  WriteFileWithStamp(
      dir_ + "/help/duotext.HLP",
      "col\tumn, over\bstrike, bell\x07, title\x1b]0;t\x07.\r\n");
  const std::string helpDir = "HELPDIR=" + dir_ + "/help/";
  const std::string raw =
      "col\tumn, over\bstrike, bell\x07, title\x1b]0;t\x07.";
  const struct {
    const char* what;
    std::vector<std::string> environment;
    bool drawn;  // paged with a footer; else plain text
  } kCases[] = {
      {"a terminal", {"TERM=xterm"}, true},
      {"a dumb terminal", {"TERM=dumb"}, false},
      {"no TERM", {}, false},
  };
  for (const auto& c : kCases) {
    Setting setting = {"C", c.environment, true};
    setting.environment.push_back(helpDir);
    ProgramRun run = Run({}, setting, true, "to exit Help file.", "\x1b");
    EXPECT_EQ(0, run.status) << c.what;
    if (c.drawn) {
      // Tab, backspace and bell reach the screen; the escape is shown.
      EXPECT_NE(
          std::string::npos,
          run.out.find("col\tumn, over\bstrike, bell\x07, title^[]0;t\x07."))
          << c.what;
      EXPECT_EQ(std::string::npos, run.out.find("\x1b]0;")) << c.what;
    } else {
      EXPECT_EQ("     " + raw + "\n", run.out) << c.what;
    }
  }
}

// One drawing of a help page as the terminal received it: the text of its
// lines (without the screen's control sequences), the row the footer was
// put on, and the footer's text.
struct Drawing {
  std::vector<std::string> lines;
  int footerRow = 0;
  std::string footer;
};

// "text" without its SGR sequences (ESC [ ... m).
std::string WithoutIntensity(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\x1b[") == 0) {
      size_t end = text.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

// The drawings of the help viewer in "screen", each after a clear.
std::vector<Drawing> Drawings(const std::string& screen) {
  const std::string kClear = "\x1b[H\x1b[2J";
  std::vector<Drawing> drawings;
  for (size_t at = screen.find(kClear); at != std::string::npos;) {
    size_t start = at + kClear.size();
    size_t next = screen.find(kClear, start);
    std::string part = screen.substr(start, next - start);
    Drawing drawing;
    size_t goTo = part.rfind(";3H");
    size_t escape = part.rfind("\x1b[", goTo);
    if (goTo != std::string::npos && escape != std::string::npos) {
      drawing.footerRow = std::atoi(part.c_str() + escape + 2);
      std::string footer = WithoutIntensity(part.substr(goTo + 3));
      drawing.footer = footer.substr(0, footer.find("\r\n"));
      std::string lines = WithoutIntensity(part.substr(0, escape));
      for (size_t end = lines.find("\r\n"); end != std::string::npos;
           end = lines.find("\r\n")) {
        drawing.lines.push_back(lines.substr(0, end));
        lines.erase(0, end + 2);
      }
    }
    drawings.push_back(drawing);
    at = next;
  }
  return drawings;
}

// The help viewer on terminals of several sizes: each page stands in the
// window, its footer on the last row, its lines cut at the width; Space
// turns the page, a resize draws it again at the new size, the down arrow
// scrolls a page taller than the window (and pages back on one that
// fits), q leaves.
TEST_F(TerminalTest, HelpViewerFitsTheWindow) {
  ASSERT_EQ(0, system(("mkdir '" + dir_ + "/help'").c_str()));
  // Three pages of 30 lines of 100 characters: taller and wider than the
  // smaller windows.
  auto text = [](int page, int line) {
    std::string start =
        "page " + std::to_string(page) + " line " + std::to_string(line) + " ";
    return start + std::string(100 - start.size(), '.');
  };
  std::string help;
  for (int page = 1; page <= 3; ++page) {
    for (int line = 1; line <= 30; ++line) {
      help += text(page, line) + "\r\n";
    }
    help += page < 3 ? ".PA\r\n" : "";
  }
  WriteFileWithStamp(dir_ + "/help/duotext.HLP", help);
  const std::string fullFooter =
      "Press 'PgDn' for next page 'PgUp' for previous, 'Esc' to exit Help "
      "file.";
  // What a drawing of "page" from its line "first" on a window of "size"
  // holds.
  auto expected = [&](int page, TerminalSize size, int first = 1) {
    Drawing drawing;
    int last = std::min(30, first + size.rows - 2);
    for (int line = first; line <= last; ++line) {
      // A help line keeps 80 characters.
      drawing.lines.push_back(
          ("     " + text(page, line).substr(0, 80)).substr(0, size.columns));
    }
    drawing.footerRow = size.rows;
    drawing.footer = fullFooter.substr(0, size.columns - 3);
    return drawing;
  };
  const struct {
    TerminalSize size;
    TerminalSize resized;
  } kCases[] = {
      {{10, 60}, {24, 80}},
      {{24, 80}, {50, 200}},
      {{50, 200}, {10, 60}},
  };
  for (const auto& c : kCases) {
    std::string what =
        std::to_string(c.size.rows) + "x" + std::to_string(c.size.columns);
    ProgramCall call;
    call.directory = dir_;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C",
                        "TERM=xterm", "HELPDIR=" + dir_ + "/help/"};
    ProgramRun run = RunOnTerminal(call, true, c.size,
                                   {{"Press ", 1, {0, 0}, " "},
                                    {"Press ", 2, c.resized, ""},
                                    {"Press ", 3, {0, 0}, "\x1b[B"},
                                    {"Press ", 4, {0, 0}, "q"}});
    EXPECT_EQ(0, run.status) << what;
    std::vector<Drawing> drawings = Drawings(run.out);
    ASSERT_EQ(4u, drawings.size()) << what << "\n" << Escaped(run.out);
    const bool tall = 30 > c.resized.rows - 1;
    const Drawing kExpected[] = {
        expected(1, c.size), expected(2, c.size), expected(2, c.resized),
        tall ? expected(2, c.resized, 2) : expected(1, c.resized)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(kExpected[i].lines, drawings[i].lines) << what << " #" << i;
      EXPECT_EQ(kExpected[i].footerRow, drawings[i].footerRow)
          << what << " #" << i;
      EXPECT_EQ(kExpected[i].footer, drawings[i].footer) << what << " #" << i;
    }
  }
}

}  // namespace
}  // namespace duotext
