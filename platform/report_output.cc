#include "platform/report_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/io_stop.h"

namespace duotext {
namespace {

constexpr std::size_t kReportBufferBytes = 256 * 1024;

// The buffer of this thread's report: each thread has its own, so that
// comparisons on two threads write apart. It is taken at the thread's
// first append rather than kept among the thread's own variables, which
// the system clears for every thread as it starts: so a start-up touches
// none of it, and a small report only the pages it fills. Where the
// memory is refused, a small buffer of the thread's own serves instead,
// so that the report, and the message that says why a run stopped, are
// still written.
constexpr std::size_t kSpareBufferBytes = 4096;
constinit thread_local char spareBuffer[kSpareBufferBytes];

struct ReportBuffer {
  char* bytes = nullptr;
  std::size_t size = 0;
};
constinit thread_local ReportBuffer reportBuffer;

// Gives the taken buffer back when its thread ends.
struct TakenBuffer {
  char* bytes = nullptr;
  TakenBuffer() = default;
  TakenBuffer(const TakenBuffer&) = delete;
  TakenBuffer& operator=(const TakenBuffer&) = delete;
  ~TakenBuffer() { std::free(bytes); }
};
thread_local TakenBuffer takenBuffer;

// Points reportBuffer at this thread's buffer, taken if need be.
void TakeReportBuffer() {
  if (reportBuffer.bytes != nullptr) {
    return;
  }
  if (takenBuffer.bytes == nullptr) {
    takenBuffer.bytes = static_cast<char*>(std::malloc(kReportBufferBytes));
  }
  reportBuffer = takenBuffer.bytes != nullptr
                     ? ReportBuffer{takenBuffer.bytes, kReportBufferBytes}
                     : ReportBuffer{spareBuffer, kSpareBufferBytes};
}

// The room of the whole buffer, nothing in it.
ReportRoom EmptyRoom() {
  TakeReportBuffer();
  return ReportRoom{reportBuffer.bytes, reportBuffer.bytes + reportBuffer.size};
}

// Where this thread's report goes, and whether a write of it failed.
struct ReportStream {
  int fd = STDOUT_FILENO;
  std::string* sink = nullptr;
  bool failed = false;
  // The end of the header HoldReportHeader marked; null when none is held.
  char* heldHeaderEnd = nullptr;
};
constinit thread_local ReportStream stream;

// The room before a thread's first append: none at all, at an address
// fixed before the program runs, so that the inline appends need no test
// of their own. The first append goes out of line, where BindRoom points
// the room at the thread's buffer.
char noRoom[1];

// Points the room at this thread's buffer, unless it points there now.
void BindRoom() {
  if (reportRoom.end == noRoom) {
    reportRoom = EmptyRoom();
  }
}

// The bytes the buffer holds.
std::size_t ReportUsed() {
  BindRoom();
  return static_cast<std::size_t>(reportRoom.next - reportBuffer.bytes);
}

void WriteOut(const char* data, std::size_t size) {
  if (stream.sink != nullptr) {
    stream.sink->append(data, size);
    return;
  }
  int errorNumber = WriteAll(stream.fd, std::string_view(data, size));
  if (errorNumber != 0) {
    stream.failed = true;
    reportRoom.next = reportBuffer.bytes;
    IoErrorStop(errorNumber, kStandardOutputName);
  }
}

// "00" to "99", two characters each, so that a number is written two
// digits at a time.
constexpr struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
} kDigitPairs;

// Room for the digits of any int64_t and its sign.
constexpr std::size_t kNumberBlockBytes = 24;

// A number's decimal digits, right-aligned in the first half of "text":
// the second half lets them be copied as one block of fixed size.
struct NumberText {
  int64_t value = -1;
  std::size_t used = 2;
  char text[2 * kNumberBlockBytes] = {};
  char* End() { return text + kNumberBlockBytes; }
};

// The number ReportNumberRight wrote last.
constinit thread_local NumberText lastNumber;

// Writes the digits of "value", with a minus sign when it is negative,
// into "number".
void FormatNumber(int64_t value, NumberText* number) {
  char* const end = number->End();
  char* start = end;
  // The magnitude as unsigned holds every int64_t, INT64_MIN too.
  uint64_t rest = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value)
                            : static_cast<uint64_t>(value);
  while (rest >= 100) {
    start -= 2;
    std::memcpy(start, kDigitPairs.text + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (rest >= 10) {
    start -= 2;
    std::memcpy(start, kDigitPairs.text + 2 * rest, 2);
  } else {
    *--start = static_cast<char>('0' + rest);
  }
  if (value < 0) {
    *--start = '-';
  }
  number->value = value;
  number->used = static_cast<std::size_t>(end - start);
}

}  // namespace

constinit thread_local ReportRoom reportRoom = {noRoom, noRoom};

void ReportTextOutOfLine(std::string_view text) {
  // More text follows a held header: it is written with it.
  stream.heldHeaderEnd = nullptr;
  FlushReport();
  if (text.size() >
      static_cast<std::size_t>(reportRoom.end - reportRoom.next)) {
    // Too long for the buffer: written as it stands. Once the report has
    // failed nothing more is written.
    if (!stream.failed) {
      WriteOut(text.data(), text.size());
    }
    return;
  }
  std::memcpy(reportRoom.next, text.data(), text.size());
  reportRoom.next += text.size();
}

void ReportNumberRight(int64_t value, int width) {
  // Listed lines are numbered one after another: a number one more than
  // the last is made from the last one's digits, carrying through its
  // trailing nines, rather than anew.
  if (lastNumber.value >= 0 && lastNumber.value < INT64_MAX &&
      value == lastNumber.value + 1) {
    char* const first = lastNumber.End() - lastNumber.used;
    char* digit = lastNumber.End() - 1;
    while (digit >= first && *digit == '9') {
      *digit-- = '0';
    }
    if (digit < first) {
      *digit = '1';
      ++lastNumber.used;
    } else {
      ++*digit;
    }
    lastNumber.value = value;
  } else {
    FormatNumber(value, &lastNumber);
  }
  const std::size_t used = lastNumber.used;
  const char* start = lastNumber.End() - used;
  const std::size_t blanks = width > 0 && used < static_cast<std::size_t>(width)
                                 ? static_cast<std::size_t>(width) - used
                                 : 0;
  char* out = reportRoom.next;
  if (blanks + kNumberBlockBytes + 8 <=
      static_cast<std::size_t>(reportRoom.end - out)) {
    // Whole blocks are written; the bytes past the number are free room
    // that the next append overwrites.
    if (blanks <= 8) {
      std::memcpy(out, "        ", 8);
    } else {
      std::memset(out, ' ', blanks);
    }
    std::memcpy(out + blanks, start, kNumberBlockBytes);
    reportRoom.next = out + blanks + used;
    return;
  }
  for (std::size_t i = 0; i < blanks; ++i) {
    ReportChar(' ');
  }
  ReportText(std::string_view(start, used));
}

void ReportNumber(int64_t value) { ReportNumberRight(value, 0); }

void FlushReport() {
  if (stream.heldHeaderEnd != nullptr &&
      stream.heldHeaderEnd == reportRoom.next) {
    reportRoom.next = reportBuffer.bytes;
  }
  stream.heldHeaderEnd = nullptr;
  std::size_t size = ReportUsed();
  if (size == 0 || stream.failed) {
    return;
  }
  reportRoom.next = reportBuffer.bytes;
  WriteOut(reportBuffer.bytes, size);
}

void HoldReportHeader() {
  BindRoom();
  stream.heldHeaderEnd = reportRoom.next;
}

bool ReportFailed() { return stream.failed; }

void SetReportFd(int fd) { stream.fd = fd; }

void CaptureReport(std::string* sink) { stream.sink = sink; }

void ResetReport() {
  stream = ReportStream{};
  reportRoom = EmptyRoom();
}

}  // namespace duotext
