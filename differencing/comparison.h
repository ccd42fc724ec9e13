#ifndef DUOTEXT_DIFFERENCING_COMPARISON_H_
#define DUOTEXT_DIFFERENCING_COMPARISON_H_

namespace duotext {

class ReportWriter;

// The run of a comparison, in the one order the program, the tests and
// the benchmark share. Before either call: runState's switches set (by
// the driver from the command line and for the form of its report),
// fileA.input and fileB.input bound to their files.

// Opens both files (OpenBothFiles), installs "writer", and has it write
// the whole report: StartReport, one block per difference as the
// comparison finds them, and EndReport with the equal lines after the
// last block; then flushes the report. The designed report compares
// nothing when a file is empty (its StartReport names the empty file);
// the other writers list the lines of the other file then, and so does
// the designed report with "listAgainstEmpty" (a file only in one of two
// trees, compared as against an empty one). Two empty files are equal
// without a comparison.
void RunComparison(ReportWriter* writer, bool listAgainstEmpty = false);

// Opens both files and walks them in step up to their first difference
// and no further, writing nothing: true when they differ (one file empty
// and the other not counts). What /QUIET asks: its answer without a
// report, and as early as it is known.
bool FilesDiffer();

// For tests, harnesses and fuzz targets that run the engine more than once
// in one process: gives every global a comparison leaves behind the value
// it has when the program starts, so that one run cannot reach the next.
// That is:
//   - both files' inputs closed and unbound, their read buffers back at
//     kDefaultInputBufferBytes, their line buffers empty (cursors, heads,
//     tails, line numbers), their text rings given back; freeNodes empty,
//     no equal line kept;
//   - no report writer installed;
//   - the search index forgotten (ResetSearchIndex);
//   - every switch and flag of runState, and the tuning, at its initial
//     value;
//   - the record heap's slabs given back, no record counted as taken, the
//     default capacity;
//   - the report's buffer empty, its failure cleared, standard output its
//     target, nothing captured;
//   - no rule leaving anything out of the lines (IgnoreRules).
// Every record and line node taken before is invalid afterwards.
void ResetEngine();

// Compares the two files OpenBothFiles opened: byte for byte when either
// is binary (runState.binaryFiles), otherwise line by line (DiffFiles).
// An empty file against one with lines gives one block of all those
// lines, for writers that list them (the designed report leaves such a
// pair uncompared).
// REQUIRES: not both files empty.
void CompareOpenFiles();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_COMPARISON_H_
