#ifndef DUOTEXT_DIFFERENCING_EQUAL_LINES_H_
#define DUOTEXT_DIFFERENCING_EQUAL_LINES_H_

#include <cstddef>
#include <cstdint>

namespace duotext {

// The lines that two byte ranges begin with alike.
struct EqualLines {
  // Complete lines the two ranges hold byte for byte alike.
  int64_t count = 0;
  // The bytes those lines take, their line ends included.
  std::size_t bytes = 0;
  // One of them has "width" or more compared characters.
  bool longLine = false;
};

// Counts the lines at the start of "a" and "b" (each "size" bytes, each
// starting a line) that the two hold byte for byte alike. With
// "lfLineEnds" a line ends at a line feed, and a CR right before it is no
// character of the line; otherwise a line ends at a CR, and a line feed
// right after the CR belongs to that end, so a CR counts as an end only
// when the byte after it is one both agree on. Lines whose end lies past
// the first differing byte, a Ctrl-Z (which ends an input), or "size" do
// not count.
EqualLines FindEqualLines(const char* a, const char* b, std::size_t size,
                          bool lfLineEnds, int width);

// The same for an input read with LF ends ("lf", "lfSize" bytes) against
// one read with CR ends ("crlf", "crlfSize" bytes): counts the lines at
// their starts that are one text "L" + LF in the first and L + CR LF in
// the second, so that both readers give L and no more. L holds no CR,
// no LF and no Ctrl-Z; the LF after the CR must lie within "crlfSize".
// "bytes" is what the lines take in "lf"; in "crlf" they take one byte
// more each.
EqualLines FindLfAgainstCrLfLines(const char* lf, std::size_t lfSize,
                                  const char* crlf, std::size_t crlfSize,
                                  int width);

// The block scans FindEqualLines can pass equal bytes with; all of them
// give the same lines.
enum class EqualLinesScan {
  kWidest,  // the widest vectors the processor has (the default)
  kNarrow,  // sixteen bytes at a time where the target has SSE2, else words
  kWords,   // eight bytes at a time in a 64-bit word, on any processor
};

// For tests: chooses the scan of FindEqualLines.
void UseEqualLinesScan(EqualLinesScan scan);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_EQUAL_LINES_H_
