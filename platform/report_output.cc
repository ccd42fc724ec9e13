#include "platform/report_output.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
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

// A number's decimal digits, right-aligned in "text".
struct NumberText {
  std::size_t used = 0;
  char text[kNumberBlockBytes] = {};
  const char* End() const { return text + kNumberBlockBytes; }
};

// Writes the digits of "value", with a minus sign when it is negative,
// into "number".
void FormatNumber(int64_t value, NumberText* number) {
  char* const end = number->text + kNumberBlockBytes;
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
  number->used = static_cast<std::size_t>(end - start);
}

constexpr int kPackedFieldBytes = static_cast<int>(kFastNumberRoom);
static_assert(kFastNumberLimit == 100'000'000 && kPackedFieldBytes == 8);
constexpr uint64_t kEachByte = 0x0101010101010101;

// The eight decimal digits of "value" (below kFastNumberLimit), leading
// zeros and all, one a byte with the first at the lowest byte, as values
// from 0 to 9. Each step splits every lane of the word in two lanes of
// half its width, a quotient and a remainder, by multiplications that
// stay within their lane: the digits come without a division and without
// a store a byte at a time, which a wide load just after would stall on.
uint64_t SpreadDigits(uint64_t value) {
  const uint64_t high = value / 10000;
  // Two lanes of 32 bits, each below 10000.
  uint64_t lanes = high | ((value - high * 10000) << 32);
  // x / 100 is (x * 10486) >> 20 for x below 10000, within 27 bits.
  uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007F;
  // Four lanes of 16 bits, each below 100.
  lanes = hundreds | ((lanes - hundreds * 100) << 16);
  // x / 10 is (x * 103) >> 10 for x below 179, within 14 bits.
  uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000F;
  // Eight lanes of 8 bits, each a digit.
  return tens | ((lanes - tens * 10) << 8);
}

}  // namespace

void PackNumber(int64_t value, PackedNumber* number) {
  const uint64_t digits = SpreadDigits(static_cast<uint64_t>(value));
  // The count of digits from comparisons, which take a cycle or two,
  // rather than from the digits, which take a chain of multiplications.
  const int64_t used =
      1 + (((value > 9) + (value > 99)) + ((value > 999) + (value > 9999))) +
      (((value > 99999) + (value > 999999)) + (value > 9999999));
  // The places before the first digit become blanks, the rest digits.
  const uint64_t placesOfDigits = ~uint64_t{0}
                                  << (8 * (kPackedFieldBytes - used));
  number->value = value;
  number->text = digits | (kEachByte * '0' & placesOfDigits) |
                 (kEachByte * ' ' & ~placesOfDigits);
  number->used = used;
}

constinit thread_local ReportRoom reportRoom = {noRoom, noRoom};

// None that a number in the fast form's range follows.
constinit thread_local PackedNumber lastPackedNumber = {-2, 0, 0};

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
  if (FastNumberFits(value, width) &&
      static_cast<std::size_t>(reportRoom.end - reportRoom.next) >=
          kFastNumberRoom) {
    reportRoom.next = PutFastNumber(reportRoom.next, value, width);
    return;
  }
  ReportNumberRightPlain(value, width);
}

void ReportNumberRightPlain(int64_t value, int width) {
  NumberText number;
  FormatNumber(value, &number);
  const std::size_t field = std::max<std::size_t>(
      number.used, static_cast<std::size_t>(std::max(width, 0)));
  for (std::size_t blank = number.used; blank < field; ++blank) {
    ReportChar(' ');
  }
  ReportText(std::string_view(number.End() - number.used, number.used));
}

void ReportNumberedLinePlain(std::string_view before, int64_t value, int width,
                             std::string_view between, std::string_view text) {
  ReportText(before);
  ReportNumberRightPlain(value, width);
  ReportText(between);
  ReportText(text);
  ReportLineEnd();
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
