#ifndef DUOTEXT_PLATFORM_TEXT_INPUT_H_
#define DUOTEXT_PLATFORM_TEXT_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "differencing/equal_lines.h"
#include "platform/io_stop.h"

namespace duotext {

// How many bytes from the start of an input decide its line ends.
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

// A buffered text input bound to a name. When the first
// kLineEndProbeBytes bytes (or fewer, up to a Ctrl-Z) hold a bare line
// feed (one not right after a carriage return), lines end at a line feed,
// a carriage return right before it is dropped and any other is a
// character. Otherwise lines end at a carriage return, and a line feed
// right after it is consumed with it. When those bytes hold no line end
// at all, the first line end of the input decides: a line feed gives
// line-feed ends, a carriage return the others. A Ctrl-Z ends the input.
// The fields other than "stop" are the reader's own.
struct TextInput {
  std::string name;
  int fd = -1;
  bool ownsFd = false;
  // "fd" was opened by OpenInputStream and nothing has been read from it.
  bool unread = false;
  bool lfLineEnds = false;
  // The first line is longer than the probe and its end not yet met: the
  // end that closes it decides "lfLineEnds".
  bool lineEndsUndecided = false;
  InputErrorStop stop = IoErrorStop;
  // The most bytes "fd" may give from its start; once more have come,
  // "tooLong" ends the program. For an input with no business being
  // endless.
  std::uint64_t readLimit = UINT64_MAX;
  void (*tooLong)() = nullptr;
  std::uint64_t bytesRead = 0;
  // No further byte comes from "fd": its end, or a Ctrl-Z, was met.
  bool exhausted = false;
  std::size_t bufferBytes = kDefaultInputBufferBytes;
  ReadBuffer buffer;
  ReadBuffer probe;
  std::size_t probeUsed = 0;
  std::size_t probeLength = 0;
  // The bytes read and not yet consumed. A Ctrl-Z among them is found as
  // reading reaches it: none lies before "clearTo".
  const char* next = nullptr;
  const char* limit = nullptr;
  const char* clearTo = nullptr;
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

// Opens "input" for reading from its beginning and decides its line
// ends. A failed open, a directory (EISDIR) or a read error ends the
// program through the input's "stop" with its name ("(standard input)"
// for the empty name).
void OpenInput(TextInput* input);

// True when the next byte to read is a Ctrl-Z or the end of the input.
bool InputAtEnd(TextInput* input);

// Reads the next line: copies its first "maxLength" characters to
// "text", skips the rest of the line and its end, and returns the number
// of characters copied. A read error ends the program through the
// input's "stop".
// REQUIRES: InputAtEnd is false.
int ReadInputLine(TextInput* input, char* text, int maxLength);

// Passes over the lines that "a" and "b" hold byte for byte alike from
// where both stand, as far as both read buffers reach, without copying
// them: equal bytes divide into equal lines when both inputs have the same
// line ends. A line counts only when its end (for CR ends, also the byte
// after the CR, which may be a line feed that belongs to it) lies in the
// bytes both buffers agree on before any Ctrl-Z, so the next read of
// either input goes on exactly where line-by-line reading would. Returns how
// many lines were passed, the bytes they took and whether one of them had
// "width" or more compared characters (a CR before an LF end is no character of
// the line). When one input has LF ends and the other CR ends, passes the
// lines that are one text with an LF in the first and a CR LF in the
// second ("bytes" is then what they took in the LF input). Reads nothing
// and passes nothing while either input's line ends are not decided.
// REQUIRES: both inputs stand at the start of a line.
EqualLines SkipEqualLines(TextInput* a, TextInput* b, int width);

// Closes what "input" has open and forgets its name.
void CloseInput(TextInput* input);

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_TEXT_INPUT_H_
