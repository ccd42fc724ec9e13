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

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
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

// Cuts the window at a Ctrl-Z before "upTo": nothing after it belongs to
// the input. The window is searched only as far as reading needs, so that
// stretches passed by SkipEqualLines, which stops at a Ctrl-Z itself, are
// not searched twice.
void CutAtCtrlZ(TextInput* input, const char* upTo) {
  const char* from = std::max(input->clearTo, input->next);
  if (from >= upTo) {
    return;
  }
  const void* z = std::memchr(from, kCtrlZ, upTo - from);
  if (z != nullptr) {
    input->limit = static_cast<const char*>(z);
    input->exhausted = true;
    upTo = input->limit;
  }
  input->clearTo = upTo;
}

// Makes the next bytes of the input the window, at most "bufferBytes" of
// them, the probed bytes first. Returns false at the end of the input.
bool Refill(TextInput* input) {
  if (input->probeUsed < input->probeLength) {
    std::size_t size =
        std::min(input->bufferBytes, input->probeLength - input->probeUsed);
    input->next = input->probe.get() + input->probeUsed;
    input->limit = input->next + size;
    // The probe was cut at a Ctrl-Z already.
    input->clearTo = input->limit;
    input->probeUsed += size;
    return true;
  }
  if (input->exhausted) {
    return false;
  }
  std::size_t size = ReadSome(input, input->buffer.get(), input->bufferBytes);
  if (size == 0) {
    input->exhausted = true;
    return false;
  }
  input->next = input->clearTo = input->buffer.get();
  input->limit = input->next + size;
  CutAtCtrlZ(input, input->next + 1);
  return input->next != input->limit;
}

// True when "data" holds an LF that does not follow a CR.
bool HoldsBareLineFeed(const char* data, std::size_t length) {
  const char* limit = data + length;
  for (const char* at = data;; ++at) {
    at = static_cast<const char*>(std::memchr(at, kLineFeed, limit - at));
    if (at == nullptr) {
      return false;
    }
    if (at == data || at[-1] != kCarriageReturn) {
      return true;
    }
  }
}

// The first CR or LF in [from, limit), or null. Searched piece by piece,
// so that the second search of a piece finds it in the cache.
const char* FindEitherLineEnd(const char* from, const char* limit) {
  constexpr std::size_t kPieceBytes = 16 * 1024;
  while (from < limit) {
    const char* pieceEnd =
        from + std::min<std::size_t>(kPieceBytes, limit - from);
    const char* lf =
        static_cast<const char*>(std::memchr(from, kLineFeed, pieceEnd - from));
    const char* cr = static_cast<const char*>(std::memchr(
        from, kCarriageReturn, (lf != nullptr ? lf : pieceEnd) - from));
    if (cr != nullptr) {
      return cr;
    }
    if (lf != nullptr) {
      return lf;
    }
    from = pieceEnd;
  }
  return nullptr;
}

// Reads the first kLineEndProbeBytes bytes (fewer at the end or at a
// Ctrl-Z) and decides the line ends from them.
void ProbeLineEnds(TextInput* input) {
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
  const void* z = std::memchr(probe, kCtrlZ, length);
  if (z != nullptr) {
    length = static_cast<const char*>(z) - probe;
    input->exhausted = true;
  }
  // A bare LF in the first block makes a Unix text file, whose CR LF
  // lines (pasted from elsewhere) read as lines all the same: read by CR
  // alone, it would be one line. A block without any line end leaves the
  // choice to the end of the first line.
  input->lfLineEnds = HoldsBareLineFeed(probe, length);
  input->lineEndsUndecided =
      length == kLineEndProbeBytes &&
      std::memchr(probe, kLineFeed, length) == nullptr &&
      std::memchr(probe, kCarriageReturn, length) == nullptr;
  input->probeLength = length;
  input->probeUsed = 0;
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
  input->buffer = AlignedReadBuffer(input->bufferBytes);
  input->probe = AlignedReadBuffer(kLineEndProbeBytes);
  input->exhausted = false;
  input->bytesRead = 0;
  input->next = input->limit = input->clearTo = nullptr;
  ProbeLineEnds(input);
}

bool InputAtEnd(TextInput* input) {
  if (input->next != input->limit) {
    CutAtCtrlZ(input, input->next + 1);
  }
  return input->next == input->limit && !Refill(input);
}

int ReadInputLine(TextInput* input, char* text, int maxLength) {
  std::size_t room = static_cast<std::size_t>(maxLength);
  std::size_t kept = 0;
  std::size_t total = 0;
  char lastByte = 0;
  bool terminated = false;
  for (;;) {
    if (input->next == input->limit && !Refill(input)) {
      break;
    }
    const char* end;
    if (input->lineEndsUndecided) {
      end = FindEitherLineEnd(input->next, input->limit);
    } else {
      const char terminator = input->lfLineEnds ? kLineFeed : kCarriageReturn;
      end = static_cast<const char*>(
          std::memchr(input->next, terminator, input->limit - input->next));
    }
    CutAtCtrlZ(input, end != nullptr ? end : input->limit);
    if (end != nullptr && end >= input->limit) {
      end = nullptr;  // a Ctrl-Z comes first
    }
    if (end != nullptr && input->lineEndsUndecided) {
      input->lfLineEnds = *end == kLineFeed;
      input->lineEndsUndecided = false;
    }
    std::size_t available = input->limit - input->next;
    std::size_t span = end != nullptr ? end - input->next : available;
    if (kept < room) {
      std::size_t take = std::min(span, room - kept);
      std::memcpy(text + kept, input->next, take);
      kept += take;
    }
    if (span > 0) {
      lastByte = input->next[span - 1];
      total += span;
    }
    if (end != nullptr) {
      input->next = end + 1;
      terminated = true;
      break;
    }
    input->next = input->limit;
  }
  if (!terminated) {
    return static_cast<int>(kept);
  }
  if (input->lfLineEnds) {
    // The CR of a CR LF pair belongs to the line end, not to the text.
    if (total > 0 && lastByte == kCarriageReturn && total - 1 < kept) {
      kept = total - 1;
    }
  } else if (!InputAtEnd(input) && *input->next == kLineFeed) {
    ++input->next;
  }
  return static_cast<int>(kept);
}

EqualLines SkipEqualLines(TextInput* a, TextInput* b, int width) {
  if (a->lineEndsUndecided || b->lineEndsUndecided) {
    return EqualLines();
  }
  if (a->lfLineEnds != b->lfLineEnds) {
    // A copy with LF ends against one with CR LF ends of the same text.
    TextInput* lf = a->lfLineEnds ? a : b;
    TextInput* crlf = a->lfLineEnds ? b : a;
    EqualLines lines = FindLfAgainstCrLfLines(
        lf->next, static_cast<std::size_t>(lf->limit - lf->next), crlf->next,
        static_cast<std::size_t>(crlf->limit - crlf->next), width);
    lf->next += lines.bytes;
    crlf->next += lines.bytes + static_cast<std::size_t>(lines.count);
    lf->clearTo = std::max(lf->clearTo, lf->next);
    crlf->clearTo = std::max(crlf->clearTo, crlf->next);
    return lines;
  }
  std::size_t available = static_cast<std::size_t>(
      std::min(a->limit - a->next, b->limit - b->next));
  EqualLines lines =
      FindEqualLines(a->next, b->next, available, a->lfLineEnds, width);
  a->next += lines.bytes;
  b->next += lines.bytes;
  a->clearTo = std::max(a->clearTo, a->next);
  b->clearTo = std::max(b->clearTo, b->next);
  return lines;
}

void CloseInput(TextInput* input) {
  if (input->ownsFd && input->fd >= 0) {
    close(input->fd);
  }
  input->fd = -1;
  input->ownsFd = false;
  input->unread = false;
  input->name.clear();
  input->next = input->limit = input->clearTo = nullptr;
  input->exhausted = false;
  input->lfLineEnds = input->lineEndsUndecided = false;
  input->probeUsed = input->probeLength = 0;
}

}  // namespace duotext
