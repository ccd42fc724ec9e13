#ifndef DUOTEXT_REPORTS_INPUT_NAMES_H_
#define DUOTEXT_REPORTS_INPUT_NAMES_H_

#include <optional>
#include <string>

#include "platform/text_input.h"

namespace duotext {

// The names a caller gives the two inputs for the report in place of
// their own names and stamps (git's "a/src/x.c" for one of its temporary
// copies, say): the driver reads them from DUOTEXT_LABEL_A and
// DUOTEXT_LABEL_B. Unset where none was given.
struct InputLabels {
  std::optional<std::string> a;
  std::optional<std::string> b;
};

// How a report names one input.
struct InputName {
  std::string shown;  // in the visible form of ShownName
  std::string name;   // byte for byte, for a patch to quote
  std::string stamp;  // its stamp as the writer writes it; empty: none
};

// The designed header's name of the open "input": its path as the file
// system resolves it, or its name as typed where that fails (or
// "(standard input)" for the empty name), three blanks and its
// modification stamp in parentheses; "label" alone when one was given.
// All in the visible form of ShownName.
std::string DescribeFile(const TextInput& input,
                         const std::optional<std::string>& label);

// The name a patch gives the open "input": its name as typed ("-" for
// standard input), with its modification time to the nanosecond in the
// local time and its zone ("2026-12-24 10:40:12.123456789 +0100"); the
// label alone, unstamped, when one was given: the caller's name stands
// for a file whose own time means nothing.
InputName PatchName(const TextInput& input,
                    const std::optional<std::string>& label);

// "seconds" and "nanoseconds" since the epoch as PatchName writes them.
std::string PreciseStamp(int64_t seconds, long nanoseconds);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_INPUT_NAMES_H_
