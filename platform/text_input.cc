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
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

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

// Passes over the next line, handing its bytes to "take" piece by piece
// as the windows hold them, and returns its length: a CR that belongs to
// an LF end was handed on, but is no byte of the line.
template <typename Take>
std::size_t WalkLine(TextInput* input, Take&& take, bool* ended = nullptr) {
  std::size_t total = 0;
  char lastByte = 0;
  for (;;) {
    if (input->next == input->limit && !RefillInput(input)) {
      return total;  // the last line, without an end
    }
    // With CR ends a bare LF ends a line too, so the first of either
    // ends it; with LF ends only an LF does.
    const char* end =
        input->lfLineEnds && !input->lineEndsUndecided
            ? static_cast<const char*>(std::memchr(input->next, kLineFeed,
                                                   input->limit - input->next))
            : FindEitherLineEnd(input->next, input->limit);
    const char* pieceEnd = end != nullptr ? end : input->limit;
    std::size_t span = static_cast<std::size_t>(pieceEnd - input->next);
    if (span > 0) {
      take(input->next, span);
      lastByte = pieceEnd[-1];
      total += span;
    }
    if (end == nullptr) {
      input->next = input->limit;
      continue;
    }
    input->next = end + 1;
    if (ended != nullptr) {
      *ended = true;
    }
    if (input->lineEndsUndecided) {
      input->lfLineEnds = *end == kLineFeed;
      input->lineEndsUndecided = false;
    }
    if (input->lfLineEnds) {
      // The CR of a CR LF pair belongs to the line end, not to the text.
      if (total > 0 && lastByte == kCarriageReturn) {
        --total;
      }
    } else if (*end == kCarriageReturn && !InputAtEnd(input) &&
               *input->next == kLineFeed) {
      ++input->next;
    }
    return total;
  }
}

// Finds the next line when it lies in the window with its end, and then
// copies its first "room" bytes to "text", moves the window past its end
// and returns true with its length in "*length". Otherwise (the window
// holds only a part of the line, a CR ends the window and the LF that
// may follow it is not yet read, or the line ends are undecided) it does
// nothing: WalkLine reads the line piece by piece.
bool ReadWindowLine(TextInput* input, char* text, std::size_t room,
                    std::size_t* length) {
  if (input->lineEndsUndecided || input->next == input->limit) {
    return false;
  }
  const char* next = input->next;
  const std::size_t size = static_cast<std::size_t>(input->limit - next);
  const char* end;
  const char* after;
  std::size_t span;
  if (input->lfLineEnds) {
    end = static_cast<const char*>(std::memchr(next, kLineFeed, size));
    if (end == nullptr) {
      return false;
    }
    span = static_cast<std::size_t>(end - next);
    after = end + 1;
    // The CR of a CR LF pair belongs to the line end, not to the text.
    *length = span > 0 && end[-1] == kCarriageReturn ? span - 1 : span;
  } else {
    end = FindEitherLineEnd(next, input->limit);
    if (end == nullptr ||
        (*end == kCarriageReturn && end + 1 == input->limit)) {
      return false;
    }
    span = static_cast<std::size_t>(end - next);
    after = *end == kCarriageReturn && end[1] == kLineFeed ? end + 2 : end + 1;
    *length = span;
  }
  std::memcpy(text, next, std::min(span, room));
  input->next = after;
  return true;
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

void OpenLines(TextInput* input, bool lfOnly) {
  OpenInput(input);
  if (lfOnly) {
    input->lfLineEnds = true;
    input->lineEndsUndecided = false;
    return;
  }
  const char* probe = input->probe.get();
  const std::size_t length = input->probeLength;
  // A bare LF in the first block makes a Unix text file, whose CR LF
  // lines (pasted from elsewhere) read as lines all the same: read by CR
  // alone, it would be one line. A block without any line end leaves the
  // choice to the end of the first line. Ctrl-Z bytes that may end the
  // text change neither: they are no line ends.
  input->lfLineEnds = HoldsBareLineFeed(probe, length);
  input->lineEndsUndecided =
      length == kLineEndProbeBytes &&
      std::memchr(probe, kLineFeed, length) == nullptr &&
      std::memchr(probe, kCarriageReturn, length) == nullptr;
}

std::size_t ReadLineText(TextInput* input, char* text, std::size_t room) {
  std::size_t length;
  if (ReadWindowLine(input, text, room, &length)) {
    return length;
  }
  std::size_t kept = 0;
  return WalkLine(input, [&](const char* bytes, std::size_t size) {
    std::size_t take = std::min(size, room - kept);
    std::memcpy(text + kept, bytes, take);
    kept += take;
  });
}

int ReadInputLine(TextInput* input, char* text, int maxLength) {
  std::size_t room = static_cast<std::size_t>(maxLength);
  return static_cast<int>(std::min(room, ReadLineText(input, text, room)));
}

WholeLine ReadWholeLine(TextInput* input, std::string* text, std::size_t most) {
  text->clear();
  // Where the line's last non-blank byte ends, and where the one before
  // it ends: that is where its blanks start when the last one is a CR
  // that belongs to the line end.
  std::size_t seen = 0;
  std::size_t lastEnd = 0;
  std::size_t lastButOneEnd = 0;
  WholeLine line;
  auto take = [&](const char* bytes, std::size_t size) {
    text->append(bytes, std::min(size, most - std::min(most, text->size())));
    std::size_t at = size;
    while (at > 0 && bytes[at - 1] == ' ') {
      --at;
    }
    if (at > 0) {
      std::size_t before = at - 1;
      while (before > 0 && bytes[before - 1] == ' ') {
        --before;
      }
      lastButOneEnd = before > 0 ? seen + before : lastEnd;
      lastEnd = seen + at;
    }
    seen += size;
  };
  line.length = WalkLine(input, take, &line.ended);
  line.stripped = lastEnd > line.length ? lastButOneEnd : lastEnd;
  return line;
}

std::vector<std::string_view> LastLines(const char* bytes, std::size_t size,
                                        bool lfLineEnds, std::size_t count) {
  auto isEnd = [&](char c) {
    return c == kLineFeed || (!lfLineEnds && c == kCarriageReturn);
  };
  std::vector<std::string_view> lines;
  std::size_t end = size;
  while (lines.size() < count && end > 0) {
    // The line's last byte ends it; with CR ends an LF after a CR is one
    // end with it. Its text holds no byte that ends a line.
    std::size_t start = end - 1;
    if (!lfLineEnds && bytes[start] == kLineFeed && start > 0 &&
        bytes[start - 1] == kCarriageReturn) {
      --start;
    }
    while (start > 0 && !isEnd(bytes[start - 1])) {
      --start;
    }
    lines.push_back(std::string_view(bytes + start, end - start));
    end = start;
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

std::string_view WithoutLineEnd(std::string_view line, bool lfLineEnds) {
  if (!line.empty() && line.back() == kLineFeed) {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == kCarriageReturn) {
      line.remove_suffix(1);
    }
  } else if (!lfLineEnds && !line.empty() && line.back() == kCarriageReturn) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace duotext
