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

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/files.h"

namespace duotext {
namespace {

namespace fs = std::filesystem;

// Records what the viewer does to the screen as text: "\f" clears, "@c,r"
// moves the cursor, "{" and "}" switch to high and back to low intensity,
// "\n" ends a line. Keys come from a script; after it, the input has ended.
class ScriptedConsole : public ConsoleBackend {
 public:
  explicit ScriptedConsole(std::vector<int> keys) : keys_(std::move(keys)) {
    previous_ = SetConsoleBackend(this);
  }
  ~ScriptedConsole() override { SetConsoleBackend(previous_); }

  bool IsTerminal() const override { return true; }
  int Rows() override { return 25; }
  void ClearScreen() override { screen += "\f"; }
  void GotoXY(int column, int row) override {
    screen += "@" + std::to_string(column) + "," + std::to_string(row);
  }
  void TextColor15() override {}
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
  void WriteText(std::string_view text) override { screen += text; }
  void EndLine() override { screen += "\n"; }
  int ReadKey() override {
    if (next_ == keys_.size()) {
      return kKeyEndOfInput;
    }
    return keys_[next_++];
  }

  size_t UnreadKeys() const { return keys_.size() - next_; }

  std::string screen;

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
  bool high_ = false;
  ConsoleBackend* previous_;
};

#define FOOTER                                                           \
  "@3,25Press {'PgDn'} for next page {'PgUp'} for previous, {'Esc'} to " \
  "exit Help file."

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (fs::temp_directory_path() / "help_viewer_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string file = path_ + "/" + name;
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Loads "bytes" as the help file and pages through it with "keys".
std::unique_ptr<ScriptedConsole> PageThrough(const std::string& bytes,
                                             std::vector<int> keys) {
  TempDir dir;
  helpFilePath = dir.Write("duotext.HLP", bytes);
  auto console = std::make_unique<ScriptedConsole>(std::move(keys));
  auto buffer = std::make_unique<HelpBuffer>();
  LoadHelpFile(buffer.get());
  PageHelp(*buffer);
  return console;
}

constexpr int kEsc = 27;
#define PGDN 0, 81
#define PGUP 0, 73
#define DOWN 0, 80

TEST(PageHelpTest, KeysMoveBetweenPages) {
  const std::string kThreePages = "a\r\n.PA\r\nb\r\n.PA\r\nc\r\n";
  static const struct {
    const char* name;
    std::string file;
    std::vector<int> keys;
    std::string screen;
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
       {'x', 'I', 'q', 13, ' ', 0, 59, 0, 72, 0, 77, 'n', kEsc},
       "\f     a\n" FOOTER "\f     b\n" FOOTER "\n",
       0},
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
    auto console = PageThrough(c.file, c.keys);
    EXPECT_EQ(c.screen, console->screen) << c.name;
    EXPECT_EQ(c.unread, console->UnreadKeys()) << c.name;
  }
}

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

// "count" numbered lines joined by "end", then "after".
std::string NumberedLines(int count, const std::string& end,
                          const std::string& after) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + (i < count ? end : "");
  }
  return text + after;
}

const char* const kHelpLineEnds[] = {"\r\n", "\n"};

TEST(LoadHelpFileTest, AcceptsTwoHundredLines) {
  for (std::string end : kHelpLineEnds) {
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
    auto plain = MakePlainConsole(STDERR_FILENO);
    ConsoleBackend* previous = SetConsoleBackend(plain.get());
    auto buffer = std::make_unique<HelpBuffer>();
    EXPECT_EXIT(LoadHelpFile(buffer.get()), testing::ExitedWithCode(2),
                "^Internal HELP buffer too small \\(200 lines\\)\n$")
        << "line end " << end.size();
    SetConsoleBackend(previous);
  }
}

// A help file that cannot be read stops with the error number, named on
// the console.
TEST(LoadHelpFileTest, ReadFailuresStopWithTheErrorNumber) {
  TempDir dir;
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
  for (size_t at = result.find('$'); at != std::string::npos;
       at = result.find('$', at + dir.size())) {
    result.replace(at, 1, dir);
  }
  return result;
}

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
      {"HELPDIR without the final slash is glued to the name",
       {"help/duotext.HLP", "bin/duotext.HLP", "share/duotext.HLP"},
       "$/help",
       "$/bin/duotext",
       "$/share",
       false,
       "$/helpduotext.HLP",
       "@2,25No help available for command helpduotext. Press <RETURN>\n"},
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
    EXPECT_EQ(Expand(c.helpFilePath, dir.path()), helpFilePath) << c.name;
    if (!c.found) {
      // Only Enter ends the wait; the key after it stays unread.
      ScriptedConsole console({'x', kEsc, 0, 81, 13, 'y'});
      ShowNoHelp();
      EXPECT_EQ(c.noHelpMessage, console.screen) << c.name;
      EXPECT_EQ(1u, console.UnreadKeys()) << c.name;
    }
  }
}

TEST(FindHelpFileTest, NoHelpEndsWithTheInput) {
  helpFilePath = "/nowhere/duotext.HLP";
  ScriptedConsole console({'x'});
  ShowNoHelp();
  EXPECT_EQ("@2,25No help available for command duotext. Press <RETURN>\n",
            console.screen);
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
    execl(help.c_str(), "sleep", "30", static_cast<char*>(nullptr));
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
    ASSERT_EQ(0, waitpid(runner, nullptr, WNOHANG)) << "the copy did not run";
    usleep(1000);
  }
  fileOpenMode = 2;
  EXPECT_TRUE(FindHelpFile("", dir.path() + "/duotext", ""));
  EXPECT_EQ(2, fileOpenMode);
  EXPECT_TRUE(FindHelpFile(dir.path() + "/", "/bin/duotext", ""));
  EXPECT_EQ(2, fileOpenMode);
  kill(runner, SIGKILL);
  waitpid(runner, nullptr, 0);
}

}  // namespace
}  // namespace duotext
