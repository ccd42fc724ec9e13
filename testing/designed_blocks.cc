#include "testing/designed_blocks.h"

#include "reports/input_names.h"

namespace duotext {

DesignedBlocks::DesignedBlocks(bool summary)
    : DesignedReport("", InputLabels{}), summary_(summary) {}

void DesignedBlocks::StartReport() {
  if (summary_) {
    ReportEmptyFiles();
  }
}

void DesignedBlocks::EndReport(const EqualStretch& after) {
  if (summary_) {
    DesignedReport::EndReport(after);
  }
}

}  // namespace duotext
