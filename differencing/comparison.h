#ifndef DUOTEXT_DIFFERENCING_COMPARISON_H_
#define DUOTEXT_DIFFERENCING_COMPARISON_H_

#include "differencing/report_writer.h"

namespace duotext {

// The run of a comparison, in the one order the program, the tests and
// the benchmark share. Before either call: runState's switches set (by
// the driver from the command line, by the writer's SetRunSwitches for
// its form), inputA and inputB bound to their files.

// Opens both files (OpenBothFiles), installs "writer", and has it write
// the whole report: StartReport, one block per difference as the
// comparison finds them, and EndReport with the equal lines after the
// last block; then flushes the report. The designed report compares
// nothing when a file is empty (its StartReport names the empty file);
// the other writers list the lines of the other file then. Two empty
// files are equal without a comparison.
void RunComparison(ReportWriter* writer);

// Opens both files and walks them in step up to their first difference
// and no further, writing nothing: true when they differ (one file empty
// and the other not counts). What /QUIET asks: its answer without a
// report, and as early as it is known.
bool FilesDiffer();

// Compares the two files OpenBothFiles opened: byte for byte when either
// is binary (runState.binaryFiles), otherwise line by line (DiffFiles).
// An empty file against one with lines gives one block of all those
// lines, for writers that list them (the designed report leaves such a
// pair uncompared).
// REQUIRES: not both files empty.
void CompareOpenFiles();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_COMPARISON_H_
