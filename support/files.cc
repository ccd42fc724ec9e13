#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/country.h"

extern char** environ;

namespace duotext {

namespace {

// A name with a NUL in it would reach the system as a shorter, different
// name.
bool HoldsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

}  // namespace

bool FileExists(std::string_view name) {
  std::string path(name);
  struct stat status;
  return !HoldsNul(path) && stat(path.c_str(), &status) == 0 &&
         !S_ISDIR(status.st_mode);
}

bool FileReadable(std::string_view name) {
  std::string path(name);
  if (HoldsNul(path)) {
    return false;
  }
  // Opening a FIFO is not free of effects: it releases a writer waiting
  // for a reader, and closing it again may throw away what that writer
  // wrote before the program's own open. So a FIFO is tested by its
  // permissions alone.
  struct stat named;
  if (stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  }
  // O_NONBLOCK: a device that waits for a partner must not hold up the
  // test.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status;
  bool readable = fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
  close(fd);
  return readable;
}

int EnvironmentCount() {
  int count = 0;
  if (environ != nullptr) {
    while (environ[count] != nullptr) {
      ++count;
    }
  }
  return count;
}

std::string EnvironmentString(int n) {
  if (n < 1 || n > EnvironmentCount()) {
    return std::string();
  }
  return environ[n - 1];
}

std::string GetEnvValue(std::string_view name) {
  // Only the name asked for is upper-cased; the stored strings are taken
  // as they are.
  std::string wanted = UpperString(name) + "=";
  int count = EnvironmentCount();
  for (int i = 1; i <= count; ++i) {
    std::string entry = EnvironmentString(i);
    if (entry.starts_with(wanted)) {
      return entry.substr(wanted.size());
    }
  }
  return std::string();
}

std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return std::string();
    }
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace duotext
