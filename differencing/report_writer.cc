/*
 * Turns the state of the two line buffers into a Block and hands it to the installed writer,
 * together with the equal stretch before it, then starts the next stretch behind the block.
 */
#include "differencing/report_writer.h"

#include <cassert>

#include "differencing/context_lines.h"

namespace duotext {
namespace {

// The writer of this thread's comparison.
constinit thread_local ReportWriter* installedWriter = nullptr;

BlockSide SideOf(const FileState& file) {
  // The block ends before the cursor, so head equal to cursor means an empty side, whose head is
  // given as null.
  return BlockSide{file.letter, file.headLine, file.cursorLine - file.headLine,
                   file.cursor == nullptr,
                   file.head == file.cursor ? nullptr : file.head};
}

}  // namespace

void SetReportWriter(ReportWriter* writer) { installedWriter = writer; }

ReportWriter* InstalledReportWriter() { return installedWriter; }

namespace {

void HandBlock(bool ignored) {
  assert(installedWriter != nullptr);
  Block block{SideOf(fileA), SideOf(fileB), nullptr, ignored};
  block.before = &StretchBefore(block.a.firstLine, block.b.firstLine);
  installedWriter->WriteBlock(block);
  StartStretchAfter(block.a.firstLine + block.a.lineCount - 1,
                    block.b.firstLine + block.b.lineCount - 1);
}

}  // namespace

void ReportDifference() { HandBlock(false); }

void ReportIgnoredLines() { HandBlock(true); }

}  // namespace duotext
