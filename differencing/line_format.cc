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

EqualLines FindSkippableLines(TextInput* a, TextInput* b, LineWatch* watch) {
  if (a->lineEndsUndecided || b->lineEndsUndecided) {
    return EqualLines();
  }
  if (a->lfLineEnds != b->lfLineEnds) {
    // A copy with LF ends against one with CR LF ends of the same text.
    TextInput* lf = a->lfLineEnds ? a : b;
    TextInput* cr = a->lfLineEnds ? b : a;
    return FindLfAgainstCrLfLines(
        lf->next, static_cast<std::size_t>(lf->limit - lf->next), cr->next,
        static_cast<std::size_t>(cr->limit - cr->next), watch);
  }
  std::size_t available = static_cast<std::size_t>(
      std::min(a->limit - a->next, b->limit - b->next));
  return FindEqualLines(a->next, b->next, available, a->lfLineEnds, watch);
}

void PassSkippableLines(TextInput* a, TextInput* b, const EqualLines& lines) {
  if (a->lfLineEnds != b->lfLineEnds) {
    TextInput* lf = a->lfLineEnds ? a : b;
    TextInput* cr = a->lfLineEnds ? b : a;
    lf->next += lines.bytes;
    cr->next += lines.otherBytes;
    return;
  }
  a->next += lines.bytes;
  b->next += lines.bytes;
}

}  // namespace duotext
