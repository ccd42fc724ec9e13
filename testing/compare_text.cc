/*
 * Runs one comparison of two texts held in memory and collects its report. CompareInProcess
 * prepares the engine's shared state, picks the report writer and runs the comparison.
 * CompareTexts calls it directly and then reads the results from that state, while
 * CompareTextsInChild calls it in a forked child and gets the report through a pipe and the status
 * from waitpid.
 */
#include "testing/compare_text.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "differencing/comparison.h"
#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"
#include "platform/report_output.h"
#include "reports/designed_report.h"
#include "reports/html_page.h"
#include "reports/report_settings.h"
#include "reports/side_by_side.h"
#include "reports/unified_diff.h"
#include "testing/designed_blocks.h"

namespace duotext {
namespace {

// Runs the comparison from the engine's initial state; the report goes to
// "sink" when it is not null, else to the descriptor "reportFd".
void CompareInProcess(std::string_view a, std::string_view b,
                      const CompareSwitches& switches, std::string* sink,
                      int reportFd) {
  ResetEngine();
  if (sink != nullptr) {
    CaptureReport(sink);
  } else {
    SetReportFd(reportFd);
  }
  SetHeapCapacity(switches.heapCapacity);
  // CompareSwitches derives from both types, so each assignment copies just its own base part. The
  // heap capacity, buffer sizes and ignore rules lie outside those parts and are handed over
  // separately.
  runState = switches;
  tuning = switches;
  std::string refused;
  std::string reason;
  if (!SetIgnoreRules(switches.ignore, switches.characterSet, &refused,
                      &reason)) {
    std::fprintf(stderr, "pattern refused: %s: %s\n", refused.c_str(),
                 reason.c_str());
    std::abort();
  }

  BindInputFd(&fileA.input, MemoryFile(a), "a.txt");
  BindInputFd(&fileB.input, MemoryFile(b), "b.txt");
  SetInputBufferSize(&fileA.input, switches.inputBufferBytes);
  SetInputBufferSize(&fileB.input, switches.inputBufferBytes);
  // The header is the driver's: none is written here. The forms name
  // their inputs "a" and "b", uncoloured.
  DesignedBlocks designed(switches.withSummary, ReportSettingsFrom(switches));
  ReportSettings settings = ReportSettingsFrom(switches);
  settings.colour = false;
  settings.labels = InputLabels{"a", "b"};
  std::unique_ptr<ReportWriter> form;
  // The first form asked for wins: unified, then beside, then html, and with none of them the
  // designed blocks are written. Zero context lines is a real choice for a unified diff, hence the
  // test against -1's side of zero, whereas a width of 0 means off.
  if (switches.unified >= 0) {
    // This has to follow the copy into runState above, which would overwrite anything set there
    // earlier.
    KeepLinesForPatch(&runState, switches.unified);
    settings.contextLines = switches.unified;
    form = std::make_unique<UnifiedDiff>(settings);
  } else if (switches.beside > 0) {
    KeepWholeLines(&runState, kSideBySideKept);
    settings.width = switches.beside;
    form = std::make_unique<SideBySide>(settings);
  } else if (switches.html) {
    KeepWholeLines(&runState, kSideBySideKept);
    form = std::make_unique<HtmlPage>(settings);
  }
  RunComparison(form != nullptr ? form.get() : &designed);
  // Both possible writers are locals of this function, so the engine must not hold a pointer to
  // one after the return.
  SetReportWriter(nullptr);
}

}  // namespace

void UseDesignedReport() {
  // The writer is built at a thread's first call, from runState as it is then; later calls install
  // the same object without reading runState again.
  thread_local DesignedBlocks report(false, ReportSettingsFrom(runState));
  SetReportWriter(&report);
}

CompareOutcome CompareTexts(std::string_view a, std::string_view b,
                            const CompareSwitches& switches) {
  CompareOutcome outcome;
  CompareInProcess(a, b, switches, &outcome.report, -1);
  // The sink points into the local outcome, so the capture ends before that is returned.
  CaptureReport(nullptr);
  outcome.noDifferences = runState.noDifferences;
  outcome.longLineSeen = runState.longLineSeen;
  outcome.recordsTaken = RecordsTaken();
  outcome.heapRemaining = LargestFreeBlock();
  return outcome;
}

CompareOutcome CompareTextsInChild(std::string_view a, std::string_view b,
                                   const CompareSwitches& switches) {
  CompareOutcome outcome;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    outcome.status = -1;
    return outcome;
  }
  // What this process has buffered must not be written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    outcome.status = -1;
    return outcome;
  }
  if (child == 0) {
    close(pipeFds[0]);
    CompareInProcess(a, b, switches, nullptr, pipeFds[1]);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which belong to
    // the test process.
    _exit(0);
  }
  // While the parent held a write end of its own, the loop below would never see the end of the
  // pipe.
  close(pipeFds[1]);
  char chunk[65536];
  // The pipe is drained before the wait: a child with a report larger than the pipe holds would
  // block in its write, and waiting first would hang both.
  for (;;) {
    ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    outcome.report.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int waitStatus = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    outcome.status = -1;
    return outcome;
  }
  // An exit with code 2 gives 2; an end by SIGABRT, signal 6, gives 134.
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus)
                                         : 128 + WTERMSIG(waitStatus);
  return outcome;
}

}  // namespace duotext
