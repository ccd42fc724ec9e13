#ifndef DUOTEXT_PLATFORM_REPORT_OUTPUT_H_
#define DUOTEXT_PLATFORM_REPORT_OUTPUT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace duotext {

// The name that a failure of the report stream gives in its diagnostic.
constexpr std::string_view kStandardOutputName = "(standard output)";

// The report stream: standard output through one large buffer, one for
// each thread with its own target and failure. Every
// write appends to the buffer; a full buffer, and FlushReport, write it
// out. A failed write ends the program through IoErrorStop.

// The free part of the report buffer, from "next" up to "end". The
// appends below fill it inline, a listed line at a time, and go out of
// line only when it is full; it is the report's own.
struct ReportRoom {
  char* next;
  char* end;
};
extern constinit thread_local ReportRoom reportRoom;

// Appends "text" when the buffer is too full for it.
void ReportTextOutOfLine(std::string_view text);

// Appends "text".
inline void ReportText(std::string_view text) {
  if (text.size() <=
      static_cast<std::size_t>(reportRoom.end - reportRoom.next)) {
    std::memcpy(reportRoom.next, text.data(), text.size());
    reportRoom.next += text.size();
    return;
  }
  ReportTextOutOfLine(text);
}

// Appends the character "c".
inline void ReportChar(char c) {
  if (reportRoom.next == reportRoom.end) {
    ReportTextOutOfLine(std::string_view(&c, 1));
    return;
  }
  *reportRoom.next++ = c;
}

// Appends "value" in decimal, a minus sign first when it is negative.
void ReportNumber(int64_t value);

// Appends "value" in decimal, right-aligned in "width" columns with
// blanks on the left; a number that needs more columns takes them.
void ReportNumberRight(int64_t value, int width);

// ReportNumberRight in its plain form, the digits made a pair at a time
// and appended piece by piece: the form it takes where its fast one does
// not serve, and the reference that one is tested against.
void ReportNumberRightPlain(int64_t value, int width);

// Ends the report line with a line feed.
inline void ReportLineEnd() { ReportChar('\n'); }

// The fast form of a right-aligned number, which the appends here use: a
// number below kFastNumberLimit in a field of at most kFastNumberRoom
// columns, written as one word of that many bytes.
constexpr int64_t kFastNumberLimit = 100'000'000;
constexpr std::size_t kFastNumberRoom = 8;

// True when the fast form writes "value" right-aligned in "width" columns.
inline bool FastNumberFits(int64_t value, int width) {
  return std::endian::native == std::endian::little && value >= 0 &&
         value < kFastNumberLimit && width <= static_cast<int>(kFastNumberRoom);
}

// A number's field in the fast form: its eight characters, blanks before
// the digits, the last digit in the word's highest byte. Its parts are
// whole words, each stored and loaded alone: a copy of the record as a
// whole would load wide what was just stored narrow, and stall.
struct PackedNumber {
  int64_t value;
  uint64_t text;
  int64_t used;  // the digits
};

// Makes "*number" the packed form of "value".
// REQUIRES: FastNumberFits(value, 0).
void PackNumber(int64_t value, PackedNumber* number);

// Makes "*number", the packed form of a number before, that of "value":
// where "value" is the one after it and its last digit is not 9, by
// counting that digit up in its word; else packed anew. "*number" starts
// as {-2, 0, 0}. REQUIRES: FastNumberFits(value, 0).
inline void PackNextNumber(int64_t value, PackedNumber* number) {
  constexpr int kLastDigitShift = 8 * (static_cast<int>(kFastNumberRoom) - 1);
  if (value == number->value + 1 && (number->text >> kLastDigitShift) != '9') {
    number->value = value;
    number->text += uint64_t{1} << kLastDigitShift;
  } else {
    PackNumber(value, number);
  }
}

// The number the fast form wrote last, the report's own.
extern constinit thread_local PackedNumber lastPackedNumber;

// Writes "value" right-aligned in "width" columns at "out" and returns
// the end of the field. The bytes from there up to kFastNumberRoom after
// "out" are overwritten too: they are free room for the next append.
// Listed lines are numbered one after another, and nine numbers in ten
// after the last differ from it in the last digit alone: that digit is
// counted up in the last number's word, the others left as they are.
// REQUIRES: FastNumberFits(value, width), and kFastNumberRoom bytes free
// at "out".
inline char* PutFastNumber(char* out, int64_t value, int width) {
  PackedNumber& last = lastPackedNumber;
  PackNextNumber(value, &last);
  const int64_t field = width > last.used ? width : last.used;
  // The field is the last "field" characters of the eight.
  const uint64_t word =
      last.text >> (8 * (static_cast<int64_t>(kFastNumberRoom) - field));
  std::memcpy(out, &word, sizeof word);
  return out + field;
}

// ReportNumberedLine piece by piece: the form it takes where its fast one
// does not serve, and the reference that one is tested against.
void ReportNumberedLinePlain(std::string_view before, int64_t value, int width,
                             std::string_view between, std::string_view text);

// Appends "before", "value" right-aligned in "width" columns, "between",
// "text" and a line end: a numbered line of a listing. Where the buffer
// has room for all of it, it is written in one pass that keeps its place
// in a register and stores it once, rather than once for each piece.
inline void ReportNumberedLine(std::string_view before, int64_t value,
                               int width, std::string_view between,
                               std::string_view text) {
  char* out = reportRoom.next;
  if (FastNumberFits(value, width) &&
      before.size() + kFastNumberRoom + between.size() + text.size() + 1 <=
          static_cast<std::size_t>(reportRoom.end - out)) {
    std::memcpy(out, before.data(), before.size());
    out = PutFastNumber(out + before.size(), value, width);
    std::memcpy(out, between.data(), between.size());
    out += between.size();
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = '\n';
    reportRoom.next = out;
    return;
  }
  ReportNumberedLinePlain(before, value, width, between, text);
}

// Appends "text" and ends the line.
inline void ReportLine(std::string_view text) {
  ReportText(text);
  ReportLineEnd();
}

// Writes out everything the buffer holds.
void FlushReport();

// Marks what the buffer holds now as the header of what is still to come:
// a flush that finds nothing appended after it drops it instead of writing
// it (a patch header with no hunk after it is no patch). Anything appended
// after it ends the mark.
void HoldReportHeader();

// True once a write of the report has failed.
bool ReportFailed();

// Points the report at the file descriptor "fd" (standard output unless
// said otherwise). Drops nothing: flush first.
void SetReportFd(int fd);

// For tests: while "sink" is not null, a flush appends to "*sink" instead
// of writing to a file descriptor.
void CaptureReport(std::string* sink);

// For tests: drops the buffered text, clears the failure and points the
// report back at standard output, capturing nothing.
void ResetReport();

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_REPORT_OUTPUT_H_
