#ifndef DUOTEXT_HELP_HELP_VIEWER_H_
#define DUOTEXT_HELP_HELP_VIEWER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duotext {

// The most lines a help file may hold, and the most characters of a line
// that are kept.
constexpr int kHelpLines = 200;
constexpr int kHelpLineWidth = 80;
// The most bytes read from a help file: a file that runs on past them
// counts as one with too many lines.
constexpr std::size_t kHelpFileBytes = std::size_t{1} << 20;

// The help file's name, derived by ShowHelp (or FindHelpFile).
extern std::string helpFilePath;
// Appended, after a ".", to the program's name to name the help file.
extern std::string helpExtension;

// Slots 1 to kHelpLines hold the help file's lines, each cut to
// kHelpLineWidth characters; slot 0 holds the decimal text of one past the
// number of the last line read.
struct HelpBuffer {
  std::string slots[kHelpLines + 1];
};

// Finds the help file and pages through it on the console (or writes it as
// plain text when there is no terminal), on standard output instead as
// plain text when "toStandardOutput"; or says on the console that there is
// none. Returns whether there was help to show: false after the no-help
// message. Ends the program with status 2 when the help file has more than
// kHelpLines lines or kHelpFileBytes bytes.
bool ShowHelp(bool toStandardOutput);

// Derives "helpFilePath" from the value of HELPDIR ("helpDir", empty when
// unset) and the program's path: the folder "helpDir" (its final "/" may be
// left out) and in it the program's file name with the extension when
// "helpDir" is set, else the program's path with the extension. When "helpDir"
// is empty and no file is found there, "dataDir" + "/duotext." + extension is
// tried. Returns whether the file named by "helpFilePath" can be read; when it
// cannot, "helpFilePath" keeps the first name tried.
bool FindHelpFile(std::string_view helpDir, std::string_view programPath,
                  std::string_view dataDir);

// Reads the file named by "helpFilePath" into "buffer". Ends the program
// with status 2 when it has more than kHelpLines lines or more than
// kHelpFileBytes bytes, and with the error
// number when it cannot be read.
void LoadHelpFile(HelpBuffer* buffer);

// Pages through "buffer" on the console until the user leaves. Each page
// stands in the window with the footer on its last row, its lines cut at
// the window's width; a page taller than the window shows as much as fits
// and scrolls by a line with the up and down arrows. The window's size is
// asked anew for every drawing.
void PageHelp(const HelpBuffer& buffer);

// Writes the key prompt on the screen's last row, cut to "columns".
void WritePageFooter(int columns);

// Says that there is no help for the command that "helpFilePath" names
// and, when "waitForEnter", waits for Enter.
void ShowNoHelp(bool waitForEnter);

// What a key does in the viewer.
enum class HelpAction : uint8_t {
  None,          // nothing: the key is dropped
  NextPage,      // N, PgDn, Space
  PreviousPage,  // P, PgUp, the down arrow on a page that fits
  Leave,         // Esc, q
  LineUp,        // the up arrow on a page taller than the window
  LineDown,      // the down arrow on a page taller than the window
  Redraw,        // the window changed: the page is drawn again
};

// The action of a key that ReadKey gave as "code", with "extended" the code
// that followed when "code" is 0 (an extended key). "scrollable": the page
// shown is taller than the window, so that the arrows move it by a line.
HelpAction HelpKeyAction(int code, int extended, bool scrollable);

}  // namespace duotext

#endif  // DUOTEXT_HELP_HELP_VIEWER_H_
