#ifndef DUOTEXT_DIFFERENCING_IGNORED_LINES_H_
#define DUOTEXT_DIFFERENCING_IGNORED_LINES_H_

#include "differencing/line_buffer.h"

namespace duotext {

// Lines that take no part in the search: under the blank-line rule every
// line whose compared form is empty, and under patterns every line that
// they empty (differencing/compared_form.h). The search runs over the
// sequence of the other lines: an ignored line neither makes nor breaks a
// run of equal lines and is never a difference on its own. A block spans,
// on each side, from its first to its last line that takes part, with the
// ignored lines between them; the ignored lines the walk in step meets
// outside blocks are handed to the writer as blocks of ignored lines
// (Block::ignored), which the report passes over and the listings that
// show the lines around blocks place where they stand.

// Whether "node" takes no part in the search.
bool LineIgnored(const LineNode* node);

// The walk in step stopped on an unequal pair: passes the runs of ignored
// lines at the cursors (handing each to the writer, when one is
// installed) until the cursors stand on an equal pair or on two positions
// that the search must part. Both cursors stand on their buffers' heads.
void PassIgnoredLines();

// The search of SearchMatch over the lines that take part: reports the
// difference found, and leaves the cursors on the first pair after it that
// the walk in step passes, with the ignored lines between the block and
// the agreement passed as the walk passes them. Under the indexed search
// (tuning.indexedSearch) a scan tries only the lines where a check can
// have an effect, found by an index over the lines that take part
// (docs/indexed-search.md); otherwise every held line, the plain scan.
void SearchPastIgnored();

// For tests: up to how many lines near the end of the scanned file's lines
// that take part the indexed scan tries each length rather than keep the
// runs of the other file's lines that equal an end of them (128).
void SetShortNearEnd(int64_t lines);

// Whether a search may start as it runs without ignored lines: false when
// some line buffered now is ignored. Notes the buffered lines as looked
// at.
bool StartWatchingReads();

// True when a line buffered since the last look is ignored: a search that
// held none must then start again with SearchPastIgnored, from the heads.
bool ReadAnIgnoredLine();

// For a file compared with an empty one: reads "full" on while its lines
// are ignored, releasing them; true when that reached its end.
bool PassRestIfIgnored(FileState* full);

// For a file listed whole against an empty one, read to its end: true
// when some line of it takes part in the search. The ignored lines before
// its first such line (all of them, when none is) are handed to the writer
// as ignored and released, and the cursor then stands after its last
// such line, for the block of it to be reported.
bool TrimIgnoredEnds(FileState* full);

// After the block of such a file: the ignored lines after its last line
// that takes part are handed to the writer as ignored, and released.
void PassTrailingIgnored(FileState* full);

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_IGNORED_LINES_H_
