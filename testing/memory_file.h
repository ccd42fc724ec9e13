#ifndef DUOTEXT_TESTING_MEMORY_FILE_H_
#define DUOTEXT_TESTING_MEMORY_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace duotext {

// Returns an open descriptor (close-on-exec) of an unnamed file that holds
// "bytes", read from its beginning. A test cannot go on without it: when
// the system refuses, the process ends with a message on standard error
// and SIGABRT.
int MemoryFile(std::string_view bytes);

// Returns the read end of a pipe that a child writes "first" into, then,
// after a pause, "second", then closes, so that a reader meets the two
// apart; "*writer" is the child, for the caller to wait for.
int PipeInPieces(std::string_view first, std::string_view second,
                 pid_t* writer);

// Limits the address space of this process to what it maps now and
// "more" bytes, so that larger mappings are refused: for the child of a
// death test. Ends the process as MemoryFile does when it cannot.
void LimitAddressSpace(std::size_t more);

}  // namespace duotext

#endif  // DUOTEXT_TESTING_MEMORY_FILE_H_
