#ifndef DUOTEXT_REPORTS_DESIGNED_REPORT_H_
#define DUOTEXT_REPORTS_DESIGNED_REPORT_H_

#include <cstdint>
#include <string>

#include "differencing/line_buffer.h"
#include "differencing/report_writer.h"
#include "reports/input_names.h"

namespace duotext {

// The report of the design: the header, one block of listed lines for
// each difference, the summary.
class DesignedReport : public ReportWriter {
 public:
  // "runStampText" is the time of the run for the header's first line;
  // "labels" name the inputs there when given.
  DesignedReport(std::string runStampText, InputLabels labels);

  // The six header lines, then the lines for an empty file.
  void StartReport() override;
  // " Binary files differ at byte N."
  void WriteBinaryDifference(uint64_t at) override;
  // The block of one difference: a mismatch or extra text.
  void WriteBlock(const Block& block) override;
  // The summary (WriteSummary).
  void EndReport(const EqualStretch& after) override;

 private:
  std::string runStampText_;
  InputLabels labels_;
};

// The pieces of the report, each writing to the report stream.

// One listed line: three blanks, "letter", "number" right-aligned in
// "numberWidth" columns (more when it needs more), two blanks, the text.
void WriteListedLine(char letter, int64_t number, const LineNode* node,
                     int numberWidth = 5);

// The lines of "side", one listed line per line, the end-of-file mark
// when it runs to the end of its file, then an empty line.
void ListBlock(const BlockSide& side);

// Both sides pair by pair, each pair followed by its caret line and an
// empty line. Both numbers of a pair take the columns of the wider (at
// least five), and the caret line's indent follows them.
// REQUIRES: both sides hold the same number of lines, at least one.
void ListMarkedPairs(const BlockSide& a, const BlockSide& b);

// The text that names the line range of "side", without a line end.
void WriteBlockRange(const BlockSide& side);

// The extra-text heading for the lines of "x" that "y" lacks, an empty
// line, and the lines of "x".
void ReportExtraText(const BlockSide& x, const BlockSide& y);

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

#endif  // DUOTEXT_REPORTS_DESIGNED_REPORT_H_
