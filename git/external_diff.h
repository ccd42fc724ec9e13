#ifndef DUOTEXT_GIT_EXTERNAL_DIFF_H_
#define DUOTEXT_GIT_EXTERNAL_DIFF_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duotext {

// What git hands an external diff program for one changed path: seven
// arguments (path, old file, old hex, old mode, new file, new hex, new
// mode), two more for a renamed or copied path (the new path, and git's
// own lines for it: its similarity, "rename from", "rename to", its
// "index"). A mode of "." stands for a side that does not exist: an added
// or a deleted file.
struct ExternalDiffCall {
  std::string path;
  std::string oldFile;
  std::string oldHex;
  std::string oldMode;
  std::string newFile;
  std::string newHex;
  std::string newMode;
  std::string newPath;    // "path" unless renamed or copied
  std::string gitsLines;  // empty unless renamed or copied
};

// Reads git's arguments (after the program's name) into "call"; false
// when they are not seven or nine.
bool ReadExternalDiffCall(const std::vector<std::string>& arguments,
                          ExternalDiffCall* call);

// The words of DUOTEXT_GIT_OPTIONS: split at blanks, tabs and line ends,
// and nothing else (no quotes, variables, commands or wildcards).
std::vector<std::string> SplitOptionWords(std::string_view options);

// What the options ask that the wrapper must know before the program
// reads them, each piece of a word ("/m/qU" is "/m" and "/qU") named by
// any prefix of its option's name in any case, the last one counting.
struct WrapperOptions {
  bool quiet = false;      // /QUIET, with no value or ON
  bool unified = false;    // /UNIFIED, with any value
  bool lineRules = false;  // /TRAILING or /WIDTH, with any value
};
WrapperOptions ReadWrapperOptions(const std::vector<std::string>& words);

// git's lines for the path as git's own diff writes them before a
// patch: "diff --git a/x b/x" with its names quoted as git quotes them,
// then those of a new or deleted file, of a changed mode, git's own lines
// for a rename or a copy, else the "index" line of the two blobs. Each in
// the visible form, so that none can drive the terminal or add a line.
struct GitHeader {
  std::vector<std::string> lines;
  // True when only "diff --git" and "index" stand there: with no report
  // after them they say nothing and are left out, as a patch's header
  // with no hunk breaks git apply.
  bool onlyWithReport = false;
};
GitHeader MakeGitHeader(const ExternalDiffCall& call);

// The words the program runs on: the two files ("./" before a relative
// name, so that "-" or "--help" is a file), the colour, for /UNIFIED
// without a rule of its own /TRAILING:ON /WIDTH:0 so that the patch holds
// every byte, the options, and /STATUS last, so that 1 means "differ" and
// every failure 2.
std::vector<std::string> ProgramWords(const ExternalDiffCall& call, bool colour,
                                      const std::vector<std::string>& options);

// The names of the two sides for the report: a/path and b/path, /dev/null
// for a side that does not exist, as git names them.
std::string LabelA(const ExternalDiffCall& call);
std::string LabelB(const ExternalDiffCall& call);

// Runs duotext-git on "arguments" (after the program's name), in this
// process: writes git's lines and the report to standard output and
// returns the exit status: 0 whether the files differ or not, since git
// stops at the first path whose external diff fails; 2 for wrong
// arguments. A refused option or a failed read stops the program, as
// duotext stops.
int RunExternalDiff(const std::vector<std::string>& arguments);

}  // namespace duotext

#endif  // DUOTEXT_GIT_EXTERNAL_DIFF_H_
