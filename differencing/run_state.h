#ifndef DUOTEXT_DIFFERENCING_RUN_STATE_H_
#define DUOTEXT_DIFFERENCING_RUN_STATE_H_

#include <cstdint>

#include "differencing/equal_lines.h"
#include "support/characters.h"

namespace duotext {

// What a line record keeps of its line besides the compared text, which
// is always its prefix.
enum class KeptText : uint8_t {
  Compared = 0,     // the compared text alone
  WholeText = 1,    // the line whole, without its line end
  WithLineEnd = 2,  // the line whole with its line end as it stands
};

// The switches and flags through which the parts of a comparison talk to
// each other. The driver sets the switches after parsing the command line
// and gives every flag its starting value once both files are open. The
// report stream they all write to is the one of platform/report_output.h.
struct RunState {
  // Consecutive equal line pairs that re-synchronise the files.
  int16_t matchCriterion = 6;
  // List equal-sized mismatches pair by pair with caret lines.
  bool markDifferences = false;
  // Remove trailing blanks from every line read.
  bool stripTrailingBlanks = true;
  // Characters of a line kept and compared; 0 keeps every line whole.
  int comparedWidth = 140;
  // End the summary with the heap statistics.
  bool showHeapUse = false;
  // The report goes to a terminal: control characters inside listed lines
  // are written in a visible form, and caret lines count them so.
  bool showControls = false;
  // Colour the listed lines, the block headings and the carets.
  bool colourReport = false;
  // How the lines' bytes make characters: for the cut at the width and on
  // the screen.
  CharacterSet characterSet = CharacterSet::Bytes;
  // What a record keeps of its line, for the writer of the report.
  KeptText keptText = KeptText::Compared;
  // Lines end at a line feed in every input, as the lines of a patch do.
  bool lfLineEndsOnly = false;
  // Every byte of an input is text, trailing Ctrl-Z bytes included.
  bool everyByteText = false;
  // Lines are compared whole with their line ends, byte for byte.
  // REQUIRES: keptText is WithLineEnd.
  bool compareLineEnds = false;
  // The equal lines kept at each end of a stretch between blocks, for a
  // writer that shows them around its blocks.
  int contextLines = 0;
  // Every pair the walk in step finds equal has its kept bytes compared
  // too, so that equalByCut and equalByBlanks tell where a rule of the
  // comparison made lines that differ count as equal. With the compared
  // text kept alone (KeptText::Compared), records keep (and count) their
  // trailing blanks beyond it, but not what a cut at the width leaves out:
  // then equalByBlanks tells of the blanks, and longLineSeen of the cut.
  bool noteHiddenChanges = false;
  // Binary inputs are read as text lines all the same.
  bool textAlways = false;
  // A cursor has run off the end of its file (or an input is empty).
  bool endReached = false;
  // Outcome of the latest test of two positions, or of a trial run.
  bool linesEqual = false;
  // No difference has been found yet.
  bool noDifferences = true;
  // Either input holds a NUL byte among its first bytes: the two are
  // compared byte for byte.
  bool binaryFiles = false;
  // A line of comparedWidth or more characters was read from either file.
  bool longLineSeen = false;
  // With noteHiddenChanges: the walk in step passed as equal a pair of
  // lines that differ in their kept bytes, and one of them was cut at the
  // width (equalByCut), or neither was (equalByBlanks: they differ in
  // trailing blanks or, in a patch, in their line ends).
  bool equalByCut = false;
  bool equalByBlanks = false;
  // The heap's largest free block when start-up ended.
  int32_t heapAtStart = 0;
};

// The run state of this thread's comparison: each thread runs its own.
extern constinit thread_local RunState runState;

// Sets the switches of "state" by which the comparison reads and keeps
// lines for a patch with "contextLines" lines of context: lines end at a
// line feed and are kept with their bytes and line ends; with trailing
// blanks kept and whole lines (the switches "state" holds already) lines
// are compared byte for byte, line ends and every byte of the file
// included, so that the patch gives file b exactly.
void KeepLinesForPatch(RunState* state, int contextLines);

// Sets the switches of "state" by which the comparison keeps lines whole,
// without their line ends, with "contextLines" equal lines at each end of
// a stretch between blocks: for a view of both files side by side.
void KeepWholeLines(RunState* state, int contextLines);

// When a search turns from its chains of equal windows to its exact index
// (see ScanIndexedPositions): once the chains have cost too much (the
// default), or at the first chain entry walked in vain, or at the first
// scan. Every way gives the same report, reads and flags.
enum class ExactIndexUse { kWhenChainsWaste, kAtFirstWaste, kAtFirstScan };

// The engine's tuning: which of its ways of working it takes where several
// give the same report, the same reads, records and flags. The program runs
// on the defaults; tests and measurements turn them to hold the ways
// against each other, before a run and not during it.
struct EngineTuning {
  // How ExtendAndScan finds the positions of the scanned file where a
  // check can succeed, read a line or set endReached: true looks them up
  // in an index of the lines the search holds (chains of stretches of
  // lines by their hashes, or an automaton of line identities where the
  // chains would walk equal positions in vain), so that a run takes time
  // linear in the lines read for a fixed criterion, whatever the input;
  // false tries every position in turn.
  bool indexedSearch = true;
  // The walk in step may pass over stretches that both inputs hold byte
  // for byte alike without reading them line by line (SkipEqualStretch);
  // false walks every line.
  bool skipEqualStretches = true;
  // Keep only three bits of every window hash, so that unequal stretches
  // of lines collide all the time: a collision must then cost time only.
  bool weakWindowHashes = false;
  // Keep only two bits of every line hash, so that unequal lines collide
  // all the time: the tables that find lines by their hashes must then
  // stay exact and cost time only.
  bool weakLineHashes = false;
  // When the indexed search turns to its exact index.
  ExactIndexUse exactIndex = ExactIndexUse::kWhenChainsWaste;
  // On the chains, walk the positions one by one for a window length no
  // position is chained for yet, while such walks stay short against the
  // positions held; false chains them at the first scan that asks.
  bool walkBeforeChains = true;
  // On the exact index, find windows of a short check in tables of each
  // window's first position rather than in automata of the held lines;
  // false takes the automata always.
  bool windowTables = true;
  // Near the tail, keep the exact index's end runs over stretches of
  // lines from their first building on, rather than only once following
  // the lines themselves costs too much (which small inputs seldom reach).
  bool endRunsOverStretches = false;
  // The block scan FindEqualLines passes equal bytes with.
  EqualLinesScan equalLinesScan = EqualLinesScan::kWidest;
};

// The tuning of this thread's comparison.
extern constinit thread_local EngineTuning tuning;

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_RUN_STATE_H_
