/*
 * Runs the engine on two byte strings held in memory files, either in this process or in a forked
 * child. Both ways go through RunComparison, which resets the engine's globals, applies the
 * switches, binds the inputs and compares them. The caller must choose the report's target first:
 * a captured string in this process, a pipe in the child.
 */
#include "differencing/compare_text.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "differencing/line_buffer.h"
#include "differencing/match_search.h"
#include "differencing/run_state.h"
#include "platform/io_stop.h"
#include "platform/report_output.h"

namespace duotext {
namespace {

// Runs the comparison; the report goes where the caller pointed it.
void RunComparison(std::string_view a, std::string_view b,
                   const CompareSwitches& switches) {
  // The resets come before the assignments below, since ResetRunState would otherwise wipe the
  // switches just set.
  ResetLineBuffers();
  ResetMatchSearch();
  ResetRunState();
  ResetRecordHeap();
  SetHeapCapacity(switches.heapCapacity);
  useIndexedSearch = switches.indexedSearch;
  SetWeakWindowHashes(switches.weakWindowHashes);
  skipEqualStretches = switches.skipEqualStretches;
  runState.matchCriterion = switches.matchCriterion;
  runState.markDifferences = switches.markDifferences;
  runState.stripTrailingBlanks = switches.stripTrailingBlanks;

  BindInputFd(&inputA, MemoryFile(a), "a.txt");
  BindInputFd(&inputB, MemoryFile(b), "b.txt");
  SetInputBufferSize(&inputA, switches.inputBufferBytes);
  SetInputBufferSize(&inputB, switches.inputBufferBytes);
  OpenBothFiles();
  if (!runState.endReached) {
    DiffFiles();
  }
  FlushReport();
}

}  // namespace

int MemoryFile(std::string_view bytes) {
  int fd = memfd_create("duotext-test", MFD_CLOEXEC);
  if (fd < 0) {
    IoErrorStop(errno, "(memory file)");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      IoErrorStop(errno, "(memory file)");
    }
    // A write may take only part of the bytes, so the next one starts after those already written.
    done += static_cast<std::size_t>(n);
  }
  // Writing left the offset at the end, where a reader would find nothing.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

CompareOutcome CompareTexts(std::string_view a, std::string_view b,
                            const CompareSwitches& switches) {
  CompareOutcome outcome;
  ResetReport();
  CaptureReport(&outcome.report);
  RunComparison(a, b, switches);
  CaptureReport(nullptr);
  outcome.noDifferences = runState.noDifferences;
  outcome.longLineSeen = runState.longLineSeen;
  outcome.recordsTaken = RecordsTaken();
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
  if (child == 0) {
    close(pipeFds[0]);
    ResetReport();
    SetReportFd(pipeFds[1]);
    RunComparison(a, b, switches);
    // _exit skips the exit handlers and stdio flushing inherited from the parent.
    _exit(0);
  }
  // While the parent held this write end open, its read loop would never see the end of the pipe.
  close(pipeFds[1]);
  char chunk[65536];
  // The pipe is drained before waiting: a child blocked on a full pipe could never exit.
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
  while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  // An exit gives its own status; death by signal 9 gives 137.
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus)
                                         : 128 + WTERMSIG(waitStatus);
  return outcome;
}

}  // namespace duotext
