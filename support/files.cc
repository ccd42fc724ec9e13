#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/country.h"

extern char** environ;

namespace duotext {

uint8_t fileOpenMode = 2;

namespace {

constexpr size_t kMaxText = 255;

std::string CutText(std::string_view text) {
  return std::string(text.substr(0, kMaxText));
}

}  // namespace

bool FileExists(std::string_view name) {
  int access;
  switch (fileOpenMode) {
    case 0:
      access = O_RDONLY;
      break;
    case 1:
      access = O_WRONLY;
      break;
    case 2:
      access = O_RDWR;
      break;
    default:
      return false;
  }
  std::string path(name);
  // A name with a NUL in it would be opened as a shorter, different name.
  if (path.find('\0') != std::string::npos) {
    return false;
  }
  // Opening a FIFO is not free of effects: it releases a writer waiting
  // for a reader, and closing it again may throw away what that writer
  // wrote before the program's own open. So a FIFO is tested by its
  // permissions alone.
  struct stat named;
  if (stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    int wanted = access == O_RDONLY   ? R_OK
                 : access == O_WRONLY ? W_OK
                                      : R_OK | W_OK;
    return faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) == 0;
  }
  // O_NONBLOCK: a device that waits for a partner must not hold up the
  // test.
  int fd = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status;
  bool exists = fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
  close(fd);
  return exists;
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
  return CutText(environ[n - 1]);
}

std::string GetEnvValue(std::string_view name) {
  std::string wanted = UpperString(name.substr(0, kMaxText));
  int count = EnvironmentCount();
  for (int i = 1; i <= count; ++i) {
    std::string entry = EnvironmentString(i);
    // The stored string is taken as it is: only the name asked for is
    // upper-cased, and it need only begin the string.
    if (entry.compare(0, wanted.size(), wanted) == 0) {
      size_t equals = entry.find('=');
      return equals == std::string::npos ? entry : entry.substr(equals + 1);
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
