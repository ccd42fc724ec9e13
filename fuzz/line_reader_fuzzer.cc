// Reads arbitrary bytes through the line reader with a read buffer of any
// size and checks every line against a plain division of the same bytes:
// the division into lines never depends on the buffer, in either kind of
// line end. The input's first bytes choose the buffer size and the most
// characters kept of a line; the rest is the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_input.h"
#include "testing/memory_file.h"

namespace {

constexpr char kCtrlZ = 0x1a;

// The lines of "data" as the reader must deliver them, each cut to
// "maxLength" characters.
std::vector<std::string> ExpectedLines(std::string_view data, int maxLength) {
  // The Ctrl-Z bytes the input ends with are no text.
  while (!data.empty() && data.back() == kCtrlZ) {
    data.remove_suffix(1);
  }
  std::string_view head = data.substr(0, duotext::kLineEndProbeBytes);
  bool lfEnds = false;
  for (size_t at = head.find('\n'); at != std::string_view::npos;
       at = head.find('\n', at + 1)) {
    lfEnds = lfEnds || at == 0 || head[at - 1] != '\r';
  }
  if (head.find_first_of("\r\n") == std::string_view::npos) {
    // No line end in the first block: the first one of the input decides.
    size_t first = data.find_first_of("\r\n");
    lfEnds = first != std::string_view::npos && data[first] == '\n';
  }
  // With CR ends, a bare LF ends a line too.
  std::vector<std::string> lines;
  while (!data.empty()) {
    size_t end = lfEnds ? data.find('\n') : data.find_first_of("\r\n");
    std::string line(data.substr(0, end));
    if (end == std::string_view::npos) {
      data = "";
    } else {
      bool cr = data[end] == '\r';
      data.remove_prefix(end + 1);
      if (lfEnds && !line.empty() && line.back() == '\r') {
        line.pop_back();
      } else if (cr && !data.empty() && data.front() == '\n') {
        data.remove_prefix(1);
      }
    }
    lines.push_back(line.substr(0, static_cast<size_t>(maxLength)));
  }
  return lines;
}

[[noreturn]] void Fail(const char* what, size_t line) {
  std::fprintf(stderr, "line reader: %s at line %zu\n", what, line + 1);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  // Small buffers cross every line end; sizes near the probe's 4096 bytes
  // cross its edge.
  size_t bufferBytes =
      provider.ConsumeBool()
          ? provider.ConsumeIntegralInRange<size_t>(1, 64)
          : provider.ConsumeIntegralInRange<size_t>(4000, 8300);
  int maxLength = provider.ConsumeBool()
                      ? 140
                      : provider.ConsumeIntegralInRange<int>(0, 300);
  std::string bytes = provider.ConsumeRemainingBytesAsString();

  std::vector<std::string> expected = ExpectedLines(bytes, maxLength);
  duotext::TextInput input;
  duotext::BindInputFd(&input, duotext::MemoryFile(bytes), "fuzz.txt");
  duotext::SetInputBufferSize(&input, bufferBytes);
  duotext::OpenLines(&input);
  std::vector<char> text(static_cast<size_t>(maxLength) + 1);
  size_t line = 0;
  while (!duotext::InputAtEnd(&input)) {
    if (line == expected.size()) {
      Fail("a line too many", line);
    }
    int length = duotext::ReadInputLine(&input, text.data(), maxLength);
    if (length < 0 || length > maxLength) {
      Fail("a length out of range", line);
    }
    if (std::string_view(text.data(), static_cast<size_t>(length)) !=
        expected[line]) {
      Fail("wrong text", line);
    }
    ++line;
  }
  if (line != expected.size()) {
    Fail("lines missing", line);
  }
  duotext::CloseInput(&input);
  return 0;
}
