#ifndef DUOTEXT_DIFFERENCING_CONTEXT_LINES_H_
#define DUOTEXT_DIFFERENCING_CONTEXT_LINES_H_

#include <cstdint>
#include <string_view>

#include "differencing/line_buffer.h"
#include "differencing/report_writer.h"

namespace duotext {

// Keeps the equal lines between blocks that a writer shows around them:
// as many at each end of a stretch as runState.contextLines says, and
// none at all when that is 0. The line buffers hand it every equal line
// the walk in step passes, with a record or without one. It holds copies
// of at most twice that many lines of each file, each of which a record
// held before, and counts nothing against the record heap: the heap's
// figures and the point where it runs out are those of the walk alone,
// whether it passes a stretch line by line or at once.

// Notes line "number" of "file", held in "node", which the walk in step
// passes. A line of a block already handed to the writer, or one noted
// before, is not noted again.
void NoteEqualLine(const FileState* file, const LineNode* node, int64_t number);

// Notes the "count" complete lines from "firstNumber" on that "bytes"
// hold as "file" read them, passed without records.
void NoteEqualBytes(const FileState* file, std::string_view bytes,
                    int64_t firstNumber, int64_t count);

// True while the stretch after a block still lacks its first lines: the
// walk in step must then pass its lines one by one, with records.
bool StretchWantsHead();

// The stretch up to the lines "firstA" and "firstB" (the first lines of a
// block), which the walk has passed, noted or not.
const EqualStretch& StretchBefore(int64_t firstA, int64_t firstB);

// Starts the next stretch after a block that ends with the lines "lastA"
// and "lastB": those and the lines before them are not noted again.
void StartStretchAfter(int64_t lastA, int64_t lastB);

// The stretch after the last block, once the comparison has ended: the
// lines the walk passed and those it had read ahead but not walked (a
// match that ran to the end of both files).
const EqualStretch& FinalStretch();

// Part of ResetEngine, and of the opening of both files: forgets every
// line kept and the room its texts were counted for.
void ResetContextLines();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_CONTEXT_LINES_H_
