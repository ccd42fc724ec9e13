/*
 * Puts a byte string into an anonymous in-memory file and hands back its descriptor, aborting the
 * process when a step fails.
 */
#include "tests/harness/memory_file.h"

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/io_stop.h"

namespace duotext {
namespace {

[[noreturn]] void MemoryFileFailed(const char* what, int errorNumber) {
  std::fprintf(stderr, "memory file: %s failed: %s\n", what,
               std::strerror(errorNumber));
  std::abort();
}

}  // namespace

int MemoryFile(std::string_view bytes) {
  int fd = memfd_create("duotext-test", MFD_CLOEXEC);
  if (fd < 0) {
    MemoryFileFailed("create", errno);
  }
  int errorNumber = WriteAll(fd, bytes);
  if (errorNumber != 0) {
    MemoryFileFailed("write", errorNumber);
  }
  // Writing moved the offset to the end; without this rewind a first read would return no bytes.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    MemoryFileFailed("seek", errno);
  }
  return fd;
}

}  // namespace duotext
