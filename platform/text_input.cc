#include "platform/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/io_stop.h"

namespace duotext {
namespace {

constexpr char kCtrlZ = '\x1a';

// The input's name in a diagnostic.
std::string_view DiagnosticName(const TextInput* input) {
  return input->name.empty() ? std::string_view("(standard input)")
                             : std::string_view(input->name);
}

[[noreturn]] void Stop(const TextInput* input, int errorNumber) {
  input->stop(errorNumber, DiagnosticName(input));
  std::abort();  // a stop routine never returns
}

// Reads up to "size" bytes into "data"; 0 at the end of the input.
std::size_t ReadSome(TextInput* input, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = read(input->fd, data, size);
    if (n >= 0) {
      input->bytesRead += static_cast<std::size_t>(n);
      if (input->bytesRead > input->readLimit) {
        input->tooLong();
      }
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      Stop(input, errno);
    }
  }
}

// Reads the first kLineEndProbeBytes bytes (fewer at the end) into the
// probe.
void ReadProbe(TextInput* input) {
  char* probe = input->probe.get();
  std::size_t length = 0;
  while (length < kLineEndProbeBytes && !input->exhausted) {
    std::size_t n =
        ReadSome(input, probe + length, kLineEndProbeBytes - length);
    if (n == 0) {
      input->exhausted = true;
    }
    length += n;
  }
  input->probeLength = length;
  input->probeUsed = 0;
}

// Sets "data" and "size" to the next bytes of the input as it stands: a
// piece of the probe, or what one read gives. False at the end.
bool NextRawPiece(TextInput* input, const char** data, std::size_t* size) {
  if (input->probeUsed < input->probeLength) {
    *data = input->probe.get() + input->probeUsed;
    *size = std::min(input->bufferBytes, input->probeLength - input->probeUsed);
    input->probeUsed += *size;
    return true;
  }
  if (input->exhausted) {
    return false;
  }
  *size = ReadSome(input, input->buffer.get(), input->bufferBytes);
  *data = input->buffer.get();
  if (*size == 0) {
    input->exhausted = true;
    return false;
  }
  return true;
}

// Held Ctrl-Z bytes are given from here once a later byte makes them text.
constexpr std::size_t kCtrlZBlockBytes = 4096;
const struct CtrlZBlock {
  char bytes[kCtrlZBlockBytes];
  constexpr CtrlZBlock() : bytes() {
    for (char& c : bytes) {
      c = kCtrlZ;
    }
  }
} kCtrlZBlock;

// Makes the next of the held Ctrl-Z bytes the window.
bool GiveHeldCtrlZ(TextInput* input) {
  std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(
      input->heldCtrlZ, std::min(kCtrlZBlockBytes, input->bufferBytes)));
  input->heldCtrlZ -= size;
  input->next = kCtrlZBlock.bytes;
  input->limit = kCtrlZBlock.bytes + size;
  return true;
}

// Makes the bytes from "data" to "end", which hold a byte other than a
// Ctrl-Z, the window, but for the Ctrl-Z bytes they end with: those are
// held until it is known whether text follows them.
void GiveText(TextInput* input, const char* data, const char* end) {
  const char* textEnd = end;
  while (textEnd[-1] == kCtrlZ) {
    --textEnd;
  }
  input->heldCtrlZ = static_cast<std::uint64_t>(end - textEnd);
  input->next = data;
  input->limit = textEnd;
}

}  // namespace

void BindInput(TextInput* input, std::string_view name) {
  CloseInput(input);
  input->name = std::string(name);
}

void BindInputFd(TextInput* input, int fd, std::string_view name) {
  CloseInput(input);
  input->name = std::string(name);
  input->fd = fd;
  input->ownsFd = true;
}

void SetInputBufferSize(TextInput* input, std::size_t bytes) {
  input->bufferBytes = std::max<std::size_t>(bytes, 1);
}

void OpenInputStream(TextInput* input) {
  if (input->fd >= 0) {
    return;
  }
  if (input->name.empty()) {
    input->fd = STDIN_FILENO;
  } else {
    input->fd = open(input->name.c_str(), O_RDONLY | O_CLOEXEC);
    if (input->fd < 0) {
      Stop(input, errno);
    }
    input->ownsFd = true;
  }
  input->unread = true;
}

bool SameStream(const TextInput& a, const TextInput& b) {
  struct stat statusA;
  struct stat statusB;
  if (fstat(a.fd, &statusA) != 0 || fstat(b.fd, &statusB) != 0 ||
      statusA.st_dev != statusB.st_dev || statusA.st_ino != statusB.st_ino) {
    return false;
  }
  // Other character devices (/dev/null, /dev/zero) give each reader the
  // same bytes.
  return S_ISFIFO(statusA.st_mode) || S_ISSOCK(statusA.st_mode) ||
         (S_ISCHR(statusA.st_mode) && isatty(a.fd));
}

constexpr std::align_val_t kReadBufferAlignment{64};

void AlignedReadBufferDelete::operator()(char* bytes) const {
  operator delete[](bytes, kReadBufferAlignment);
}

ReadBuffer AlignedReadBuffer(std::size_t bytes) {
  return ReadBuffer(new (kReadBufferAlignment) char[bytes]);
}

void OpenInput(TextInput* input) {
  if (input->fd < 0) {
    OpenInputStream(input);
  } else if (!input->unread) {
    // A descriptor bound for a test is read from its beginning; a pipe
    // cannot seek and is read from where it stands.
    lseek(input->fd, 0, SEEK_SET);
  }
  input->unread = false;
  struct stat status;
  if (fstat(input->fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    Stop(input, EISDIR);
  }
  if (S_ISFIFO(status.st_mode) &&
      fcntl(input->fd, F_GETPIPE_SZ) < static_cast<int>(input->bufferBytes)) {
    // A pipe holds 64 KiB unless asked for more: read from one that
    // small, a fast reader waits for the writer at nearly every read (a
    // pipe of 1 GiB took three times as long). As large as the read
    // buffer it fills a buffer a read; where the system refuses, the
    // pipe stays as it was. A larger pipe is left alone.
    fcntl(input->fd, F_SETPIPE_SZ, static_cast<int>(input->bufferBytes));
  }
  input->buffer = AlignedReadBuffer(input->bufferBytes);
  input->probe = AlignedReadBuffer(kLineEndProbeBytes);
  input->exhausted = false;
  input->bytesRead = 0;
  input->next = input->limit = nullptr;
  input->waitingNext = input->waitingLimit = nullptr;
  input->heldCtrlZ = 0;
  ReadProbe(input);
}

bool RefillInput(TextInput* input) {
  if (input->everyByteText) {
    return RefillRawInput(input);
  }
  if (input->waitingNext != nullptr) {
    if (input->heldCtrlZ > 0) {
      return GiveHeldCtrlZ(input);
    }
    GiveText(input, input->waitingNext, input->waitingLimit);
    input->waitingNext = input->waitingLimit = nullptr;
    return true;
  }
  for (;;) {
    const char* data;
    std::size_t size;
    if (!NextRawPiece(input, &data, &size)) {
      // Nothing but Ctrl-Z bytes came after the text: its end.
      input->heldCtrlZ = 0;
      input->next = input->limit = nullptr;
      return false;
    }
    const char* end = data + size;
    if (std::find_if(data, end, [](char c) { return c != kCtrlZ; }) == end) {
      input->heldCtrlZ += size;
      continue;
    }
    if (input->heldCtrlZ > 0) {
      // Text follows the held Ctrl-Z bytes: they are text too, and come
      // first.
      input->waitingNext = data;
      input->waitingLimit = end;
      return GiveHeldCtrlZ(input);
    }
    GiveText(input, data, end);
    return true;
  }
}

bool RefillRawInput(TextInput* input) {
  const char* data;
  std::size_t size;
  if (!NextRawPiece(input, &data, &size)) {
    input->next = input->limit = nullptr;
    return false;
  }
  input->next = data;
  input->limit = data + size;
  return true;
}

void CloseInput(TextInput* input) {
  if (input->ownsFd && input->fd >= 0) {
    close(input->fd);
  }
  input->fd = -1;
  input->ownsFd = false;
  input->unread = false;
  input->name.clear();
  input->next = input->limit = nullptr;
  input->waitingNext = input->waitingLimit = nullptr;
  input->heldCtrlZ = 0;
  input->exhausted = false;
  input->lfLineEnds = input->lineEndsUndecided = false;
  input->probeUsed = input->probeLength = 0;
}

}  // namespace duotext
