#ifndef DUOTEXT_DIFFERENCING_REPORT_H_
#define DUOTEXT_DIFFERENCING_REPORT_H_

#include <cstdint>

#include "differencing/line_buffer.h"

namespace duotext {

// Writes the report block of one difference: each file's block runs from
// its head up to, not including, its cursor. Called by the match search
// once the files agree again; changes neither file.
// REQUIRES: at least one of the two blocks holds a line.
void ReportDifference();

// The pieces of a block, each writing to the report stream.

// One listed line: three blanks, "letter", "number" right-aligned in
// "numberWidth" columns (more when it needs more), two blanks, the text.
void WriteListedLine(char letter, int64_t number, const LineNode* node,
                     int numberWidth = 5);

// The block of "file", one listed line per line, the end-of-file mark
// when the block runs to the end of the file, then an empty line.
void ListBlock(const FileState* file);

// Both blocks pair by pair from "nodeA" and "nodeB" (numbered from
// "numberA" and "numberB"), each pair followed by its caret line and an
// empty line, until file a's cursor (or the end) is reached. Both numbers
// of a pair take the columns of the wider (at least five), and the caret
// line's indent follows them.
// REQUIRES: both blocks hold the same number of lines, at least one.
void ListMarkedPairs(const LineNode* nodeA, const LineNode* nodeB,
                     int64_t numberA, int64_t numberB);

// The text that names the line range of the block of "file", without a
// line end.
void WriteBlockRange(const FileState* file);

// The extra-text heading for the lines of "x" that "y" lacks, an empty
// line, and the block of "x".
void ReportExtraText(const FileState* x, const FileState* y);

// The lines that stand for the comparison when a file is empty:
// " Filea is Empty", " Fileb is Empty", or both; none when neither is.
void ReportEmptyFiles();

// The two lines of the warning that lines were longer than the compared
// width and compared only up to it.
void WriteLongLineWarning();

// The summary after the difference blocks: " No Differences." when there
// were none, the warning when a line was longer than the compared width,
// and with XRAY the heap storage used and remaining.
void WriteSummary();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_REPORT_H_
