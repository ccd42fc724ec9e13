#ifndef DUOTEXT_REPORTS_DESIGNED_REPORT_H_
#define DUOTEXT_REPORTS_DESIGNED_REPORT_H_

#include <cstdint>
#include <string>

#include "differencing/line_buffer.h"
#include "differencing/report_writer.h"
#include "reports/report_settings.h"

namespace duotext {

// The report of the design: the header, one block of listed lines for
// each difference, the summary.
class DesignedReport : public ReportWriter {
 public:
  // The run's time stands in the header's first line, the labels name
  // the inputs there when given.
  explicit DesignedReport(ReportSettings settings);

  // The six header lines, then the lines for an empty file.
  void StartReport(const ReportInputs& inputs) override;
  // " Binary files differ at byte N."
  void WriteBinaryDifference(uint64_t at) override;
  // The block of one difference: a mismatch or extra text.
  void WriteBlock(const Block& block) override;
  // The summary (WriteSummary).
  void EndReport(const EqualStretch& after, const RunOutcome& outcome) override;

 private:
  ReportSettings settings_;
};

// The pieces of the report, each writing to the report stream; those that
// list lines show them as "settings" say (colour, control characters).

// One listed line: three blanks, "letter", "number" right-aligned in
// "numberWidth" columns (more when it needs more), two blanks, the text.
void WriteListedLine(const ReportSettings& settings, char letter,
                     int64_t number, const LineNode* node, int numberWidth = 5);

// The lines of "side", one listed line per line, the end-of-file mark
// when it runs to the end of its file, then an empty line.
void ListBlock(const ReportSettings& settings, const BlockSide& side);

// Both sides pair by pair, each pair followed by its caret line and an
// empty line. Both numbers of a pair take the columns of the wider (at
// least five), and the caret line's indent follows them.
// REQUIRES: both sides hold the same number of lines, at least one.
void ListMarkedPairs(const ReportSettings& settings, const BlockSide& a,
                     const BlockSide& b);

// The text that names the line range of "side" ("Lines 3 thru 4",
// "Line 10 (before eof)"), and a writer that writes it.
std::string BlockRangeText(const BlockSide& side);
void WriteBlockRange(const BlockSide& side);

// Where the lines of an extra-text block belong in the file "y" whose
// side is empty: " between lines 6 and 7 of filea", " Before eof on
// fileb".
std::string ExtraTextPlace(const BlockSide& y);

// The extra-text heading for the lines of "x" that "y" lacks, an empty
// line, and the lines of "x".
void ReportExtraText(const ReportSettings& settings, const BlockSide& x,
                     const BlockSide& y);

// The lines that stand for the comparison when a file is empty:
// " Filea is Empty", " Fileb is Empty", or both; none when neither of
// "inputs" is.
void ReportEmptyFiles(const ReportInputs& inputs);

// The two lines of the warning that lines were longer than the compared
// width "comparedWidth" and compared only up to it, each with its line end.
std::string LongLineWarning(int comparedWidth);

// Writes LongLineWarning on the report stream.
void WriteLongLineWarning(int comparedWidth);

// The summary after the difference blocks: " No Differences." when the
// "outcome" had none, the warning when a line was longer than the compared
// width, and with XRAY the heap storage used and remaining.
void WriteSummary(const ReportSettings& settings, const RunOutcome& outcome);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_DESIGNED_REPORT_H_
