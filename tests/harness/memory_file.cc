#include "tests/harness/memory_file.h"

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace duotext {
namespace {

// "errorNumber" 0: the system gave no reason.
[[noreturn]] void MemoryFileFailed(const char* what, int errorNumber) {
  std::fprintf(stderr, "memory file: %s failed: %s\n", what,
               errorNumber == 0 ? "no progress" : std::strerror(errorNumber));
  std::abort();
}

}  // namespace

int MemoryFile(std::string_view bytes) {
  int fd = memfd_create("duotext-test", MFD_CLOEXEC);
  if (fd < 0) {
    MemoryFileFailed("create", errno);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      MemoryFileFailed("write", errno);
    }
    if (n == 0) {
      // A write that takes nothing would be retried forever.
      MemoryFileFailed("write", 0);
    }
    done += static_cast<std::size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    MemoryFileFailed("seek", errno);
  }
  return fd;
}

}  // namespace duotext
