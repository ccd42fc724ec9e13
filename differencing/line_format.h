#ifndef DUOTEXT_DIFFERENCING_LINE_FORMAT_H_
#define DUOTEXT_DIFFERENCING_LINE_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "differencing/equal_lines.h"
#include "platform/text_input.h"

namespace duotext {

// The division of an input's text into lines. When the first
// kLineEndProbeBytes bytes (or fewer, up to the end of the text) hold a
// bare line feed (one not right after a carriage return), lines end at a
// line feed, a carriage return right before it is dropped and any other
// is a character. Otherwise a line ends at a carriage return, and a line
// feed right after it is consumed with it, or at a bare line feed. When
// those bytes hold no line end at all, the first line end of the input
// decides: a line feed gives line-feed ends, a carriage return the
// others. The text ends where the input's trailing Ctrl-Z bytes begin
// (platform/text_input.h).

// Opens "input" for reading from its beginning (OpenInput) and decides
// its line ends; with "lfOnly" lines end at a line feed whatever the
// input holds, as the lines of a patch do.
void OpenLines(TextInput* input, bool lfOnly = false);

// Reads the next line: copies its first "room" bytes (all of it when it
// is shorter) to "text", passes over the rest and its end, and returns
// its length in bytes. A CR dropped before an LF end is no byte of the
// line. A read error ends the program through the input's "stop".
// REQUIRES: InputAtEnd is false.
std::size_t ReadLineText(TextInput* input, char* text, std::size_t room);

// ReadLineText that returns the number of bytes copied, at most
// "maxLength".
int ReadInputLine(TextInput* input, char* text, int maxLength);

// A line read whole by ReadWholeLine.
struct WholeLine {
  std::size_t length = 0;    // its bytes
  std::size_t stripped = 0;  // its bytes up to its trailing blanks
  bool ended = false;        // a line end closed it
};

// Reads the next line whole into "text" (which it replaces), but keeps no
// more than its first "most" bytes, so that a line too long to be held
// takes no memory: its length tells. With line-feed ends "text" holds the
// CR of a CR LF end too, after the line's "length" bytes.
// REQUIRES: InputAtEnd is false.
WholeLine ReadWholeLine(TextInput* input, std::string* text, std::size_t most);

// Returns the last "count" lines (fewer when there are fewer) of the
// "size" bytes at "bytes", the earliest first, each with its line end as
// it stands. The bytes hold whole lines, each closed by its line end, as
// an input with line-feed ends ("lfLineEnds") or the others divides them.
std::vector<std::string_view> LastLines(const char* bytes, std::size_t size,
                                        bool lfLineEnds, std::size_t count);

// The text of "line" (one of LastLines) without its line end: a CR of a
// CR LF end goes with the end.
std::string_view WithoutLineEnd(std::string_view line, bool lfLineEnds);

// Finds the lines that "a" and "b" hold byte for byte alike from where
// both stand, as far as both read buffers reach, without moving either:
// equal bytes divide into equal lines when both inputs have the same line
// ends. A line counts only when its end (for CR ends, also the byte after
// the CR, which may be a line feed that belongs to it) lies in the bytes
// both buffers agree on, so that the next read of either input goes on
// exactly where line-by-line reading would. When one input has LF ends
// and the other CR ends, finds the lines that are one text with an LF in
// the first and a CR LF or a bare LF in the second. What "watch" asks of
// the lines is learnt as FindEqualLines learns it. Finds none while
// either input's line ends are not decided.
// REQUIRES: both inputs stand at the start of a line.
EqualLines FindSkippableLines(TextInput* a, TextInput* b, LineWatch* watch);

// Moves "a" and "b" past the lines "lines" that FindSkippableLines found
// from where they stand.
void PassSkippableLines(TextInput* a, TextInput* b, const EqualLines& lines);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_LINE_FORMAT_H_
