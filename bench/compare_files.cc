// Compares two files with the engine alone, as the program does after its
// start-up, and writes the designed report without its header to standard
// output: a way to profile the engine without the driver.
//
//   compare_files A B [LINES] [--every] [--exact] [--walk-every-line]
//                 [--trailing] [--mark] [--buffer BYTES]
//
// --every selects the search that tries every position, --exact the
// indexed search on its exact index from the first scan, --walk-every-line the
// walk in step that reads every line. Standard error gets the records
// taken and the search's figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "differencing/comparison.h"
#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/run_state.h"
#include "differencing/search_index.h"
#include "platform/record_heap.h"
#include "reports/report_settings.h"
#include "testing/designed_blocks.h"

int main(int argc, char** argv) {
  using namespace duotext;
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: %s A B [LINES] [--every] [--exact] [--walk-every-line] "
        "[--trailing] [--mark] [--buffer BYTES]\n",
        argv[0]);
    return 2;
  }
  std::size_t bufferBytes = kDefaultInputBufferBytes;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--every") == 0) {
      tuning.indexedSearch = false;
    } else if (std::strcmp(argv[i], "--exact") == 0) {
      tuning.exactIndex = ExactIndexUse::kAtFirstScan;
    } else if (std::strcmp(argv[i], "--buffer") == 0 && i + 1 < argc) {
      bufferBytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--walk-every-line") == 0) {
      tuning.skipEqualStretches = false;
    } else if (std::strcmp(argv[i], "--trailing") == 0) {
      runState.stripTrailingBlanks = false;
    } else if (std::strcmp(argv[i], "--mark") == 0) {
      runState.markDifferences = true;
    } else {
      runState.matchCriterion = static_cast<int16_t>(std::atoi(argv[i]));
    }
  }
  BindInput(&fileA.input, argv[1]);
  BindInput(&fileB.input, argv[2]);
  SetInputBufferSize(&fileA.input, bufferBytes);
  SetInputBufferSize(&fileB.input, bufferBytes);
  DesignedBlocks report(true, ReportSettingsFrom(runState));
  RunComparison(&report);
  SearchFigures figures = GetSearchFigures();
  std::fprintf(stderr,
               "records taken: %lld, long lines: %d\n"
               "scans: %lld, searches on the exact index: %lld, idle checks: "
               "%lld\n",
               static_cast<long long>(RecordsTaken()),
               runState.longLineSeen ? 1 : 0,
               static_cast<long long>(figures.scans),
               static_cast<long long>(figures.exactSearches),
               static_cast<long long>(figures.idleChecks));
  return 0;
}
