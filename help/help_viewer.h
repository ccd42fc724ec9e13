#ifndef DUOTEXT_HELP_HELP_VIEWER_H_
#define DUOTEXT_HELP_HELP_VIEWER_H_

#include <cstddef>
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

// Finds the help file, pages through it on the console (or writes it as
// plain text when there is no terminal), or says that there is none.
// Returns when the user leaves the help; ends the program with status 2
// when the help file has more than kHelpLines lines or kHelpFileBytes
// bytes.
void ShowHelp();

// Derives "helpFilePath" from the value of HELPDIR ("helpDir", empty when
// unset) and the program's path: "helpDir" followed by the program's file
// name and the extension when "helpDir" is set, else the program's path
// with the extension. When "helpDir" is empty and no file is found there,
// "dataDir" + "/duotext." + extension is tried. Returns whether the file
// named by "helpFilePath" can be read; when it cannot, "helpFilePath" keeps
// the first name tried.
bool FindHelpFile(std::string_view helpDir, std::string_view programPath,
                  std::string_view dataDir);

// Reads the file named by "helpFilePath" into "buffer". Ends the program
// with status 2 when it has more than kHelpLines lines or more than
// kHelpFileBytes bytes, and with the error
// number when it cannot be read.
void LoadHelpFile(HelpBuffer* buffer);

// Pages through "buffer" on the console until the user leaves.
void PageHelp(const HelpBuffer& buffer);

// Writes the key prompt on the screen's last row.
void WritePageFooter();

// Says that there is no help for the command that "helpFilePath" names and
// waits for Enter.
void ShowNoHelp();

}  // namespace duotext

#endif  // DUOTEXT_HELP_HELP_VIEWER_H_
