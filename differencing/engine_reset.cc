/*
 * Puts the engine's globals back to their start-up values through the modules' own resets, and
 * sets directly the search and scan choices.
 */
#include "differencing/engine_reset.h"

#include "differencing/equal_lines.h"
#include "differencing/equal_stretch.h"
#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"

namespace duotext {

void ResetEngine() {
  ResetLineBuffers();
  ResetEqualStretch();
  // Uninstalls the writer, so that no later report reaches one from an earlier run.
  SetReportWriter(nullptr);
  ResetMatchSearch();
  useIndexedSearch = true;
  skipEqualStretches = true;
  UseEqualLinesScan(EqualLinesScan::kWidest);
  ResetRunState();
  ResetRecordHeap();
  ResetReport();
}

}  // namespace duotext
