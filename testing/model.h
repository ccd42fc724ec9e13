// An independent, deliberately plain model of what duotext writes for two
// inputs. It exists so that the real program can be checked against it on
// many file pairs: it favours obvious correctness over speed (arrays of
// lines, integer indices, one step of the comparison per statement).
#ifndef DUOTEXT_TESTING_MODEL_H_
#define DUOTEXT_TESTING_MODEL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duotext {

// The switches of one run, as the command line leaves them.
struct ModelOptions {
  int criterion = 6;      // LINES, -32768..32767
  bool mark = false;      // MARK
  bool trailing = false;  // TRAILING: trailing blanks kept when true
  bool xray = false;      // XRAY
  int width = 140;        // WIDTH: characters compared, 0 for whole lines
  bool allText = false;   // ALLTEXT: binary files read as text too
  bool utf8 = false;      // a UTF-8 locale: characters, not bytes
  int64_t heapCapacity = 1073741824;  // bytes of the line-record heap
  int unified = -1;                   // UNIFIED's context lines; -1: not given
  int beside = 0;                     // BESIDE's width; 0: not given
  // The names the two forms give the inputs (in their header, their
  // binary line, the side-by-side names row), as the program shows them.
  std::string nameA = "a";
  std::string nameB = "b";
  // IGNORE's rules: letters without case (Unicode's simple case folding
  // with "utf8", else the ASCII letters and, with "latin1", those of
  // Latin-1), a run of blanks and tabs as one blank and none at the end,
  // no blanks and tabs at all.
  bool ignoreCase = false;
  bool ignoreSpace = false;
  bool ignoreAllSpace = false;
  // BLANKLINES: a line whose compared form is empty is no line of the
  // comparison. Patterns given leave out, the same way, a line they empty
  // (one whose form was not empty before them).
  bool ignoreBlankLines = false;
  bool latin1 = false;
  // PATTERN's regular expressions, each given once: what any of them
  // matches is left out of the compared text (ECMAScript syntax here, for
  // patterns that read alike in both).
  std::vector<std::string> patterns;
};

// What a run writes after its six header lines (for UNIFIED, after its
// "---" and "+++" lines; for BESIDE, all of it), and how it ends.
struct ModelResult {
  // Report lines 7 on, each ending in LF; for BESIDE a heap stop's line
  // is not among them (it goes to standard error).
  std::string report;
  int exitStatus = 0;         // 0 completed, 2 heap storage exhausted
  bool differ = false;        // a difference, or one file empty
  bool longLineSeen = false;  // the summary warns of long lines
  // A unified diff that is not byte for byte, or the files side by side:
  // two lines the comparison held equal differ in their bytes (with their
  // line ends in a patch), and one of them was cut at the width
  // (hiddenByCut), or neither was (hiddenByBlanks). The report of equal
  // files: two lines differ in trailing blanks within the width
  // (hiddenByBlanks).
  bool hiddenByCut = false;
  bool hiddenByBlanks = false;
};

// Returns the report that follows the header for inputs "a" (file a) and
// "b" (file b), byte contents as read, compared under "o".
ModelResult RunModel(std::string_view a, std::string_view b,
                     const ModelOptions& o);

// Returns the lines read from the input "data", each cut at "width"
// characters (0: kept whole; UTF-8 characters when "utf8"), before any
// trailing blanks are stripped.
std::vector<std::string> ModelLines(std::string_view data, int width = 140,
                                    bool utf8 = false);

// Returns the caret line (after its indent) of the listed lines "a" and
// "b" whose text starts in screen column "startColumn", as a report into
// a file shows them: in the C locale a byte a column, with "utf8" each
// character as wide as a UTF-8 terminal shows it.
std::string ModelCarets(std::string_view a, std::string_view b, bool utf8,
                        int startColumn);

// Returns the warnings a form writes on standard error where its answer
// rests on lines cut at "width" ("cut") or held equal without trailing
// blanks in which they differ ("blanks"); empty for neither.
std::string ModelHiddenWarnings(bool cut, int width, bool blanks);

// Returns the caret line of ModelCarets for two lines compared under the
// rules of "o": the compared forms' characters are compared in turn, and
// the characters of either line whose compared characters differ (or
// stand where the other form has none) are marked, and nothing else.
std::string ModelComparedCarets(std::string_view a, std::string_view b,
                                const ModelOptions& o, int startColumn);

// Returns the header line naming the rules of "o" (with its LF), or ""
// when none is given.
std::string ModelIgnoredLine(const ModelOptions& o);

// Returns the two header lines of a unified diff for the names and stamps
// given ("" for no stamp), the names quoted as patch reads them.
std::string ModelUnifiedHeader(std::string_view nameA, std::string_view stampA,
                               std::string_view nameB, std::string_view stampB);

// Returns a stamp as a unified diff's header writes it for "seconds" since
// the epoch in UTC with "nanoseconds": "1991-03-07 09:05:03.000000000 +0000".
std::string ModelPreciseStamp(int64_t seconds, long nanoseconds);

// Returns the six header lines (LF ends) for the run stamp text
// "runStamp", the file labels "labelA" and "labelB" and "criterion", and
// "ignoredLine" (ModelIgnoredLine) after the criterion's.
std::string ModelHeader(std::string_view runStamp, std::string_view labelA,
                        std::string_view labelB, int criterion,
                        std::string_view ignoredLine = "");

// Returns a stamp in the C locale: month/day/year, "/" and ":", the 24-hour
// clock, 17 characters ("03/07/91 09:05:03"). "year" is the full year.
std::string ModelStamp(int year, int month, int day, int hour, int minute,
                       int second);

// Returns the absolute path for "name" as typed, made from "cwd" (itself
// absolute) with "." and ".." components folded lexically.
std::string ModelAbsolutePath(std::string_view cwd, std::string_view name);

// Returns the header label of a file: "path" + "   (" + "stamp" + ")".
// For standard input "path" is "(standard input)".
std::string ModelFileLabel(std::string_view path, std::string_view stamp);

}  // namespace duotext

#endif  // DUOTEXT_TESTING_MODEL_H_
