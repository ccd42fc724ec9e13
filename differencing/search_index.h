#ifndef DUOTEXT_DIFFERENCING_SEARCH_INDEX_H_
#define DUOTEXT_DIFFERENCING_SEARCH_INDEX_H_

#include <cstdint>

#include "differencing/line_buffer.h"

namespace duotext {

// The index of the indexed search (tuning.indexedSearch): what a search
// holds of each file's lines (their records and the hashes of their
// prefixes), the chains of equal windows of lines over them, and the exact
// index it turns to where the chains would walk equal positions in vain.
// Its scan finds what ScanEveryPosition (differencing/match_search.cc)
// finds, trying only the positions where a check can have an effect; why
// that is exact, and what it costs, is set out in docs/indexed-search.md.

// Begins a search: forgets the lines the last search held in both files.
void StartIndexedSearch();

// Tries the positions of "x" from its head up to its cursor against y's
// cursor, as ScanEveryPosition does: the same report, reads and flags.
void ScanIndexedPositions(FileState* x, FileState* y);

// For tests, and part of ResetEngine: forgets everything the index keeps
// between scans and between searches (the held lines of both files, their
// window chains, the powers of the window hash and its mask), as at
// program start.
void ResetSearchIndex();

// For tests and measurements: what the indexed search did since
// ResetSearchIndex: its scans, the searches that used the exact index, and
// the checks it ran that could change nothing (a window hash that matched
// by chance; never on the exact index), and the searches whose exact
// index turned from tables of windows to automata, and the window
// lengths whose chains were built only once walking their positions one
// by one had cost as much.
struct SearchFigures {
  int64_t scans = 0;
  int64_t exactSearches = 0;
  int64_t idleChecks = 0;
  int64_t turnsToAutomata = 0;
  int64_t chainsAfterWalks = 0;
};
SearchFigures GetSearchFigures();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_SEARCH_INDEX_H_
