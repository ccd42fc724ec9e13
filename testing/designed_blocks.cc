/*
 * Narrows the designed report to its difference blocks: without summary_ both overrides write
 * nothing, and with it they add the empty-file lines and the base class's ending.
 */
#include "testing/designed_blocks.h"

#include <utility>

namespace duotext {

DesignedBlocks::DesignedBlocks(bool summary, ReportSettings settings)
    : DesignedReport(std::move(settings)), summary_(summary) {}

void DesignedBlocks::StartReport(const ReportInputs& inputs) {
  if (summary_) {
    ReportEmptyFiles(inputs);
  }
}

void DesignedBlocks::EndReport(const EqualStretch& after,
                               const RunOutcome& outcome) {
  if (summary_) {
    DesignedReport::EndReport(after, outcome);
  }
}

}  // namespace duotext
