#ifndef DUOTEXT_DIFFERENCING_LINE_FORMAT_H_
#define DUOTEXT_DIFFERENCING_LINE_FORMAT_H_

#include "differencing/equal_lines.h"
#include "platform/text_input.h"

namespace duotext {

// The division of an input into lines. When the first
// kLineEndProbeBytes bytes (or fewer, up to a Ctrl-Z) hold a bare line
// feed (one not right after a carriage return), lines end at a line feed,
// a carriage return right before it is dropped and any other is a
// character. Otherwise lines end at a carriage return, and a line feed
// right after it is consumed with it. When those bytes hold no line end
// at all, the first line end of the input decides: a line feed gives
// line-feed ends, a carriage return the others. A Ctrl-Z ends the input.

// Opens "input" for reading from its beginning (OpenInput) and decides
// its line ends.
void OpenLines(TextInput* input);

// Reads the next line: copies its first "maxLength" characters to
// "text", skips the rest of the line and its end, and returns the number
// of characters copied. A read error ends the program through the
// input's "stop".
// REQUIRES: InputAtEnd is false.
int ReadInputLine(TextInput* input, char* text, int maxLength);

// Passes over the lines that "a" and "b" hold byte for byte alike from
// where both stand, as far as both read buffers reach, without copying
// them: equal bytes divide into equal lines when both inputs have the same
// line ends. A line counts only when its end (for CR ends, also the byte
// after the CR, which may be a line feed that belongs to it) lies in the
// bytes both buffers agree on before any Ctrl-Z, so the next read of
// either input goes on exactly where line-by-line reading would. Returns how
// many lines were passed, the bytes they took and whether one of them had
// "width" or more compared characters (a CR before an LF end is no character of
// the line). When one input has LF ends and the other CR ends, passes the
// lines that are one text with an LF in the first and a CR LF in the
// second ("bytes" is then what they took in the LF input). Reads nothing
// and passes nothing while either input's line ends are not decided.
// REQUIRES: both inputs stand at the start of a line.
EqualLines SkipEqualLines(TextInput* a, TextInput* b, int width);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_LINE_FORMAT_H_
