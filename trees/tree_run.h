#ifndef DUOTEXT_TREES_TREE_RUN_H_
#define DUOTEXT_TREES_TREE_RUN_H_

#include <functional>
#include <memory>
#include <string>

#include "differencing/report_writer.h"
#include "reports/report_settings.h"
#include "trees/tree_walk.h"

namespace duotext {

// The form of a tree's report.
enum class TreeForm {
  kDesigned,  // the header once, each differing pair's blocks, a summary
  kUnified,   // one patch of every file that differs, added and deleted
  kBeside,    // each differing pair side by side, and the summary
};

// What a comparison of two folders as trees is told.
struct TreeRun {
  std::string topA;  // the two folders as typed
  std::string topB;
  TreeForm form = TreeForm::kDesigned;
  // No report: the status alone, found as soon as a difference is.
  bool quiet = false;
  // The status tells equal (0), differ (1) and trouble (2).
  bool statusTellsOutcome = false;
  // Equal pairs are named too.
  bool reportEqual = false;
  WalkOptions walk;
  // How many pairs are compared at once (WorkerCount).
  int jobs = 0;
  // What the designed form's header and blocks are written with, the
  // run's time among it.
  ReportSettings settings;
  // The writer of one pair's report for the unified and side-by-side
  // forms, naming its inputs by "labels".
  std::function<std::unique_ptr<ReportWriter>(InputLabels labels)> makeWriter;
};

// Compares the two folders "run" names, every pair of files as the run's
// switches say (runState, the tuning and the record heap as set now are
// each pair's starting point), on as many workers as it asks for, and
// writes the report in the trees' order, the same bytes for every number
// of workers. Returns the exit status: 0, or 2 when an entry could not be
// read (or the heap ran out on a pair); with "statusTellsOutcome" 1 when
// the trees differ and nothing failed.
int RunTrees(const TreeRun& run);

// A pair's writer inside a tree: writes "heading" before the first thing
// "inner" writes, and nothing at all for a pair that is equal (unless
// "forced": a patch's new or deleted file, a new mode), or just the
// heading and " No Differences." with "reportEqual". With "emptyLines"
// (the designed form, both sides present) it writes the lines of an empty
// file against one with lines after the heading, as the report of the
// pair alone does.
class TreePairWriter : public ReportWriter {
 public:
  TreePairWriter(ReportWriter* inner, std::string heading, bool forced,
                 bool emptyLines, bool reportEqual);
  void StartReport(const ReportInputs& inputs) override;
  void WriteBinaryDifference(uint64_t at) override;
  void WriteBlock(const Block& block) override;
  void EndReport(const EqualStretch& after, const RunOutcome& outcome) override;
  // After the comparison: what an equal pair writes.
  void Finish();
  // In a patch, binary files are written as git writes them, so that git
  // apply rebuilds them: their object names on an index line (with "mode"
  // when not empty), then their bytes. "hasA" and "hasB": which sides have
  // a file.
  void SetBinaryPatch(bool hasA, bool hasB, std::string mode);
  // Whether the heading has been written, for as long as the writer
  // lives.
  const bool* Begun() const { return &begun_; }

 private:
  void Begin();

  ReportWriter* inner_;
  std::string heading_;
  bool forced_;
  bool emptyLines_;
  bool reportEqual_;
  bool begun_ = false;
  bool binaryPatch_ = false;
  bool hasA_ = false;
  bool hasB_ = false;
  std::string mode_;
  ReportInputs inputs_;
};

}  // namespace duotext

#endif  // DUOTEXT_TREES_TREE_RUN_H_
