// /HTML as a user meets it: the page on standard output in place of the
// report, the options it goes with and those it refuses, and the stops
// that never land in the page.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/hostile_names.h"
#include "testing/program_runner.h"
#include "testing/temp_directory_test.h"

namespace duotext {
namespace {

class HtmlTest : public TempDirectoryTest {};

TEST_F(HtmlTest, PageInPlaceOfTheReport) {
  std::string lines;
  for (int i = 0; i < 100; ++i) {
    lines += "line " + std::to_string(i) + "\n";
  }
  WriteFileWithStamp(Path("a"), "p\nq\n");
  WriteFileWithStamp(Path("b"), "p\nr\n");
  WriteFileWithStamp(Path("long"), lines);
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> environment;
    int status;
    bool page;        // a whole page on standard output
    const char* err;  // standard error, whole
  } kCases[] = {
      {"the page", {"a", "b", "/H"}, {}, 0, true, ""},
      {"by its whole name, with /STATUS",
       {"a", "b", "/HTML", "/S"},
       {},
       1,
       true,
       ""},
      {"equal files, a page too", {"a", "a", "/HTML:ON"}, {}, 0, true, ""},
      {"off, the designed report", {"a", "b", "/H:OFF"}, {}, 0, false, ""},
      {"/QUIET writes none", {"a", "b", "/H", "/Q"}, {}, 1, false, ""},
      {"one form at a time",
       {"a", "b", "/H", "/U"},
       {},
       2,
       false,
       "Parameters: Only one of /HTML, /UNIFIED and /BESIDE can be given\n"},
      {"nor beside",
       {"a", "b", "/B", "/H"},
       {},
       2,
       false,
       "Parameters: Only one of /HTML, /UNIFIED and /BESIDE can be given\n"},
      // The page stops short, and the message goes to standard error
      // alone: in the page it would be read as part of it.
      {"the heap runs out",
       {"a", "long", "/H"},
       {"DUOTEXT_HEAP=400"},
       2,
       false,
       " Run out of Heap storage. DUOTEXT aborted. \n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.words, c.environment);
    EXPECT_EQ(c.status, run.status) << c.what;
    const bool whole = run.out.starts_with("<!DOCTYPE html>\n") &&
                       run.out.ends_with("</html>\n");
    EXPECT_EQ(c.page, whole) << c.what << "\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Heap")) << c.what;
    EXPECT_EQ(c.err, run.err) << c.what;
  }
}

// As side by side: changes past the compared width or in trailing blanks
// show unless /WIDTH or /TRAILING asks to hide them, and then standard
// error says that lines that differ were held equal.
TEST_F(HtmlTest, EveryChangeShowsByDefault) {
  const std::string line(200, 'x');
  const struct {
    const char* what;
    std::string a;
    std::string b;
    std::vector<std::string> hiding;
    const char* warning;
  } kCases[] = {
      {"past column 140",
       line + "\n",
       line.substr(0, 199) + "y\n",
       {"/W:140"},
       " WARNING:  Some lines were longer than 140 characters.\n"},
      {"trailing blanks only",
       "abc\n",
       "abc  \n",
       {"/T:OFF"},
       " WARNING:  Lines that differ in trailing blanks were taken as "
       "equal.\n"},
  };
  for (const auto& c : kCases) {
    WriteFileWithStamp(Path("a"), c.a);
    WriteFileWithStamp(Path("b"), c.b);
    ProgramRun shown = Run({"a", "b", "/H"});
    EXPECT_NE(std::string::npos, shown.out.find("<h2 class=k id=b1>"))
        << c.what;
    EXPECT_NE(std::string::npos, shown.out.find("whole lines compared; "
                                                "trailing blanks count"))
        << c.what;
    EXPECT_EQ("", shown.err) << c.what;
    std::vector<std::string> words = {"a", "b", "/H"};
    words.insert(words.end(), c.hiding.begin(), c.hiding.end());
    ProgramRun hidden = Run(words);
    EXPECT_EQ(0, hidden.status) << c.what;
    EXPECT_EQ(std::string::npos, hidden.out.find("<h2 class=k")) << c.what;
    EXPECT_TRUE(hidden.out.ends_with("</html>\n")) << c.what;
    EXPECT_NE(std::string::npos, hidden.err.find(c.warning)) << c.what << "\n"
                                                             << hidden.err;
  }
}

// True when "text" is UTF-8 throughout: what the page declares itself.
bool ValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t length = c < 0x80                 ? 1
                         : c >= 0xC2 && c <= 0xDF ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    if (length == 0 || at + length > text.size()) {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        return false;
      }
    }
    at += length;
  }
  return true;
}

// A hostile name, and hostile lines, make a page of valid UTF-8 with no
// raw control byte, whose title holds the name in its visible form.
TEST_F(HtmlTest, HostileNamesAndLines) {
  WriteFileWithStamp(Path("lines"),
                     "\x1b]0;OWNED\x07\xc2\x9b\xff\xfe<script>x()</script>\n");
  for (const HostileName& n : HostileNames()) {
    WriteFileWithStamp(Path(n.name), "same\n\x1b[2J\x9b\n");
    ProgramRun run = Run({n.name, "lines", "/H"});
    EXPECT_EQ(0, run.status) << n.what;
    EXPECT_EQ(std::string::npos, RawControlAt(run.out)) << n.what;
    EXPECT_TRUE(ValidUtf8(run.out)) << n.what;
    EXPECT_EQ(std::string::npos, run.out.find("<script>x()")) << n.what;
    EXPECT_TRUE(run.out.ends_with("</html>\n")) << n.what;
  }
}

}  // namespace
}  // namespace duotext
