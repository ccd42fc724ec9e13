#ifndef DUOTEXT_PLATFORM_REPORT_OUTPUT_H_
#define DUOTEXT_PLATFORM_REPORT_OUTPUT_H_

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
