#ifndef DUOTEXT_PROGRAM_DRIVER_H_
#define DUOTEXT_PROGRAM_DRIVER_H_

#include <cstdint>
#include <string_view>

namespace duotext {

// Runs the whole program on the words set with SetCommandWords: the help,
// or the comparison with its report on standard output (none with
// /QUIET). Returns the exit status of an orderly end: 0, or with /STATUS
// or /QUIET 1 when the files differ. Every other end leaves through a
// stop, which with /STATUS or /QUIET exits with 2.
int RunProgram();

// Puts /dev/null on each of standard input, output and error that is
// closed, opened so that reading it (standard input) or writing it (the
// others) fails with EBADF as the closed descriptor would. Otherwise a file
// opened later would take its number: an input opened on descriptor 0
// would be read again as standard input.
void OccupyClosedStandardDescriptors();

// Reads a heap size in bytes: a plain number, or one ending in K, M or G
// for binary multiples, at most 2147483647. Returns false for anything
// else.
bool ParseHeapSize(std::string_view text, int64_t* bytes);

}  // namespace duotext

#endif  // DUOTEXT_PROGRAM_DRIVER_H_
