#include "reports/caret_line.h"

#include <algorithm>
#include <vector>

#include "support/terminal_text.h"

namespace duotext {
namespace {

// The columns from one tab stop to the next.
constexpr std::size_t kTabWidth = 8;

bool Printable(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

std::string CaretLine(std::string_view a, std::string_view b, CharacterSet set,
                      bool visibleControls, int startColumn) {
  // Without tabs, and with every byte a column of its own, a column is a
  // byte: the walk by columns comes down to this. That holds in the C
  // locale into a file, and under every set for printable ASCII.
  auto plain = [&](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
      return set == CharacterSet::Bytes && !visibleControls ? c != '\t'
                                                            : Printable(c);
    });
  };
  if (!plain(a) || !plain(b)) {
    return CaretLineByColumns(a, b, set, visibleControls, startColumn);
  }
  size_t common = std::min(a.size(), b.size());
  std::string line(std::max(a.size(), b.size()), '^');
  for (size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) {
      line[i] = ' ';
    }
  }
  return line;
}

std::string CaretLineByColumns(std::string_view a, std::string_view b,
                               CharacterSet set, bool visibleControls,
                               int startColumn) {
  const std::vector<ScreenColumn> columnsA =
      LayOutColumns(a, set, visibleControls, startColumn);
  const std::vector<ScreenColumn> columnsB =
      LayOutColumns(b, set, visibleControls, startColumn);
  const size_t count = std::max(columnsA.size(), columnsB.size());
  std::string line;
  line.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (i >= columnsA.size() || i >= columnsB.size()) {
      line += '^';  // a column only one line reaches
      continue;
    }
    const ScreenColumn& x = columnsA[i];
    const ScreenColumn& y = columnsB[i];
    if (x.tabStart && y.tabStart) {
      // Both tabs start here and so end at the same stop: the caret line's
      // own tab takes it there too.
      line += '\t';
      while (i + 1 < columnsA.size() && columnsA[i + 1].tab &&
             !columnsA[i + 1].tabStart) {
        ++i;
      }
      continue;
    }
    bool same = x.tab || y.tab
                    ? x.tab && y.tab
                    : x.offset == y.offset && a.substr(x.start, x.length) ==
                                                  b.substr(y.start, y.length);
    line += same ? ' ' : '^';
  }
  return line;
}

std::vector<bool> DifferingColumns(std::string_view a, std::string_view b,
                                   CharacterSet set, bool first) {
  const std::string carets = CaretLine(a, b, set, true, 0);
  const std::size_t own = LayOutColumns(first ? a : b, set, true, 0).size();
  std::vector<bool> differs;
  for (char caret : carets) {
    if (caret == '\t') {
      // Both lines hold a tab from here to the next stop: the same.
      std::size_t stop = (differs.size() / kTabWidth + 1) * kTabWidth;
      differs.resize(stop, false);
    } else {
      differs.push_back(caret == '^');
    }
  }
  differs.resize(own, false);
  return differs;
}

}  // namespace duotext
