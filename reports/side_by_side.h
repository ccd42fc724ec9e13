#ifndef DUOTEXT_REPORTS_SIDE_BY_SIDE_H_
#define DUOTEXT_REPORTS_SIDE_BY_SIDE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "differencing/report_writer.h"
#include "platform/report_output.h"
#include "reports/report_settings.h"
#include "support/characters.h"

namespace duotext {

// The rows of a line of each file side by side, as SideBySide writes
// them under its settings.
class SideRows {
 public:
  explicit SideRows(ReportSettings settings);

  // Appends to "out" the rows of line "a" of file a beside line "b" of
  // file b (either may be null), numbered "numberA" and "numberB": with
  // "marker" blank an equal pair on one row, each text cut to its half;
  // else a line of a block on as many rows as it takes. With "writeOut",
  // rows built past a buffer's worth are written out (ReportText) and
  // "out" cleared as they go, so that a long line takes O(width) memory.
  // Lines of printable ASCII without reverse video go a fast way: a
  // column a byte, the rows made in one go, each side's number counted
  // up from the one before.
  void Append(const LineText* a, int64_t numberA, const LineText* b,
              int64_t numberB, char marker, std::string* out, bool writeOut);

  // Writes the rows Append would straight into the report's buffer where
  // they go the fast way and it has room for them; false, with nothing
  // written, else.
  bool Report(const LineText* a, int64_t numberA, const LineText* b,
              int64_t numberB, char marker);

 private:
  bool AppendPlain(const LineText* a, int64_t numberA, const LineText* b,
                   int64_t numberB, char marker, std::string* out);

  ReportSettings settings_;
  // Each side's number last written, packed.
  PackedNumber numberA_ = {-2, 0, 0};
  PackedNumber numberB_ = {-2, 0, 0};
};

// The two files side by side, in rows of exactly "width" columns: file a
// in the left half, file b in the right, each line with its number, and
// between the halves a marker column: "|" for a pair of a block, "<" for
// a line only file a has there, ">" for one only file b has. In a block
// whose sides have different numbers of lines, the lines that share the
// most stand side by side (PairBlockLines). Every character of a block's
// lines is shown: a line wider than its half goes on in the rows below
// it, the number column blank but for kContinuationMark before the text.
// Of the equal lines between blocks, three next to each block are shown,
// cut with kCutMark in the half's last column where they are wider; the
// others are folded into one row that says how many, where they are more
// than two. Tabs are expanded, characters take their display width, a
// zero-width character takes no column, control characters show in their
// visible form. With colour, the columns in which the lines of a pair
// differ (as the caret line has them) are in reverse video, on every row
// of the pair, and a line without a partner is reversed whole.
// Each row is laid out in O(width) time and memory, however long its line.
// REQUIRES: records keep their lines whole (KeptText::WholeText) and
// the comparison keeps kSideBySideKept equal lines at each end of a
// stretch (KeepWholeLines). The rows are the settings' width wide.
class SideBySide : public ReportWriter {
 public:
  explicit SideBySide(ReportSettings settings);

  // The row that names both files.
  void StartReport(const ReportInputs& inputs) override;
  // "Binary files A and B differ".
  void WriteBinaryDifference(uint64_t at) override;
  void WriteBlock(const Block& block) override;
  // The equal lines after the last block.
  void EndReport(const EqualStretch& after, const RunOutcome& outcome) override;

 private:
  void WriteStretch(const EqualStretch& stretch, bool blockAfter);
  // The rows of one line of each file (either may be null): a line of a
  // block ("marker" not blank) on as many rows as it takes, an equal one
  // on one row.
  void WriteRows(const LineText* a, int64_t numberA, const LineText* b,
                 int64_t numberB, char marker);

  ReportSettings settings_;
  int width_;
  bool colour_;
  ReportInputs inputs_;
  bool blockSeen_ = false;
  std::string row_;  // the rows being built, written out together
  SideRows rows_;
};

// The equal lines shown next to each block, and how many the comparison
// keeps there: a stretch of up to two more between them is shown whole.
constexpr int kSideBySideContext = 3;
constexpr int kSideBySideKept = kSideBySideContext + 2;

// How a stretch of "count" equal lines shows next to its blocks: the
// first "head" (up to kSideBySideContext after a block before it), the
// last "tail" (as many before a block after it), and "folded" between
// them; a stretch that would fold two lines or fewer shows whole.
struct StretchShown {
  int64_t head = 0;
  int64_t tail = 0;
  int64_t folded = 0;
};
StretchShown ShowStretch(int64_t count, bool blockBefore, bool blockAfter);

// The narrowest row: each half holds a line number and a column of text.
constexpr int kNarrowestSideBySide = 20;

// The mark in the last column of a half whose text goes on past it, and
// the mark before the text on a row that goes on with a line.
constexpr char kCutMark = '~';
constexpr char kContinuationMark = '+';

// Appends "number" right-aligned in five columns, then a blank: a row's
// line number. REQUIRES: number >= 0.
void AppendLineNumber(int64_t number, std::string* out);

// AppendLineNumber digit by digit: the form it takes where its fast one
// does not serve, and the reference that one is tested against.
void AppendLineNumberPlain(int64_t number, std::string* out);

// Returns "text" laid out in exactly "columns" screen columns under
// "set": tabs expanded, control characters in their visible form, blanks
// after it; a text wider than that is cut before its last column, which
// then holds kCutMark.
std::string FitColumns(std::string_view text, int columns, CharacterSet set);

// How a wrapped line is marked in reverse video: not at all, whole (a
// line without a partner), or where it differs from its partner.
enum class Reversal { None, Whole, AgainstPartner };

// Returns the rows of exactly "columns" columns that show all of "text"
// under "set" (none for an empty text), each as many whole characters as
// fit, blanks after them; a character wider than all the columns shows
// as kCutMark, a control character's visible form goes on in the next
// row. Reverse video as "reversal" says, against "partner".
std::vector<std::string> WrapColumns(std::string_view text, int columns,
                                     CharacterSet set, Reversal reversal,
                                     std::string_view partner);

// SideRows::Append piece by piece for every text: the form it takes where
// its fast one does not serve, and the reference that one is tested
// against.
void AppendSideRowsPlain(const ReportSettings& settings, const LineText* a,
                         int64_t numberA, const LineText* b, int64_t numberB,
                         char marker, std::string* out, bool writeOut);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_SIDE_BY_SIDE_H_
