#ifndef DUOTEXT_TESTS_HARNESS_MEMORY_FILE_H_
#define DUOTEXT_TESTS_HARNESS_MEMORY_FILE_H_

#include <string_view>

namespace duotext {

// Returns an open descriptor (close-on-exec) of an unnamed file that holds
// "bytes", read from its beginning. A test cannot go on without it: when
// the system refuses, the process ends with a message on standard error
// and SIGABRT.
int MemoryFile(std::string_view bytes);

}  // namespace duotext

#endif  // DUOTEXT_TESTS_HARNESS_MEMORY_FILE_H_
