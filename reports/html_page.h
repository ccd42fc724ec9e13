#ifndef DUOTEXT_REPORTS_HTML_PAGE_H_
#define DUOTEXT_REPORTS_HTML_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "differencing/report_writer.h"
#include "reports/report_settings.h"

namespace duotext {

// The report as one self-contained HTML5 page, written as the comparison
// runs: a header that names both files with their stamps, the criterion,
// the rules in force and the summary; then each block with its anchor
// (#b1, #b2, ...), both files side by side with their line numbers and
// the pair markers ("|", "<", ">"), the characters in which the lines of
// a pair differ marked (the caret rule); the lines of a block whose sides
// differ in length paired, and the equal lines between blocks folded, as
// the side-by-side view does (PairBlockLines, kSideBySideContext), the
// page holding only the lines shown next to each block; a unified view
// of the same rows, switched in the page; the summary last.
// Its style and its small script are inline and named by their digests
// in a Content-Security-Policy that allows nothing else, and every byte
// of every line and name is escaped, so that no compared file can run
// code or change the page. The page holds nothing but the context lines
// and the blocks, so its size follows the changes.
// REQUIRES: records keep their lines whole (KeptText::WholeText) and
// the comparison keeps kSideBySideKept equal lines at each end of a
// stretch (KeepWholeLines).
class HtmlPage : public ReportWriter {
 public:
  // The settings' run time stands in the header, their labels name the
  // inputs in place of their own names when given.
  explicit HtmlPage(ReportSettings settings);

  // The head of the page, its header, and the start of the files'
  // section; two empty files give the whole page.
  void StartReport(const ReportInputs& inputs) override;
  // The sentence that says where files compared as bytes differ.
  void WriteBinaryDifference(uint64_t at) override;
  void WriteBlock(const Block& block) override;
  // The equal lines after the last block, the summary and the page's end.
  void EndReport(const EqualStretch& after, const RunOutcome& outcome) override;

 private:
  // What the summary counts.
  struct Counts {
    int64_t blocks = 0;
    int64_t linesA = 0;
    int64_t linesB = 0;
  };

  // A section of the page for one pair of files. A page of two trees
  // would hold one for each pair and list them with their Counts.
  void BeginFileSection();
  void EndFileSection();
  void WriteStretch(const EqualStretch& stretch, bool blockAfter);
  void WriteSummary(const RunOutcome& outcome);
  void EndPage();

  ReportSettings settings_;
  Counts counts_;
  bool blockSeen_ = false;
  uint64_t binaryAt_ = 0;
  // Which files were empty when the report started.
  bool emptyA_ = false;
  bool emptyB_ = false;
};

// Returns "text" as the page shows it, escaped for the content of an
// element or a quoted attribute: "<", ">", "&", '"' and "'" as
// references, control characters in the terminal's visible form ("^[",
// "^?", "\x9b"), a byte that is no part of valid UTF-8 as "\xHH", each
// of those forms in an element of class "c"; tabs kept where "keepTab",
// else shown as "^I"; valid UTF-8 byte for byte.
std::string PageText(std::string_view text, bool keepTab);

// Returns the line "text" as the page shows it (PageText, tabs kept),
// with each character in which it differs from "other" by the caret rule
// (CaretLine, as laid out under UTF-8) in a <u> element (underlined and
// coloured), runs of them
// in one; "first" says that "text" is file a's line of the pair.
std::string MarkedPageText(std::string_view text, std::string_view other,
                           bool first);

// The page's inline style and script, and the Content-Security-Policy
// that allows exactly those two.
std::string_view PageStyle();
std::string_view PageScript();
std::string PagePolicy();

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_HTML_PAGE_H_
