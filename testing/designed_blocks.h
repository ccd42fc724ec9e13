#ifndef DUOTEXT_TESTING_DESIGNED_BLOCKS_H_
#define DUOTEXT_TESTING_DESIGNED_BLOCKS_H_

#include "differencing/report_writer.h"
#include "reports/designed_report.h"

namespace duotext {

// The designed report without its header, for the tests and the
// measurements that run the comparison without the driver: the blocks
// alone, or with "summary" the lines for an empty file before them and
// the summary after them too, written as "settings" say.
class DesignedBlocks : public DesignedReport {
 public:
  DesignedBlocks(bool summary, ReportSettings settings);

  void StartReport(const ReportInputs& inputs) override;
  void EndReport(const EqualStretch& after, const RunOutcome& outcome) override;

 private:
  bool summary_;
};

}  // namespace duotext

#endif  // DUOTEXT_TESTING_DESIGNED_BLOCKS_H_
