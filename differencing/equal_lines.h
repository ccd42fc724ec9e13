#ifndef DUOTEXT_DIFFERENCING_EQUAL_LINES_H_
#define DUOTEXT_DIFFERENCING_EQUAL_LINES_H_

#include <cstddef>
#include <cstdint>

#include "platform/text_input.h"
#include "support/characters.h"

namespace duotext {

// What a scan learns of the lines it passes, besides their number.
struct LineWatch {
  // A line of "width" characters or more (counted under "set") is long;
  // 0 keeps lines whole, and then none is long.
  int width = 140;
  CharacterSet set = CharacterSet::Bytes;
  // Records keep whole lines though "width" is not 0: their stored
  // lengths are watched as with whole lines.
  bool wholeLines = false;
  // Lines are stored without their trailing blanks.
  bool stripTrailingBlanks = true;
  // Lines are stored with their line ends, CR and LF (line-feed ends
  // only), and with their trailing blanks.
  bool withLineEnd = false;
  // With whole lines: the longest line stored so far of the odd lines
  // (counted from the scan's first) and of the even ones. A scan raises
  // them where its lines are longer.
  std::size_t longest[2] = {0, 0};
};

// The lines that two byte ranges begin with alike.
struct EqualLines {
  // Complete lines the two ranges hold alike.
  int64_t count = 0;
  // The bytes those lines take in the first range and in the second,
  // their line ends included.
  std::size_t bytes = 0;
  std::size_t otherBytes = 0;
  // One of them is long ("width" characters or more).
  bool longLine = false;
};

// Counts the lines at the start of "a" and "b" (each "size" bytes, each
// starting a line) that the two hold byte for byte alike. With
// "lfLineEnds" a line ends at a line feed, and a CR right before it is no
// character of the line; otherwise a line ends at a CR, and a line feed
// right after the CR belongs to that end, so a CR counts as an end only
// when the byte after it is one both agree on; and any other line feed
// ends a line too. Lines whose end lies past the first differing byte or
// "size" do not count. Learns what "watch" asks of the lines counted.
EqualLines FindEqualLines(const char* a, const char* b, std::size_t size,
                          bool lfLineEnds, LineWatch* watch);

// The same for an input read with LF ends ("lf", "lfSize" bytes) against
// one read with CR ends ("cr", "crSize" bytes): counts the lines at their
// starts that are one text "L" + LF in the first and L + CR LF or L + LF
// in the second, so that both readers give L and no more. L holds no CR
// and no LF; the LF after a CR must lie within "crSize". "bytes" is what
// the lines take in "lf", "otherBytes" what they take in "cr".
EqualLines FindLfAgainstCrLfLines(const char* lf, std::size_t lfSize,
                                  const char* cr, std::size_t crSize,
                                  LineWatch* watch);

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

// The block scans FindEqualLines can pass equal bytes with; all of them
// give the same lines (tuning.equalLinesScan chooses).
enum class EqualLinesScan {
  kWidest,  // the widest vectors the processor has (the default)
  kNarrow,  // sixteen bytes at a time where the target has SSE2, else words
  kWords,   // eight bytes at a time in a 64-bit word, on any processor
};

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_EQUAL_LINES_H_
