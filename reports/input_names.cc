#include "reports/input_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/io_stop.h"
#include "support/shown_name.h"
#include "support/stamp.h"

namespace duotext {
namespace {

constexpr std::string_view kStandardInputLabel = "(standard input)";

// The status of the open "input": the very file the report is of.
struct stat StatusOf(const TextInput& input) {
  struct stat info;
  if (fstat(input.fd, &info) != 0) {
    IoErrorStop(errno, input.name.empty() ? kStandardInputLabel
                                          : std::string_view(input.name));
  }
  return info;
}

}  // namespace

std::string DescribeFile(const TextInput& input,
                         const std::optional<std::string>& label) {
  if (label) {
    return ShownName(*label);
  }
  struct stat info = StatusOf(input);
  std::string shown;
  if (input.name.empty()) {
    shown = kStandardInputLabel;
  } else {
    // The path the file system resolves the name to, links and ".."
    // followed as the kernel follows them: the file that was read. Where
    // it cannot be resolved (the working directory was removed, say), the
    // name that opened the file, as typed. Either comes from outside and
    // is shown visibly.
    char* resolved = realpath(input.name.c_str(), nullptr);
    shown = ShownName(resolved != nullptr ? std::string_view(resolved)
                                          : std::string_view(input.name));
    free(resolved);
  }
  return shown + "   (" + FormatStamp(StampFromTime(info.st_mtime)) + ")";
}

InputName PatchName(const TextInput& input,
                    const std::optional<std::string>& label) {
  if (label) {
    return InputName{ShownName(*label), *label, ""};
  }
  struct stat info = StatusOf(input);
  const std::string name = input.name.empty() ? "-" : input.name;
  return InputName{ShownName(name), name,
                   PreciseStamp(info.st_mtim.tv_sec, info.st_mtim.tv_nsec)};
}

std::string PreciseStamp(int64_t seconds, long nanoseconds) {
  time_t time = static_cast<time_t>(seconds);
  struct tm local;
  localtime_r(&time, &local);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  long offset = local.tm_gmtoff / 60;
  char rest[32];
  snprintf(rest, sizeof rest, ".%09ld %c%02ld%02ld", nanoseconds,
           offset < 0 ? '-' : '+', (offset < 0 ? -offset : offset) / 60,
           (offset < 0 ? -offset : offset) % 60);
  return std::string(date) + rest;
}

}  // namespace duotext
