#ifndef DUOTEXT_PLATFORM_TEXT_INPUT_H_
#define DUOTEXT_PLATFORM_TEXT_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_stop.h"

namespace duotext {

// How many bytes from the start of an input OpenInput reads ahead into
// the probe, so that a reader can look at them before it takes any: the
// line ends are decided from them.
constexpr std::size_t kLineEndProbeBytes = 4096;

// The read buffer of an input unless SetInputBufferSize says otherwise.
constexpr std::size_t kDefaultInputBufferBytes = 128 * 1024;

// Ends the program for a failed open or read of an input: the error
// number and the input's name for the diagnostic. Never returns.
using InputErrorStop = void (*)(int errorNumber, std::string_view name);

// Gives back a buffer of AlignedReadBuffer.
struct AlignedReadBufferDelete {
  void operator()(char* bytes) const;
};
using ReadBuffer = std::unique_ptr<char[], AlignedReadBufferDelete>;

// A buffer of "bytes" bytes for "read" to fill, starting on a 64-byte
// boundary, untouched. The kernel copies into such a buffer in whole
// cache lines: at the 16-byte offset that plain new char[] gives, reading
// files of a GiB took about three times as long, and the scanners that
// sweep the buffer 32 bytes at a time would split every other load.
ReadBuffer AlignedReadBuffer(std::size_t bytes);

// The line reader: an input bound to a name, read line by line. The bytes
// of a descriptor are read into an aligned buffer piece by piece, the first
// kLineEndProbeBytes of them read ahead into the probe, from which the
// line ends are decided. Its text is every byte but the Ctrl-Z bytes that
// run up to its end (the end-of-file mark and the padding DOS programs
// wrote); any other Ctrl-Z is text. The comparison and the help read their
// lines through it alike.
//
// A caller sets "stop", "everyByteText", "readLimit" and "tooLong" before
// OpenInput, and may read "name" and "fd"; every other field is the
// reader's own, written only by the functions of this header and read
// elsewhere through the last of them.
struct TextInput {
  std::string name;
  int fd = -1;
  bool ownsFd = false;
  // "fd" was opened by OpenInputStream and nothing has been read from it.
  bool unread = false;
  // Lines end at a line feed; otherwise at a carriage return or a line
  // feed.
  bool lfLineEnds = false;
  // The first line is longer than the probe and its end not yet met: the
  // end that closes it decides "lfLineEnds".
  bool lineEndsUndecided = false;
  InputErrorStop stop = IoErrorStop;
  // Every byte is text, trailing Ctrl-Z bytes too: for a comparison that
  // must give back the input byte for byte.
  bool everyByteText = false;
  // The most bytes "fd" may give from its start; once more have come,
  // "tooLong" ends the program. For an input with no business being
  // endless.
  std::uint64_t readLimit = UINT64_MAX;
  void (*tooLong)() = nullptr;
  std::uint64_t bytesRead = 0;
  // No further byte comes from "fd": its end was met.
  bool exhausted = false;
  std::size_t bufferBytes = kDefaultInputBufferBytes;
  ReadBuffer buffer;
  ReadBuffer probe;
  std::size_t probeUsed = 0;
  std::size_t probeLength = 0;
  // Ctrl-Z bytes read after the last byte of text so far: text only if
  // some other byte follows them.
  std::uint64_t heldCtrlZ = 0;
  // Bytes read after held Ctrl-Z bytes, given once those are.
  const char* waitingNext = nullptr;
  const char* waitingLimit = nullptr;
  // The text read and not yet consumed.
  const char* next = nullptr;
  const char* limit = nullptr;
};

// Binds "input" to the file "name"; the empty name is standard input.
// Closes what the input had open.
void BindInput(TextInput* input, std::string_view name);

// For tests: binds "input" to the open descriptor "fd", which it then
// owns, under "name" for diagnostics.
void BindInputFd(TextInput* input, int fd, std::string_view name);

// Sets the read buffer of "input" to "bytes" (at least 1). Takes effect
// at the next OpenInput. The division into lines does not depend on it.
void SetInputBufferSize(TextInput* input, std::size_t bytes);

// Opens the descriptor of "input" (standard input for the empty name)
// unless it has one, reading nothing, so that two inputs can be told apart
// as streams before either is read. A failed open ends the program as in
// OpenInput.
void OpenInputStream(TextInput* input);

// True when "a" and "b", both open, are one stream that cannot be read
// twice: the same pipe, FIFO, socket or terminal. The same regular file or
// block device, however named, reads the same bytes twice.
bool SameStream(const TextInput& a, const TextInput& b);

// Opens "input" for reading from its beginning and reads its first
// kLineEndProbeBytes bytes (fewer at its end) into the probe, which the
// window then starts with. A failed open, a directory
// (EISDIR) or a read error ends the program through the input's "stop"
// with its name ("(standard input)" for the empty name).
void OpenInput(TextInput* input);

// Makes the next bytes of text the window from "next" to "limit", at
// most "bufferBytes" of them, the probed bytes first (the bytes as they
// stand when "everyByteText"). Returns false at the end of the text. A
// read error ends the program through the input's "stop".
// REQUIRES: the window is used up ("next" == "limit").
bool RefillInput(TextInput* input);

// True when no byte of text is left to read.
inline bool InputAtEnd(TextInput* input) {
  return input->next == input->limit && !RefillInput(input);
}

// Makes the next bytes of the input as it stands (Ctrl-Z bytes and all)
// the window, the probed bytes first: for a comparison of bytes. Returns
// false at the end of the input.
// REQUIRES: nothing read since OpenInput but through RefillRawInput, and
// the window used up.
bool RefillRawInput(TextInput* input);

// Closes what "input" has open and forgets its name.
void CloseInput(TextInput* input);

// The division of an input's text into lines. When the first
// kLineEndProbeBytes bytes (or fewer, up to the end of the text) hold a
// bare line feed (one not right after a carriage return), lines end at a
// line feed, a carriage return right before it is dropped and any other
// is a character. Otherwise a line ends at a carriage return, and a line
// feed right after it is consumed with it, or at a bare line feed. When
// those bytes hold no line end at all, the first line end of the input
// decides: a line feed gives line-feed ends, a carriage return the
// others. The text ends where the input's trailing Ctrl-Z bytes begin.

// Opens "input" for reading from its beginning (OpenInput) and decides
// its line ends; with "lfOnly" lines end at a line feed whatever the
// input holds, as the lines of a patch do.
void OpenLines(TextInput* input, bool lfOnly = false);

// Reads the next line: copies its first "room" bytes (all of it when it
// is shorter) to "text", passes over the rest and its end, and returns
// its length in bytes. A CR dropped before an LF end is no byte of the
// line. A read error ends the program through the input's "stop".
// REQUIRES: InputAtEnd is false.
std::size_t ReadLineText(TextInput* input, char* text, std::size_t room);

// ReadLineText that returns the number of bytes copied, at most
// "maxLength".
int ReadInputLine(TextInput* input, char* text, int maxLength);

// A line read whole by ReadWholeLine.
struct WholeLine {
  std::size_t length = 0;    // its bytes
  std::size_t stripped = 0;  // its bytes up to its trailing blanks
  bool ended = false;        // a line end closed it
};

// Reads the next line whole into "text" (which it replaces), but keeps no
// more than its first "most" bytes, so that a line too long to be held
// takes no memory: its length tells. With line-feed ends "text" holds the
// CR of a CR LF end too, after the line's "length" bytes.
// REQUIRES: InputAtEnd is false.
WholeLine ReadWholeLine(TextInput* input, std::string* text, std::size_t most);

// Returns the last "count" lines (fewer when there are fewer) of the
// "size" bytes at "bytes", the earliest first, each with its line end as
// it stands. The bytes hold whole lines, each closed by its line end, as
// an input with line-feed ends ("lfLineEnds") or the others divides them.
std::vector<std::string_view> LastLines(const char* bytes, std::size_t size,
                                        bool lfLineEnds, std::size_t count);

// The text of "line" (one of LastLines) without its line end: a CR of a
// CR LF end goes with the end.
std::string_view WithoutLineEnd(std::string_view line, bool lfLineEnds);

// What the comparison reads of an input's state besides its lines: the
// window of text read and not yet consumed, how its lines end, and its
// first bytes as they stand.
inline std::string_view InputWindow(const TextInput& input) {
  return std::string_view(input.next,
                          static_cast<std::size_t>(input.limit - input.next));
}
// Consumes the first "bytes" of the window: bytes that divide into whole
// lines exactly as the reading of those lines would.
inline void ConsumeInput(TextInput* input, std::size_t bytes) {
  input->next += bytes;
}
// Lines end at a line feed (OpenLines decided so, or was told).
inline bool LfLineEnds(const TextInput& input) { return input.lfLineEnds; }
// The end of the first line is still to decide the line ends.
inline bool LineEndsUndecided(const TextInput& input) {
  return input.lineEndsUndecided;
}
// The first bytes of the input, kLineEndProbeBytes of them or fewer at its
// end, as they stand.
inline std::string_view ProbedBytes(const TextInput& input) {
  return std::string_view(input.probe.get(), input.probeLength);
}

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_TEXT_INPUT_H_
