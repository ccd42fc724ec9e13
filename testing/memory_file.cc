/*
 * Gives tests their inputs and limits: an unnamed file filled from memory, a pipe written by a
 * forked child, and a cap on the address space.
 */
#include "testing/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
  // Writing left the offset at the end, where a reader would find no bytes.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    MemoryFileFailed("seek", errno);
  }
  return fd;
}

int PipeInPieces(std::string_view first, std::string_view second,
                 pid_t* writer) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    MemoryFileFailed("pipe", errno);
  }
  *writer = fork();
  if (*writer < 0) {
    MemoryFileFailed("fork", errno);
  }
  if (*writer == 0) {
    close(fds[0]);
    WriteAll(fds[1], first);
    // The 20 ms pause gives the reader time to take the first piece before the second arrives.
    usleep(20000);
    WriteAll(fds[1], second);
    _exit(0);
  }
  // The reader meets the end of input when the child exits, which needs this copy of the write end
  // closed.
  close(fds[1]);
  return fds[0];
}

void LimitAddressSpace(std::size_t more) {
  // The first figure of statm: the pages mapped now.
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
    MemoryFileFailed("read the mapped size", errno);
  }
  std::fclose(statm);
  // With 1000 pages of 4096 bytes mapped and 1048576 more allowed, the cap is 5144576 bytes.
  const rlim_t cap = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + more;
  // The hard limit drops too, so an unprivileged process cannot raise it again.
  const struct rlimit limit = {cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    MemoryFileFailed("limit the address space", errno);
  }
}

}  // namespace duotext
