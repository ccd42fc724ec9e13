#include "differencing/line_format.h"

#include <algorithm>
#include <cstring>

namespace duotext {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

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

}  // namespace

void OpenLines(TextInput* input) {
  OpenInput(input);
  const char* probe = input->probe.get();
  const std::size_t length = input->probeLength;
  // A bare LF in the first block makes a Unix text file, whose CR LF
  // lines (pasted from elsewhere) read as lines all the same: read by CR
  // alone, it would be one line. A block without any line end leaves the
  // choice to the end of the first line.
  input->lfLineEnds = HoldsBareLineFeed(probe, length);
  input->lineEndsUndecided =
      length == kLineEndProbeBytes &&
      std::memchr(probe, kLineFeed, length) == nullptr &&
      std::memchr(probe, kCarriageReturn, length) == nullptr;
}

int ReadInputLine(TextInput* input, char* text, int maxLength) {
  std::size_t room = static_cast<std::size_t>(maxLength);
  std::size_t kept = 0;
  std::size_t total = 0;
  char lastByte = 0;
  bool terminated = false;
  for (;;) {
    if (input->next == input->limit && !RefillInput(input)) {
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

}  // namespace duotext
