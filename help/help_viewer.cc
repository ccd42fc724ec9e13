#include "help/help_viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "platform/io_stop.h"
#include "platform/text_input.h"
#include "support/country.h"
#include "support/files.h"
#include "support/shown_name.h"
#include "support/terminal_text.h"
#include "terminal/console.h"

#ifndef DUOTEXT_HELP_DATADIR
#define DUOTEXT_HELP_DATADIR ""
#endif

namespace duotext {

std::string helpFilePath;
std::string helpExtension = "HLP";

namespace {

constexpr char kPageBreak[] = ".PA";
constexpr char kIntensitySwitch = 2;
constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kPageBack = 73;     // PgUp
constexpr int kBackKey = 80;      // P, and the down arrow
constexpr int kPageForward = 81;  // PgDn
constexpr int kForwardKey = 78;   // N
constexpr int kUpArrow = 72;
constexpr int kDownArrow = 80;
constexpr int kTabWidth = 8;
constexpr char kIndent[] = "     ";

// The position of the last "." of "path" that stands after its last "/".
size_t ExtensionDot(std::string_view path) {
  size_t dot = path.find_last_of("./");
  if (dot == std::string_view::npos || path[dot] == '/') {
    return std::string_view::npos;
  }
  return dot;
}

std::string FileNamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

[[noreturn]] void HelpBufferTooSmall() {
  AbortRun("Internal HELP buffer too small (" + std::to_string(kHelpLines) +
           " lines)");
}

// The columns of the screen, from 0, that a help line has reached, and the
// last column it may use.
struct LineRoom {
  int column = 0;
  int columns = 0;
};

// Returns the part of "shown" (text that holds no control characters but
// tab, backspace and bell) that fits in "room", and moves "room" past it.
// Whole characters only: a tab takes the columns up to the next stop, a
// backspace and a bell none (so a backspace is counted as if it did not
// move back), a character under a multi-byte locale its display width
// (wcwidth, at least one), a byte under any other locale one column.
std::string_view FittingPart(std::string_view shown, CharacterSet set,
                             LineRoom* room) {
  std::mbstate_t state{};
  size_t used = 0;
  while (used < shown.size()) {
    unsigned char byte = static_cast<unsigned char>(shown[used]);
    size_t length = 1;
    int width = 1;
    if (byte == '\t') {
      width = kTabWidth - room->column % kTabWidth;
    } else if (byte == '\b' || byte == '\a') {
      width = 0;
    } else if (byte >= 0x80 && set == CharacterSet::MultiByte) {
      wchar_t wide = 0;
      size_t got =
          std::mbrtowc(&wide, shown.data() + used, shown.size() - used, &state);
      if (got == static_cast<size_t>(-1) || got == static_cast<size_t>(-2) ||
          got == 0) {
        state = std::mbstate_t{};
      } else {
        length = got;
        width = std::max(wcwidth(wide), 1);
      }
    }
    if (room->column + width > room->columns) {
      break;
    }
    room->column += width;
    used += length;
  }
  return shown.substr(0, used);
}

// Writes "line" with the intensity switches acted on. On a terminal
// ("room" not null) tab, backspace and bell reach it as they stand, every
// other control character is shown in a visible form (the help file comes
// from outside and must not drive the terminal), and the line is cut where
// the window ends. As plain text the line is written as it stands, the
// intensity switches left out.
void WriteHelpLine(std::string_view line, bool* highlighted, LineRoom* room) {
  CharacterSet set = LocaleCharacterSet();
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(kIntensitySwitch, start);
    std::string_view piece = line.substr(start, end - start);
    if (room == nullptr) {
      WriteText(piece);
    } else {
      std::string shown = VisibleText(piece, set, kKeepTabBackspaceBell);
      WriteText(FittingPart(shown, set, room));
    }
    if (end == std::string_view::npos) {
      break;
    }
    if (room != nullptr) {
      *highlighted = !*highlighted;
      if (*highlighted) {
        HighVideo();
      } else {
        LowVideo();
      }
    }
    start = end + 1;
  }
}

// Without a terminal the help is a text: every page in a row.
void WriteHelpAsText(const HelpBuffer& buffer, int endLine) {
  for (int line = 1; line < endLine; ++line) {
    if (buffer.slots[line] == kPageBreak) {
      continue;
    }
    bool highlighted = false;
    WriteText(kIndent);
    WriteHelpLine(buffer.slots[line], &highlighted, nullptr);
    EndLine();
  }
}

// Waits for a key that acts and returns its action; a change of the window
// asks for the page to be drawn again. The end of input leaves.
HelpAction ReadAction(bool scrollable) {
  while (true) {
    int key = ReadKey();
    int extended = 0;
    if (key == 0) {
      extended = ReadKey();
      key = extended < 0 ? extended : key;
    }
    if (key == kKeyEndOfInput) {
      return HelpAction::Leave;
    }
    if (key == kKeyRedraw) {
      return HelpAction::Redraw;
    }
    HelpAction action = HelpKeyAction(key, extended, scrollable);
    if (action != HelpAction::None) {
      return action;
    }
  }
}

// Flips "*highlighted" once for every intensity switch in "line".
void FollowSwitches(std::string_view line, bool* highlighted) {
  if (std::count(line.begin(), line.end(), kIntensitySwitch) % 2 != 0) {
    *highlighted = !*highlighted;
  }
}

// Draws slots "first" to "last" (not included) of a page that starts at
// "pageStart", each cut to "columns": the intensity at "first" is what the
// switches of the lines above it, scrolled out of the window, left.
void DrawPage(const HelpBuffer& buffer, int pageStart, int first, int last,
              int columns) {
  ClearScreen();
  bool highlighted = false;
  for (int line = pageStart; line < first; ++line) {
    FollowSwitches(buffer.slots[line], &highlighted);
  }
  LowVideo();
  if (highlighted) {
    HighVideo();
  }
  for (int line = first; line < last; ++line) {
    LineRoom room{0, columns};
    WriteText(FittingPart(kIndent, CharacterSet::Bytes, &room));
    WriteHelpLine(buffer.slots[line], &highlighted, &room);
    EndLine();
  }
}

}  // namespace

HelpAction HelpKeyAction(int code, int extended, bool scrollable) {
  int acted = static_cast<unsigned char>(
      UpperChar(static_cast<char>(code == 0 ? extended : code)));
  if (code == 0) {
    if (scrollable && extended == kUpArrow) {
      return HelpAction::LineUp;
    }
    if (scrollable && extended == kDownArrow) {
      return HelpAction::LineDown;
    }
  } else {
    // Beside the viewer's own keys, the ones every pager answers to.
    if (code == 'q' || code == 'Q') {
      return HelpAction::Leave;
    }
    if (code == ' ') {
      return HelpAction::NextPage;
    }
    // Typed alone, only N, P and Esc act: I and Q would read as the codes
    // of PgUp and PgDn.
    if (acted != kForwardKey && acted != kBackKey && acted != kEsc) {
      return HelpAction::None;
    }
  }
  switch (acted) {
    case kPageBack:
    case kBackKey:
      return HelpAction::PreviousPage;
    case kPageForward:
    case kForwardKey:
      return HelpAction::NextPage;
    case kEsc:
      return HelpAction::Leave;
    default:
      return HelpAction::None;
  }
}

bool FindHelpFile(std::string_view helpDir, std::string_view programPath,
                  std::string_view dataDir) {
  if (!helpDir.empty()) {
    std::string name = FileNamePart(programPath);
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
      name += '.';
    } else {
      name.erase(dot + 1);
    }
    // The folder is named with or without its final "/".
    std::string folder(helpDir);
    if (folder.back() != '/') {
      folder += '/';
    }
    helpFilePath = folder + name + helpExtension;
    return FileReadable(helpFilePath);
  }
  std::string besideProgram(programPath);
  size_t dot = ExtensionDot(besideProgram);
  if (dot == std::string::npos) {
    besideProgram += '.';
  } else {
    besideProgram.erase(dot + 1);
  }
  helpFilePath = besideProgram + helpExtension;
  if (FileReadable(helpFilePath)) {
    return true;
  }
  if (!dataDir.empty()) {
    std::string installed = std::string(dataDir) + "/duotext." + helpExtension;
    if (FileReadable(installed)) {
      helpFilePath = installed;
      return true;
    }
  }
  return false;
}

void LoadHelpFile(HelpBuffer* buffer) {
  // The report has not begun: a stop speaks on the console.
  SetStopLineWriter(WriteLastConsoleLine);
  // Opened here, so that the empty name is no standard input.
  int fd = open(helpFilePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    IoErrorStop(errno, helpFilePath);
  }
  // Lines divide as in a compared input; a Ctrl-Z ends the text.
  TextInput input;
  // A file that never ends (a link to /dev/zero) is refused as too long.
  input.readLimit = kHelpFileBytes;
  input.tooLong = HelpBufferTooSmall;
  BindInputFd(&input, fd, helpFilePath);
  OpenLines(&input);
  char text[kHelpLineWidth];
  int index = 1;
  while (!InputAtEnd(&input)) {
    if (index > kHelpLines) {
      HelpBufferTooSmall();
    }
    int length = ReadInputLine(&input, text, kHelpLineWidth);
    buffer->slots[index] = std::string(text, length);
    ++index;
  }
  CloseInput(&input);
  SetStopLineWriter(nullptr);
  buffer->slots[0] = std::to_string(index);
}

void WritePageFooter(int columns) {
  static const char* const kPieces[] = {
      "Press ",          "'PgDn'", " for next page ",    "'PgUp'",
      " for previous, ", "'Esc'",  " to exit Help file."};
  GotoXY(3, ConsoleRows());
  // The last column stays empty: a terminal may scroll when the last row
  // is written to its end.
  LineRoom room{2, columns - 1};
  bool high = false;
  for (const char* piece : kPieces) {
    if (high) {
      HighVideo();
    } else {
      LowVideo();
    }
    WriteText(FittingPart(piece, CharacterSet::Bytes, &room));
    high = !high;
  }
}

namespace {

// Where the pager stands: the line its next page is drawn from (a page's
// first line, or the end), and how many lines of a page taller than the
// window are above the window.
struct PagerPlace {
  int line = 1;
  int scrolled = 0;
};

// Draws the page that starts at "pageStart", as far down as "*scrolled"
// says (kept within the page), with its footer. Returns the page break
// that ends the page, or "endLine"; "*hidden" the page's lines the window
// cannot hold.
int DrawPageFrom(const HelpBuffer& buffer, int pageStart, int endLine,
                 int* scrolled, int* hidden) {
  int pageEnd = pageStart;
  while (pageEnd < endLine && buffer.slots[pageEnd] != kPageBreak) {
    ++pageEnd;
  }
  // The footer takes the last row, the page the rows above it.
  const int window = std::max(ConsoleRows() - 1, 1);
  const int columns = ConsoleColumns();
  *hidden = std::max(pageEnd - pageStart - window, 0);
  *scrolled = std::clamp(*scrolled, 0, *hidden);
  DrawPage(buffer, pageStart, pageStart + *scrolled,
           std::min(pageEnd, pageStart + *scrolled + window), columns);
  WritePageFooter(columns);
  return pageEnd;
}

// Moves "place" as "action" asks from the page that starts at "pageStart"
// and ends at "pageEnd" (its page break, or "endLine").
void FollowAction(HelpAction action, const HelpBuffer& buffer, int endLine,
                  int pageStart, int pageEnd, PagerPlace* place) {
  switch (action) {
    case HelpAction::PreviousPage: {
      int anchor = std::max(pageStart - 1, 1);
      do {
        --anchor;
      } while (anchor >= 1 && buffer.slots[anchor] != kPageBreak);
      *place = PagerPlace{anchor + 1, 0};
      break;
    }
    case HelpAction::NextPage: {
      const int anchor = std::max(pageStart - 1, 1);
      if (pageEnd != endLine) {
        *place = PagerPlace{pageEnd + 1, 0};  // past the page break
      } else {
        *place = PagerPlace{anchor == 1 ? 1 : anchor + 1, 0};
      }
      break;
    }
    case HelpAction::Leave:
      place->line = endLine;
      EndLine();
      break;
    case HelpAction::LineUp:
      *place = PagerPlace{pageStart, place->scrolled - 1};
      break;
    case HelpAction::LineDown:
      *place = PagerPlace{pageStart, place->scrolled + 1};
      break;
    case HelpAction::Redraw:
    case HelpAction::None:
      // The same page, on a screen that may have changed its size.
      place->line = pageStart;
      break;
  }
}

}  // namespace

void PageHelp(const HelpBuffer& buffer) {
  int endLine = std::atoi(buffer.slots[0].c_str());
  if (!ConsoleIsTerminal()) {
    WriteHelpAsText(buffer, endLine);
    return;
  }
  PagerPlace place;
  TextColor15();
  while (place.line < endLine) {
    const int pageStart = place.line;
    int hidden = 0;
    const int pageEnd =
        DrawPageFrom(buffer, pageStart, endLine, &place.scrolled, &hidden);
    FollowAction(ReadAction(hidden > 0), buffer, endLine, pageStart, pageEnd,
                 &place);
  }
}

void ShowNoHelp(bool waitForEnter) {
  std::string command = helpFilePath;
  size_t dot = ExtensionDot(command);
  if (dot != std::string::npos) {
    command.erase(dot);
  }
  // The name comes from HELPDIR or the program's path: shown visibly.
  command = ShownName(FileNamePart(command));
  GotoXY(2, ConsoleRows());
  WriteText("No help available for command " + command + ". Press <RETURN>");
  EndLine();
  if (!waitForEnter) {
    return;
  }
  int key;
  do {
    key = ReadKey();
  } while (key != kEnter && key != kKeyEndOfInput);
}

bool ShowHelp(bool toStandardOutput) {
  std::string helpDir = GetEnvValue("HelpDir");
  std::string programPath = ProgramPath();
  // An installed tree that was moved keeps its help in share/duotext beside
  // the program's bin folder.
  std::string movedDataDir = programPath.substr(0, programPath.rfind('/'));
  movedDataDir = movedDataDir.substr(0, movedDataDir.rfind('/'));
  movedDataDir += "/share/duotext";
  bool found = FindHelpFile(helpDir, programPath, DUOTEXT_HELP_DATADIR) ||
               FindHelpFile(helpDir, programPath, movedDataDir);
  if (!found) {
    // Asked for as text, the help has no screen: the message is a line on
    // standard error, with no wait. On the console a wait makes sense only
    // where someone can answer it.
    if (toStandardOutput) {
      OpenPlainConsole(STDERR_FILENO);
    }
    OpenConsole();
    ShowNoHelp(!toStandardOutput && isatty(STDIN_FILENO) != 0);
    CloseConsole();
    return false;
  }
  if (toStandardOutput) {
    OpenPlainConsole(STDOUT_FILENO);
  }
  OpenConsole();
  auto buffer = std::make_unique<HelpBuffer>();
  LoadHelpFile(buffer.get());
  PageHelp(*buffer);
  CloseConsole();
  return true;
}

}  // namespace duotext
