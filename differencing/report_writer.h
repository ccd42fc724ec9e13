#ifndef DUOTEXT_DIFFERENCING_REPORT_WRITER_H_
#define DUOTEXT_DIFFERENCING_REPORT_WRITER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "differencing/line_buffer.h"

namespace duotext {

// The comparison finds where two files differ; a writer turns what it
// finds into one format of report. The comparison knows only this
// interface: it hands each block of differing lines, with the equal lines
// before it, to the one writer installed by SetReportWriter, so that a new
// format is one new writer and no change to the search. The writers live
// in reports/, one file each; the program's driver picks one and hands it
// to the comparison (RunComparison).

// One line as a writer sees it.
struct LineText {
  // The text the comparison compared: the line's first characters up to
  // the width, without its line end, without trailing blanks unless they
  // count; the whole line with its line end when lines are compared byte
  // for byte (runState.compareLineEnds).
  std::string_view compared;
  // The line as runState.keptText keeps it: the compared text, the whole
  // text, or the whole text with its line end. "compared" is its prefix.
  std::string_view kept;
};

// The text of the record "node".
inline LineText TextOf(const LineNode* node) {
  return LineText{std::string_view(node->text, node->length),
                  std::string_view(node->text, Stored(node))};
}

// A pair of equal lines, one of each file.
struct LinePair {
  LineText a;
  LineText b;
};

// The equal lines between two blocks, or between a file's start or end
// and a block. Of its "count" pairs the writer sees those it asked for
// (runState.contextLines of them, n): the first n when a block comes
// before the stretch, the last n when one follows it or the stretch ends
// the files. The two overlap in a stretch shorter than 2n.
struct EqualStretch {
  int64_t firstA = 1;  // the number of its first line in file a
  int64_t firstB = 1;  // and in file b
  int64_t count = 0;
  std::vector<LinePair> head;  // its first pairs, after a block only
  std::vector<LinePair> tail;  // its last pairs

  // The pair "index" (from 0) when it is kept, else null.
  const LinePair* Pair(int64_t index) const;
};

// One side of a block: the lines of one file that differ.
struct BlockSide {
  char letter;
  // The number of its first line; of an empty side, the number of the
  // line of its file that the other side's lines would come before.
  int64_t firstLine;
  int64_t lineCount;
  // The side runs to the end of its file; an empty side that does stands
  // after a file that had been worked through.
  bool toEnd;
  // Its first record, the others following by "next"; null when empty.
  const LineNode* head;
};

// A block of differing lines and the equal lines before it.
// At least one side holds a line.
struct Block {
  BlockSide a;
  BlockSide b;
  const EqualStretch* before;
  // Every line of it takes no part in the search (the blank-line rule, or
  // a pattern that emptied it): no difference, but lines one file holds
  // where the other holds none, or others. The report passes over it;
  // listings of the lines around blocks show it where it stands.
  bool ignored = false;
};

// The two inputs as the comparison hands them to a writer when the report
// starts: both open, each with its name as typed and the descriptor its
// stamp is read from, and whether it holds no line. They stay open until
// the report has ended.
struct ReportInputs {
  const TextInput* a = nullptr;
  const TextInput* b = nullptr;
  bool emptyA = false;
  bool emptyB = false;
};

// What the comparison found, as it tells a writer at the report's end.
struct RunOutcome {
  bool noDifferences = true;
  // A line of the compared width or more was read from either file.
  bool longLineSeen = false;
  // The record heap's largest free block when start-up ended.
  int32_t heapAtStart = 0;
};

// A format of report. The comparison calls StartReport once the files are
// open, then WriteBlock for each difference (or WriteBinaryDifference for
// files compared as bytes), then EndReport with the equal lines after the
// last block. A writer learns the switches that concern it when it is
// made, its inputs at StartReport and the outcome at EndReport, and reads
// nothing of the engine's state besides.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual void StartReport(const ReportInputs& inputs) = 0;
  // The files compared as bytes first differ at byte "at" (from 1).
  virtual void WriteBinaryDifference(uint64_t at) = 0;
  // The lines of "block" are the buffers' own: they are released once
  // this returns.
  virtual void WriteBlock(const Block& block) = 0;
  // "after" holds the equal lines after the last block (all of the lines
  // when there was none); both files were compared as lines.
  virtual void EndReport(const EqualStretch& after,
                         const RunOutcome& outcome) = 0;
};

// Makes "writer" the one the comparison hands its blocks to (null: none).
void SetReportWriter(ReportWriter* writer);

// The writer set by SetReportWriter.
ReportWriter* InstalledReportWriter();

// Hands the block of each file from its head up to, not including, its
// cursor to the writer, with the equal lines kept before it. Called by
// the match search once the files agree again; changes neither file.
// REQUIRES: at least one of the two blocks holds a line.
void ReportDifference();

// ReportDifference for lines that take no part in the search, passed by
// the walk in step: the block is handed on as Block::ignored.
void ReportIgnoredLines();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_REPORT_WRITER_H_
