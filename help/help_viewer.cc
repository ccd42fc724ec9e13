#include "help/help_viewer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "differencing/line_format.h"
#include "platform/console.h"
#include "platform/io_stop.h"
#include "support/country.h"
#include "support/files.h"
#include "support/screen_text.h"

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
constexpr char kIndent[] = "     ";

// Installed help files may only be read, so the help file is tested for
// reading whatever the process-wide access is.
bool Readable(const std::string& name) {
  uint8_t savedMode = fileOpenMode;
  fileOpenMode = 0;
  bool exists = FileExists(name);
  fileOpenMode = savedMode;
  return exists;
}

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

// Writes "line" with the intensity switches acted on. On a terminal
// ("onTerminal") tab, backspace and bell reach it as they stand and every
// other control character is shown in a visible form: the help file comes
// from outside and must not drive the terminal. As plain text the line is
// written as it stands, the intensity switches left out.
void WriteHelpLine(std::string_view line, bool* highlighted, bool onTerminal) {
  CharacterSet set = LocaleCharacterSet();
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(kIntensitySwitch, start);
    std::string_view piece = line.substr(start, end - start);
    WriteText(onTerminal ? VisibleText(piece, set, kKeepTabBackspaceBell)
                         : std::string(piece));
    if (end == std::string_view::npos) {
      break;
    }
    if (onTerminal) {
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
    WriteHelpLine(buffer.slots[line], &highlighted, false);
    EndLine();
  }
}

bool Acts(int code) {
  return code == kEsc || code == kPageBack || code == kBackKey ||
         code == kPageForward || code == kForwardKey;
}

// Waits for a key that acts and returns the code to act on, or kKeyRedraw
// when the page is to be drawn again. Extended keys that do not act are
// dropped like other keys; the end of input is Esc.
int ReadActingKey() {
  while (true) {
    int key = ReadKey();
    if (key == kKeyEndOfInput) {
      return kEsc;
    }
    if (key == kKeyRedraw) {
      return kKeyRedraw;
    }
    int code = static_cast<unsigned char>(UpperChar(static_cast<char>(key)));
    if (code == kEsc || code == kForwardKey || code == kBackKey) {
      return code;
    }
    if (code != 0) {
      continue;
    }
    int extended = ReadKey();
    if (extended == kKeyEndOfInput) {
      return kEsc;
    }
    if (extended == kKeyRedraw) {
      return kKeyRedraw;
    }
    code = static_cast<unsigned char>(UpperChar(static_cast<char>(extended)));
    if (Acts(code)) {
      return code;
    }
  }
}

}  // namespace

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
    helpFilePath = std::string(helpDir) + name + helpExtension;
    return Readable(helpFilePath);
  }
  std::string besideProgram(programPath);
  size_t dot = ExtensionDot(besideProgram);
  if (dot == std::string::npos) {
    besideProgram += '.';
  } else {
    besideProgram.erase(dot + 1);
  }
  helpFilePath = besideProgram + helpExtension;
  if (Readable(helpFilePath)) {
    return true;
  }
  if (!dataDir.empty()) {
    std::string installed = std::string(dataDir) + "/duotext." + helpExtension;
    if (Readable(installed)) {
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

void WritePageFooter() {
  GotoXY(3, ConsoleRows());
  LowVideo();
  WriteText("Press ");
  HighVideo();
  WriteText("'PgDn'");
  LowVideo();
  WriteText(" for next page ");
  HighVideo();
  WriteText("'PgUp'");
  LowVideo();
  WriteText(" for previous, ");
  HighVideo();
  WriteText("'Esc'");
  LowVideo();
  WriteText(" to exit Help file.");
}

void PageHelp(const HelpBuffer& buffer) {
  const auto& slots = buffer.slots;
  int endLine = std::atoi(slots[0].c_str());
  if (!ConsoleIsTerminal()) {
    WriteHelpAsText(buffer, endLine);
    return;
  }
  int currentLine = 1;
  TextColor15();
  while (currentLine < endLine) {
    const int pageStart = currentLine;
    int pageAnchor = std::max(currentLine - 1, 1);
    ClearScreen();
    bool highlighted = false;
    LowVideo();
    while (currentLine < endLine && slots[currentLine] != kPageBreak) {
      WriteText(kIndent);
      WriteHelpLine(slots[currentLine], &highlighted, true);
      EndLine();
      ++currentLine;
    }
    WritePageFooter();
    switch (ReadActingKey()) {
      case kPageBack:
      case kBackKey:
        do {
          --pageAnchor;
        } while (pageAnchor >= 1 && slots[pageAnchor] != kPageBreak);
        currentLine = pageAnchor + 1;
        break;
      case kPageForward:
      case kForwardKey:
        if (currentLine != endLine) {
          ++currentLine;  // past the page break
        } else {
          currentLine = pageAnchor == 1 ? 1 : pageAnchor + 1;
        }
        break;
      case kEsc:
        currentLine = endLine;
        EndLine();
        break;
      case kKeyRedraw:
        // The same page, on a screen that may have changed its size.
        currentLine = pageStart;
        break;
    }
  }
}

void ShowNoHelp() {
  std::string command = helpFilePath;
  size_t dot = ExtensionDot(command);
  if (dot != std::string::npos) {
    command.erase(dot);
  }
  command = FileNamePart(command);
  GotoXY(2, ConsoleRows());
  WriteText("No help available for command " + command + ". Press <RETURN>");
  EndLine();
  int key;
  do {
    key = ReadKey();
  } while (key != kEnter && key != kKeyEndOfInput);
}

void ShowHelp() {
  OpenConsole();
  std::string helpDir = GetEnvValue("HelpDir");
  std::string programPath = ProgramPath();
  // An installed tree that was moved keeps its help in share/duotext beside
  // the program's bin folder.
  std::string movedDataDir = programPath.substr(0, programPath.rfind('/'));
  movedDataDir = movedDataDir.substr(0, movedDataDir.rfind('/'));
  movedDataDir += "/share/duotext";
  if (FindHelpFile(helpDir, programPath, DUOTEXT_HELP_DATADIR) ||
      FindHelpFile(helpDir, programPath, movedDataDir)) {
    auto buffer = std::make_unique<HelpBuffer>();
    LoadHelpFile(buffer.get());
    PageHelp(*buffer);
  } else {
    ShowNoHelp();
  }
  CloseConsole();
}

}  // namespace duotext
