#ifndef DUOTEXT_TESTING_DESIGNED_BLOCKS_H_
#define DUOTEXT_TESTING_DESIGNED_BLOCKS_H_

#include "differencing/report_writer.h"
#include "reports/designed_report.h"

namespace duotext {

// The designed report without its header, for the tests and the
// measurements that run the comparison without the driver: the blocks
// alone, or with "summary" the lines for an empty file before them and
// the summary after them too.
class DesignedBlocks : public DesignedReport {
 public:
  explicit DesignedBlocks(bool summary);

  void StartReport() override;
  void EndReport(const EqualStretch& after) override;

 private:
  bool summary_;
};

}  // namespace duotext

#endif  // DUOTEXT_TESTING_DESIGNED_BLOCKS_H_
