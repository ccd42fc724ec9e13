#ifndef DUOTEXT_REPORTS_SIDE_BY_SIDE_H_
#define DUOTEXT_REPORTS_SIDE_BY_SIDE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "differencing/report_writer.h"
#include "reports/input_names.h"
#include "support/characters.h"

namespace duotext {

// The two files side by side, in rows of exactly "width" columns: file a
// in the left half, file b in the right, each line with its number, and
// between the halves a marker column: "|" for a pair of a block, "<" for
// a line only file a has there, ">" for one only file b has. Every line of
// a block is shown; of the equal lines between blocks, three next to each
// block, the others folded into one row that says how many. Tabs are
// expanded, characters take their display width, control characters show
// in their visible form, and a line wider than its half ends with ">" in
// the half's last column. With colour, the columns in which the lines of
// a pair differ (as the caret line has them) are in reverse video.
// REQUIRES: records keep their lines whole (KeptText::WholeText) and
// runState.contextLines is kSideBySideContext.
class SideBySide : public ReportWriter {
 public:
  SideBySide(int width, bool colour, InputLabels labels);

  // Sets the switches by which the comparison reads and keeps lines for
  // the view: records keep their lines whole, and the equal lines next to
  // a block are kept.
  static void SetRunSwitches();

  // The row that names both files.
  void StartReport() override;
  // "Binary files A and B differ".
  void WriteBinaryDifference(uint64_t at) override;
  void WriteBlock(const Block& block) override;
  // The equal lines after the last block.
  void EndReport(const EqualStretch& after) override;

 private:
  void WriteStretch(const EqualStretch& stretch, bool blockAfter);
  void WriteRow(const LineText* a, int64_t numberA, const LineText* b,
                int64_t numberB, char marker);

  int width_;
  bool colour_;
  InputLabels labels_;
  bool blockSeen_ = false;
};

// The equal lines shown next to each block.
constexpr int kSideBySideContext = 3;

// The narrowest row: each half holds a line number and a column of text.
constexpr int kNarrowestSideBySide = 20;

// Returns "text" laid out in exactly "columns" screen columns under
// "set": tabs expanded, control characters in their visible form, blanks
// after it; a text wider than that is cut before its last column, which
// then holds ">". Where "reversed" is not empty, the columns it marks
// (from the text's first) are in reverse video.
std::string FitColumns(std::string_view text, int columns, CharacterSet set,
                       const std::vector<bool>& reversed);

// The columns, from the first of "a" and "b", in which the two differ by
// the caret rule (CaretLine), for "a" when "first", else for "b": a column
// only one of them reaches differs.
std::vector<bool> DifferingColumns(std::string_view a, std::string_view b,
                                   CharacterSet set, bool first);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_SIDE_BY_SIDE_H_
