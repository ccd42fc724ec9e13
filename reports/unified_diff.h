#ifndef DUOTEXT_REPORTS_UNIFIED_DIFF_H_
#define DUOTEXT_REPORTS_UNIFIED_DIFF_H_

#include <cstdint>
#include <string>

#include "differencing/report_writer.h"
#include "reports/report_settings.h"

namespace duotext {

// A unified diff made from the comparison's blocks, which patch and git
// apply take: a "---" and a "+++" line naming both files, then hunks of
// "-" lines from file a, "+" lines from file b and context from file a,
// each line with its bytes and line end as they stand. Hunks whose blocks
// lie no more than twice the context apart are one hunk, and a hunk never
// splits a block. Equal files give nothing at all.
// REQUIRES: records keep their lines with their line ends
// (KeptText::WithLineEnd) and the comparison keeps the settings'
// contextLines around its blocks (KeepLinesForPatch).
class UnifiedDiff : public ReportWriter {
 public:
  // With the settings' colour: headers bold, hunk ranges cyan, "-" lines
  // red, "+" green.
  explicit UnifiedDiff(ReportSettings settings);

  void StartReport(const ReportInputs& inputs) override;
  // "Binary files A and B differ".
  void WriteBinaryDifference(uint64_t at) override;
  void WriteBlock(const Block& block) override;
  // Ends the last hunk with its context.
  void EndReport(const EqualStretch& after, const RunOutcome& outcome) override;

 private:
  void OpenHunk(const Block& block, const EqualStretch& before);
  // "line" with the bytes [markFrom, markTo) in reverse video.
  void AddLine(char mark, std::string_view line, std::size_t markFrom = 0,
               std::size_t markTo = 0);
  // The lines of "block" with colour: where each differs from its
  // partner in reverse video.
  void AddMarkedLines(const Block& block);
  void AddContext(const EqualStretch& stretch, int64_t from, int64_t to);
  void CloseHunk();

  ReportSettings settings_;
  int contextLines_;
  bool colour_;
  ReportInputs inputs_;
  bool headerWritten_ = false;
  // The hunk being gathered: its first lines in both files, its lines of
  // each, and its text after the range line. The text counts against the
  // record heap as far as it has grown.
  bool open_ = false;
  // The open hunk holds only lines the search left out (Block::ignored):
  // it is written only once a block that differs joins it, so that such
  // lines are changes of the patch where they stand near one.
  bool onlyIgnored_ = false;
  int64_t startA_ = 0;
  int64_t startB_ = 0;
  int64_t countA_ = 0;
  int64_t countB_ = 0;
  std::string body_;
  std::size_t counted_ = 0;
};

// The range of a hunk's lines of one file as a unified diff writes it:
// "start,count", or "start" alone for one line; an empty range names the
// line before it ("4,0", "0,0" at the file's start).
std::string HunkRange(int64_t start, int64_t count);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_UNIFIED_DIFF_H_
