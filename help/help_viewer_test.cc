/*
 * Tests finding, loading and paging the help file, using real files in temporary directories and
 * comparing the text recorded from the screen character for character. Paging cases go through
 * PageThrough, which writes the bytes, points helpFilePath at them, installs a ScriptedConsole,
 * loads a HelpBuffer and pages until the key script makes the viewer leave. Footer, Page and Shown
 * build the expected recordings. The console backend and helpFilePath are global state: a test
 * sets the path (or has FindHelpFile derive it) before using it, and puts back a backend it
 * replaced. Loads that must end the program run in death tests, with a plain console on standard
 * error.
 */
#include "help/help_viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "terminal/console.h"

namespace duotext {
namespace {

namespace fs = std::filesystem;

// Records what the viewer does to the screen as text: "\f" clears, "@c,r"
// moves the cursor, "{" and "}" switch to high and back to low intensity,
// "\n" ends a line. Keys come from a script; after it, the input has ended.
// The screen has "rows" and "columns"; each kKeyRedraw in the script gives
// it the next size of "sizes", when there is one.
class ScriptedConsole : public ConsoleBackend {
 public:
  // Rows come first, so {10, 60} is 10 rows of 60 columns.
  struct Size {
    int rows;
    int columns;
  };

  // The default 132 columns hold the 5-column indent and the 80 characters kept of a line (85
  // columns), so plain text is cut at the window's edge only in cases that pass a narrower size.
  explicit ScriptedConsole(std::vector<int> keys, Size size = {25, 132},
                           std::vector<Size> sizes = {})
      : keys_(std::move(keys)), size_(size), sizes_(std::move(sizes)) {
    // Installs this object as the backend for as long as it lives. Because the destructor puts
    // back the one found here, nested consoles must be destroyed in the reverse order of their
    // creation.
    previous_ = SetConsoleBackend(this);
  }
  ~ScriptedConsole() override { SetConsoleBackend(previous_); }

  bool IsTerminal() const override { return true; }
  int Rows() override { return size_.rows; }
  int Columns() override { return size_.columns; }
  void ClearScreen() override { screen += "\f"; }
  void GotoXY(int column, int row) override {
    screen += "@" + std::to_string(column) + "," + std::to_string(row);
  }
  // Leaves no trace in "screen", so the expected strings say nothing about calls to it.
  void TextColor15() override {}
  // Only a real change is recorded: a call while the intensity is already low adds nothing, so
  // expected strings do not depend on redundant switches.
  void LowVideo() override {
    if (high_) {
      screen += "}";
    }
    high_ = false;
  }
  void HighVideo() override {
    if (!high_) {
      screen += "{";
    }
    high_ = true;
  }
  // Appends the bytes untouched, so a control character that the viewer passes on raw shows up raw
  // in the recording.
  void WriteText(std::string_view text) override { screen += text; }
  void EndLine() override { screen += "\n"; }
  int ReadKey() override {
    // "next_" stays at the end of the script, so further reads keep giving the end of input and
    // UnreadKeys stays at 0.
    if (next_ == keys_.size()) {
      return kKeyEndOfInput;
    }
    int key = keys_[next_++];
    // The size changes before the key is handed over, so a viewer that asks for the size when it
    // redraws already gets the new one. Once "sizes_" is used up, a redraw keeps the current size.
    if (key == kKeyRedraw && nextSize_ < sizes_.size()) {
      size_ = sizes_[nextSize_++];
    }
    return key;
  }

  // Counts codes, not key presses: an unread extended key counts as two, its 0 and the code after
  // it.
  size_t UnreadKeys() const { return keys_.size() - next_; }

  std::string screen;

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
  Size size_;
  std::vector<Size> sizes_;
  size_t nextSize_ = 0;
  bool high_ = false;
  // Not owned; it has to outlive this object, whose destructor installs it again.
  ConsoleBackend* previous_;
};

// The whole footer on a 25-row screen, as a macro so that it joins neighbouring string literals.
// Without the position and the braces it has 72 characters, so from column 3 it needs a window of
// at least 75 columns to appear uncut.
#define FOOTER                                                           \
  "@3,25Press {'PgDn'} for next page {'PgUp'} for previous, {'Esc'} to " \
  "exit Help file."

// Owns a fresh directory and removes it with its contents when destroyed. It must not be copied,
// since each copy would remove the same directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (fs::temp_directory_path() / "help_viewer_XXXXXX").string();
    // mkdtemp fills in the X's inside "pattern" itself, which is why a writable string is passed;
    // "path_" then takes its own copy of the result.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string file = path_ + "/" + name;
    // Lets "name" contain folders, as in "help/duotext.HLP".
    fs::create_directories(fs::path(file).parent_path());
    // Binary mode keeps CR, LF and Ctrl-Z bytes as given. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before a caller reads the file.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Loads "bytes" as the help file and pages through it with "keys" on a
// screen of "size", which each redraw in "keys" changes to the next of
// "sizes".
std::unique_ptr<ScriptedConsole> PageThrough(
    const std::string& bytes, std::vector<int> keys,
    ScriptedConsole::Size size = {25, 132},
    std::vector<ScriptedConsole::Size> sizes = {}) {
  // The directory is gone once this function returns, which does no harm as the lines are in
  // "buffer" before paging starts. The returned console, however, stays installed until the caller
  // drops it.
  TempDir dir;
  helpFilePath = dir.Write("duotext.HLP", bytes);
  auto console = std::make_unique<ScriptedConsole>(std::move(keys), size,
                                                   std::move(sizes));
  auto buffer = std::make_unique<HelpBuffer>();
  LoadHelpFile(buffer.get());
  PageHelp(*buffer);
  return console;
}

constexpr int kEsc = 27;
// Each of these expands to two list items: the 0 that announces an extended key and the code that
// follows it.
#define PGDN 0, 81
#define PGUP 0, 73
#define DOWN 0, 80

// Every drawing starts with "\f" and leaving by Esc adds a final "\n", so the strings show how
// often a page was drawn. With {PGDN, PGUP, 'n', kEsc, 'n'} on a single page, the first drawing
// and three keys make four copies, Esc ends them, and the last 'n' stays unread. Paging past
// either end draws the same page again, while a dropped key draws nothing.
TEST(PageHelpTest, KeysMoveBetweenPages) {
  const std::string kThreePages = "a\r\n.PA\r\nb\r\n.PA\r\nc\r\n";
  static const struct {
    const char* name;
    std::string file;
    std::vector<int> keys;
    std::string screen;
    // Codes still in the script after the viewer returned; shows that it stopped reading at the
    // key that made it leave.
    size_t unread;
  } kCases[] = {
      {"one page without page breaks comes back on every key",
       "a\r\nb",
       {PGDN, PGUP, 'n', kEsc, 'n'},
       "\f     a\n     b\n" FOOTER "\f     a\n     b\n" FOOTER
       "\f     a\n     b\n" FOOTER "\f     a\n     b\n" FOOTER "\n",
       1},
      {"forward past the last page and back past the first",
       kThreePages,
       {'n', 'N', 'n', 'p', 'P', 'p', kEsc},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\f     c\n" FOOTER
       "\f     c\n" FOOTER "\f     b\n" FOOTER "\f     a\n" FOOTER
       "\f     a\n" FOOTER "\n",
       0},
      {"PgDn, PgUp and the down arrow, which pages back",
       kThreePages,
       {PGDN, PGDN, DOWN, PGUP, kEsc},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\f     c\n" FOOTER
       "\f     b\n" FOOTER "\f     a\n" FOOTER "\n",
       0},
      {"keys that do not act are dropped",
       "a\r\n.PA\r\nb",
       {'x', 'I', 13, 0, 59, 0, 72, 0, 77, 'n', kEsc},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\n",
       0},
      {"Space turns the page and q leaves, as in other pagers",
       "a\r\n.PA\r\nb",
       {' ', ' ', 'q', 'n'},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\f     b\n" FOOTER "\n",
       1},
      {"Q leaves too", "a", {'Q', 'n'}, "\f     a\n" FOOTER "\n", 1},
      {"extended lower-case codes act upper-cased",
       "a\r\n.PA\r\nb",
       {0, 'n', 0, 'i', 0, 'q', kEsc},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\f     a\n" FOOTER
       "\f     b\n" FOOTER "\n",
       0},
      {"a page break first gives an empty first page",
       ".PA\r\na",
       {'n', 'p', kEsc},
       "\f" FOOTER "\f     a\n" FOOTER "\f" FOOTER "\n",
       0},
      {"two page breaks in a row give an empty page between",
       "a\r\n.PA\r\n.PA\r\nb",
       {'n', 'n', 'p', kEsc},
       "\f     a\n" FOOTER "\f" FOOTER "\f     b\n" FOOTER "\f" FOOTER "\n",
       0},
      {"a page break last: forward on its page leaves without a line end",
       "a\r\n.PA\r\n",
       {'n', kEsc},
       "\f     a\n" FOOTER,
       1},
      {"the end of input leaves like Esc",
       "a",
       {'x'},
       "\f     a\n" FOOTER "\n",
       0},
      {"a highlight left on lasts to the end of its page only",
       "\x02on\r\nstill\x02off\x02on\r\n.PA\r\nnext",
       {'n', kEsc},
       "\f     {on\n     still}off{on\n@3,25}Press {'PgDn'} for next page "
       "{'PgUp'} for previous, {'Esc'} to exit Help file.\f     next\n" FOOTER
       "\n",
       0},
      {"a redraw draws the page it stands on again, even between the two "
       "codes of an extended key",
       kThreePages,
       {'n', kKeyRedraw, 0, kKeyRedraw, 'n', kEsc},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\f     b\n" FOOTER
       "\f     b\n" FOOTER "\f     c\n" FOOTER "\n",
       0},
      {"an empty file shows nothing and reads no key", "", {kEsc}, "", 1},
      {"look-alikes of the page break are text",
       ".pa\r\n .PA\r\n.PA \r\n.PAX",
       {kEsc},
       "\f     .pa\n      .PA\n     .PA \n     .PAX\n" FOOTER "\n",
       0},
  };
  for (const auto& c : kCases) {
    // Each console dies at the end of its pass and restores the backend before the next one is
    // installed.
    auto console = PageThrough(c.file, c.keys);
    EXPECT_EQ(c.screen, console->screen) << c.name;
    EXPECT_EQ(c.unread, console->UnreadKeys()) << c.name;
  }
}

// Covers how the bytes of a file become lines. In the intensity case, the switch and 79 x's make
// up the 80 characters, so "yz" is dropped; the highlight is still on at the footer, so "}"
// follows the cursor move, and substr(5) skips the "@3,25" already written.
TEST(PageHelpTest, LinesAsShown) {
  const std::string k80(80, 'x');
  static const struct {
    const char* name;
    std::string file;
    std::string screen;
  } kCases[] = {
      {"a line is cut at 80 characters", k80 + "yz",
       "\f     " + k80 + "\n" FOOTER "\n"},
      {"the intensity switch counts toward the 80",
       "\x02" + k80.substr(1) + "yz",
       "\f     {" + k80.substr(1) + "\n@3,25}" + std::string(FOOTER).substr(5) +
           "\n"},
      {"tab, backspace and bell reach the screen, other controls are shown",
       "a\x1b[2Jb\x07\tc\x7f\bd\x9b\xc2\x85",
       "\f     a^[[2Jb\x07\tc^?\bd\\x9b\\x85\n" FOOTER "\n"},
      {"CR ends a line and LF after it is skipped", "a\rb\r\nc\rd\r\r\ne",
       "\f     a\n     b\n     c\n     d\n     \n     e\n" FOOTER "\n"},
      {"LF ends a line", "a\nb\n\nc\n",
       "\f     a\n     b\n     \n     c\n" FOOTER "\n"},
      // One bare LF makes LF ends: a CR before an LF is dropped, any
      // other CR is text.
      {"mixed line ends", "a\r\nb\nc\rd\r\ne",
       "\f     a\n     b\n     c^Md\n     e\n" FOOTER "\n"},
      {"Ctrl-Z padding ends the text", "a\r\n\x1a\x1a\x1a",
       "\f     a\n" FOOTER "\n"},
      {"a Ctrl-Z that text follows is text", "a\r\n\x1a.PA\r\nshown",
       "\f     a\n     ^Z.PA\n     shown\n" FOOTER "\n"},
  };
  for (const auto& c : kCases) {
    auto console = PageThrough(c.file, {kEsc});
    EXPECT_EQ(c.screen, console->screen) << c.name;
  }
}

// The footer as a screen of "rows" rows and "columns" columns shows it.
std::string Footer(int rows, int columns) {
  // The pieces at odd indexes are the key names, shown in high intensity.
  static const char* const kPieces[] = {
      "Press ",          "'PgDn'", " for next page ",    "'PgUp'",
      " for previous, ", "'Esc'",  " to exit Help file."};
  std::string footer = "@3," + std::to_string(rows);
  // Columns 3 to the one before the last.
  size_t room = static_cast<size_t>(std::max(columns - 3, 0));
  for (size_t i = 0; i < std::size(kPieces); ++i) {
    // "text" has at most "room" characters, so the subtraction below cannot wrap. With "room" at 0
    // the remaining pieces come out empty.
    std::string text = std::string(kPieces[i]).substr(0, room);
    room -= text.size();
    // The switches are recorded even around empty pieces: 6 columns leave room for 3 characters,
    // giving "Pre{}{}{}".
    footer += (i % 2 == 1 ? "{" : i > 0 ? "}" : "") + text;
  }
  return footer;
}

// A drawn page: "lines" as shown, each after its indent, and the footer.
std::string Page(const std::vector<std::string>& lines, int rows, int columns) {
  // Suits pages without a highlight, as no intensity switch is placed before the footer. Indents
  // must already be part of "lines".
  std::string page = "\f";
  for (const std::string& line : lines) {
    page += line + "\n";
  }
  return page + Footer(rows, columns);
}

// "     line N" for N from "first" to "last".
std::vector<std::string> Shown(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) {
    lines.push_back("     line " + std::to_string(i));
  }
  return lines;
}

TEST(PageHelpTest, FooterFitsTheWindow) {
  // Checks Footer against literal text before other cases rely on it. At 60 columns the room is
  // 57: the first six pieces take 53, leaving " to " of the last one.
  EXPECT_EQ(FOOTER, Footer(25, 80));
  EXPECT_EQ(
      "@3,10Press {'PgDn'} for next page {'PgUp'} for previous, {'Esc'} to ",
      Footer(10, 60));
  // At 6 columns the line "     a" just fits, while the footer stops one column short of the edge.
  for (int columns : {132, 60, 20, 6}) {
    auto console = PageThrough("a", {kEsc}, {10, columns});
    EXPECT_EQ("\f     a\n" + Footer(10, columns) + "\n", console->screen)
        << columns;
  }
}

// Pages on windows of other sizes than the designed 25 rows of 80
// columns: the footer on the last row, the page in the rows above it,
// lines and footer cut at the width, a tall page scrolled by the arrows.
TEST(PageHelpTest, WindowsOfAnySize) {
  std::string twelve;
  for (int i = 1; i <= 12; ++i) {
    twelve += "line " + std::to_string(i) + "\r\n";
  }
  const std::string twoPages = twelve + ".PA\r\nlast\r\n";
  // Cut at 60 columns after the indent, 55 of these remain. Behind "\tx\x1b" it is 49: the indent
  // takes 5 columns, the tab reaches 8, "x" 9 and "^[" 11.
  const std::string wide(100, 'w');
  static const struct {
    const char* name;
    std::string file;
    ScriptedConsole::Size size;
    std::vector<ScriptedConsole::Size> sizes;
    std::vector<int> keys;
    std::string screen;
  } kCases[] = {
      {"lines and the footer cut at 60 columns",
       wide + "\r\n\tx\x1b" + wide,
       {10, 60},
       {},
       {kEsc},
       Page({"     " + wide.substr(0, 55), "     \tx^[" + wide.substr(0, 49)},
            10, 60) +
           "\n"},
      {"a page taller than the window scrolls inside it and no further",
       twoPages,
       {10, 60},
       {},
       {DOWN, DOWN, DOWN, DOWN, 0, 72, PGDN, 0, 72, kEsc},
       Page(Shown(1, 9), 10, 60) + Page(Shown(2, 10), 10, 60) +
           Page(Shown(3, 11), 10, 60) + Page(Shown(4, 12), 10, 60) +
           Page(Shown(4, 12), 10, 60) + Page(Shown(3, 11), 10, 60) +
           Page({"     last"}, 10, 60) + "\n"},
      // On a page that fits, the down arrow pages back as ever.
      {"the arrows on a page that fits",
       twoPages,
       {24, 80},
       {},
       {PGDN, 0, 72, DOWN, kEsc},
       Page(Shown(1, 12), 24, 80) + Page({"     last"}, 24, 80) +
           Page(Shown(1, 12), 24, 80) + "\n"},
      {"a resize draws the page again at the new size",
       twelve,
       {10, 60},
       {{50, 200}, {8, 40}},
       {DOWN, DOWN, kKeyRedraw, kKeyRedraw, kEsc},
       Page(Shown(1, 9), 10, 60) + Page(Shown(2, 10), 10, 60) +
           Page(Shown(3, 11), 10, 60) + Page(Shown(1, 12), 50, 200) +
           Page(Shown(1, 7), 8, 40) + "\n"},
      // The switch of a line scrolled out of the window still counts.
      {"a highlight from above the window",
       "\x02on\r\nx\r\ny\x02off\r\nz\r\n",
       {3, 80},
       {},
       {DOWN, kEsc},
       "\f     {on\n     x\n@3,3}" + Footer(3, 80).substr(4) +
           "\f{     x\n"
           "     y}off\n" +
           Footer(3, 80) + "\n"},
  };
  for (const auto& c : kCases) {
    auto console = PageThrough(c.file, c.keys, c.size, c.sizes);
    EXPECT_EQ(c.screen, console->screen) << c.name << "\n" << console->screen;
  }
}

TEST(PageHelpTest, WideCharactersAreCutWhole) {
  // Copied into a string, because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    // The failed call left the locale as it was, so there is nothing to restore.
    GTEST_SKIP() << "no UTF-8 locale";
  }
  // Eight characters of two columns each: 5 + 16 columns; at 20, seven
  // fit whole and the eighth does not start.
  std::string kanji;
  // Each character is three bytes long, hence the 7 * 3 bytes expected below. Seven end at column
  // 19, and the eighth would need columns 20 and 21.
  for (int i = 0; i < 8; ++i) {
    kanji += "\xe6\xbc\xa2";
  }
  auto console = PageThrough(kanji + "\r\n", {kEsc}, {25, 20});
  // Restored as soon as paging is done, since the locale belongs to the whole process and later
  // tests would inherit it.
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(Page({"     " + kanji.substr(0, 7 * 3)}, 25, 20) + "\n",
            console->screen);
}

// The same code can act differently after a 0: 'q' alone leaves, but as an extended code it pages
// forward like 81, which is 'Q'. An extended 'p' pages back even on a scrollable page, where 80,
// the code of 'P', moves down a line.
TEST(HelpKeyActionTest, KeysAndWhatTheyDo) {
  using A = HelpAction;
  static const struct {
    int code;
    int extended;
    bool scrollable;
    HelpAction action;
  } kCases[] = {
      {'n', 0, false, A::NextPage},    {'N', 0, false, A::NextPage},
      {' ', 0, true, A::NextPage},     {'p', 0, false, A::PreviousPage},
      {'P', 0, true, A::PreviousPage}, {27, 0, false, A::Leave},
      {'q', 0, false, A::Leave},       {'Q', 0, true, A::Leave},
      {'I', 0, false, A::None},        {'x', 0, false, A::None},
      {13, 0, false, A::None},         {0, 81, false, A::NextPage},
      {0, 73, true, A::PreviousPage},  {0, 80, false, A::PreviousPage},
      {0, 80, true, A::LineDown},      {0, 72, true, A::LineUp},
      {0, 72, false, A::None},         {0, 'q', false, A::NextPage},
      {0, 'i', true, A::PreviousPage}, {0, 'n', false, A::NextPage},
      {0, 'p', true, A::PreviousPage}, {0, 27, false, A::Leave},
      {0, 59, false, A::None},         {0, 77, true, A::None},
  };
  for (const auto& c : kCases) {
    // Cast to int so that a failure prints the actions as plain numbers.
    EXPECT_EQ(static_cast<int>(c.action),
              static_cast<int>(HelpKeyAction(c.code, c.extended, c.scrollable)))
        << c.code << " " << c.extended << " " << c.scrollable;
  }
}

// "count" numbered lines joined by "end", then "after".
std::string NumberedLines(int count, const std::string& end,
                          const std::string& after) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    // The last line gets no line end here; "after" decides how the text finishes.
    text += "line " + std::to_string(i) + (i < count ? end : "");
  }
  return text + after;
}

const char* const kHelpLineEnds[] = {"\r\n", "\n"};

TEST(LoadHelpFileTest, AcceptsTwoHundredLines) {
  for (std::string end : kHelpLineEnds) {
    // None of these endings may count as a line of its own: with a final line end or Ctrl-Z
    // padding, the text still has 200 lines and slot 0 holds "201".
    for (const std::string& after :
         {std::string(), end, end + "\x1a", end + "\x1a\x1a\x1a"}) {
      TempDir dir;
      helpFilePath = dir.Write("duotext.HLP", NumberedLines(200, end, after));
      auto buffer = std::make_unique<HelpBuffer>();
      LoadHelpFile(buffer.get());
      EXPECT_EQ("201", buffer->slots[0]) << "line end " << end.size();
      EXPECT_EQ("line 199", buffer->slots[199]) << "line end " << end.size();
      EXPECT_EQ("line 200", buffer->slots[200]) << "line end " << end.size();
    }
  }
}

TEST(LoadHelpFileTest, RefusesTheTwoHundredAndFirstLine) {
  for (std::string end : kHelpLineEnds) {
    TempDir dir;
    helpFilePath = dir.Write("duotext.HLP", NumberedLines(201, end, end));
    // A death test matches its pattern against the child's standard error, so the message has to
    // be written there.
    auto plain = MakePlainConsole(STDERR_FILENO);
    ConsoleBackend* previous = SetConsoleBackend(plain.get());
    auto buffer = std::make_unique<HelpBuffer>();
    // LoadHelpFile ends the program, so it runs in a child process; the test itself goes on and
    // must restore the backend.
    EXPECT_EXIT(LoadHelpFile(buffer.get()), testing::ExitedWithCode(2),
                "^Internal HELP buffer too small \\(200 lines\\)\n$")
        << "line end " << end.size();
    // Has to happen before "plain" is destroyed at the end of the pass, or the global backend
    // would dangle.
    SetConsoleBackend(previous);
  }
}

// A help file that cannot be read stops with the error number, named on
// the console.
TEST(LoadHelpFileTest, ReadFailuresStopWithTheErrorNumber) {
  TempDir dir;
  // The paths lie in this run's temporary directory, and the second is that directory itself. The
  // expected exit status is the errno value.
  const struct {
    std::string path;
    int status;
    std::string message;
  } kCases[] = {
      {dir.path() + "/missing.HLP", ENOENT, "No such file or directory"},
      {dir.path(), EISDIR, "Is a directory"},
  };
  for (const auto& c : kCases) {
    helpFilePath = c.path;
    auto plain = MakePlainConsole(STDERR_FILENO);
    ConsoleBackend* previous = SetConsoleBackend(plain.get());
    auto buffer = std::make_unique<HelpBuffer>();
    EXPECT_EXIT(LoadHelpFile(buffer.get()), testing::ExitedWithCode(c.status),
                "^ I/O error " + std::to_string(c.status) + ": " + c.message +
                    ": " + c.path + "\n$");
    SetConsoleBackend(previous);
  }
}

struct FindCase {
  const char* name;
  std::vector<std::string> files;  // created under the directory
  std::string helpDir;             // "" for unset; "$" stands for the dir
  std::string programPath;
  std::string dataDir;
  bool found;
  std::string helpFilePath;
  std::string noHelpMessage;  // what ShowNoHelp writes when not found
};

std::string Expand(const std::string& text, const std::string& dir) {
  std::string result = text;
  // Each search resumes behind the inserted text, so a "$" inside "dir" is not expanded again and
  // the loop ends. With "/tmp/h" as "dir", "$/bin/duotext" becomes "/tmp/h/bin/duotext".
  for (size_t at = result.find('$'); at != std::string::npos;
       at = result.find('$', at + dir.size())) {
    result.replace(at, 1, dir);
  }
  return result;
}

// Some cases put a file at a place that must not win: with HELPDIR set, a copy beside the program
// or in the data directory is ignored even when the named folder has none. The expected names also
// rely on helpExtension being "HLP", which is not set here.
TEST(FindHelpFileTest, LocatesTheHelpFile) {
  static const FindCase kCases[] = {
      {"HELPDIR with the final slash",
       {"help/duotext.HLP", "bin/duotext.HLP"},
       "$/help/",
       "$/bin/duotext",
       "",
       true,
       "$/help/duotext.HLP",
       ""},
      {"HELPDIR without the final slash names the folder all the same",
       {"help/duotext.HLP", "bin/duotext.HLP", "share/duotext.HLP"},
       "$/help",
       "$/bin/duotext",
       "$/share",
       true,
       "$/help/duotext.HLP",
       ""},
      {"HELPDIR names a folder without the help file",
       {"bin/duotext.HLP", "share/duotext.HLP"},
       "$/help",
       "$/bin/duotext",
       "$/share",
       false,
       "$/help/duotext.HLP",
       "@2,25No help available for command duotext. Press <RETURN>\n"},
      {"a name with control characters is shown visibly",
       {},
       "$/",
       "$/bin/x\x1b]0;t\x07\x9b",
       "",
       false,
       "$/x\x1b]0;t\x07\x9b.HLP",
       "@2,25No help available for command x^[]0;t^G\\x9b. Press <RETURN>\n"},
      {"HELPDIR keeps the program name up to its first dot",
       {"help/duo.HLP"},
       "$/help/",
       "$/bin/duo.text.exe",
       "",
       true,
       "$/help/duo.HLP",
       ""},
      {"beside the program",
       {"bin/duotext.HLP", "share/duotext.HLP"},
       "",
       "$/bin/duotext",
       "$/share",
       true,
       "$/bin/duotext.HLP",
       ""},
      {"beside the program, its extension replaced",
       {"bin/duotext.HLP"},
       "",
       "$/bin/duotext.exe",
       "",
       true,
       "$/bin/duotext.HLP",
       ""},
      {"a dot in a directory is not an extension",
       {"v1.5/duotext.HLP"},
       "",
       "$/v1.5/duotext",
       "",
       true,
       "$/v1.5/duotext.HLP",
       ""},
      {"the install data directory",
       {"share/duotext.HLP"},
       "",
       "$/bin/duotext",
       "$/share",
       true,
       "$/share/duotext.HLP",
       ""},
      {"missing everywhere names the command from the first name tried",
       {"bin/other.HLP"},
       "",
       "$/v1.5/duotext",
       "$/share",
       false,
       "$/v1.5/duotext.HLP",
       "@2,25No help available for command duotext. Press <RETURN>\n"},
      {"a directory is no help file",
       {"bin/duotext.HLP/inside"},
       "",
       "$/bin/duotext",
       "",
       false,
       "$/bin/duotext.HLP",
       "@2,25No help available for command duotext. Press <RETURN>\n"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    for (const auto& file : c.files) {
      dir.Write(file, "text\r\n");
    }
    EXPECT_EQ(c.found, FindHelpFile(Expand(c.helpDir, dir.path()),
                                    Expand(c.programPath, dir.path()),
                                    Expand(c.dataDir, dir.path())))
        << c.name;
    // The left side is the case's field, the right side the global that FindHelpFile has just set.
    // ShowNoHelp below takes the command's name from that global.
    EXPECT_EQ(Expand(c.helpFilePath, dir.path()), helpFilePath) << c.name;
    if (!c.found) {
      // Only Enter ends the wait; the key after it stays unread.
      ScriptedConsole console({'x', kEsc, 0, 81, 13, 'y'});
      ShowNoHelp(true);
      EXPECT_EQ(c.noHelpMessage, console.screen) << c.name;
      EXPECT_EQ(1u, console.UnreadKeys()) << c.name;
    }
  }
}

TEST(FindHelpFileTest, NoHelpEndsWithTheInput) {
  // The file need not exist, as ShowNoHelp only uses the name in the path.
  helpFilePath = "/nowhere/duotext.HLP";
  // Without an Enter in the script, only the end of input can finish the wait.
  ScriptedConsole console({'x'});
  ShowNoHelp(true);
  EXPECT_EQ("@2,25No help available for command duotext. Press <RETURN>\n",
            console.screen);
}

TEST(FindHelpFileTest, NoHelpWithoutAWait) {
  helpFilePath = "/nowhere/duotext.HLP";
  ScriptedConsole console({'x', 13});
  ShowNoHelp(false);
  EXPECT_EQ("@2,25No help available for command duotext. Press <RETURN>\n",
            console.screen);
  // Both codes are left, even the 13 that would have ended a wait.
  EXPECT_EQ(2u, console.UnreadKeys());
}

// A help file that can be read but not written: installed files are so.
// A running program's file cannot be opened for writing, not even by root,
// so a copy of one is run while it serves as the help file.
TEST(FindHelpFileTest, AReadOnlyHelpFileIsFound) {
  TempDir dir;
  std::string help = dir.path() + "/duotext.HLP";
  fs::copy_file("/bin/sleep", help);
  chmod(help.c_str(), 0555);
  pid_t runner = fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    // The first argument stays "sleep" although the file has another name, as a multi-call binary
    // chooses its command by it. The 30 seconds limit how long the child can live by itself.
    execl(help.c_str(), "sleep", "30", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers or
    // flushing the stream buffers it inherited from the test.
    _exit(127);
  }
  // Wait until the copy runs: then it refuses to be opened for writing.
  while (true) {
    int fd = open(help.c_str(), O_RDWR);
    if (fd < 0 && errno == ETXTBSY) {
      break;
    }
    if (fd >= 0) {
      close(fd);
    }
    // With WNOHANG, waitpid gives 0 while the child is alive; any other result ends the test here
    // instead of polling on.
    ASSERT_EQ(0, waitpid(runner, nullptr, WNOHANG)) << "the copy did not run";
    usleep(1000);
  }
  // The file is looked up beside the program first and then through HELPDIR. The empty data
  // directory leaves no other place where it could be found.
  EXPECT_TRUE(FindHelpFile("", dir.path() + "/duotext", ""));
  EXPECT_TRUE(FindHelpFile(dir.path() + "/", "/bin/duotext", ""));
  kill(runner, SIGKILL);
  // Reaps the killed child so that it does not remain as a zombie.
  waitpid(runner, nullptr, 0);
}

}  // namespace
}  // namespace duotext
