#include "reports/caret_line.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "differencing/compared_form.h"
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

namespace {

// The compared form of "text" into "*form", and for each of its bytes the
// byte of "text" it came from.
void FormWithOrigins(std::string_view text, std::string* form,
                     std::vector<uint32_t>* origins) {
  if (!MakeComparedForm(text, form, origins)) {
    *form = std::string(text);
  }
}

// The characters of the compared form "form" under "set", in order.
std::vector<std::string_view> FormCharacters(const std::string& form,
                                             CharacterSet set) {
  std::vector<std::string_view> characters;
  std::string_view rest = form;
  while (!rest.empty()) {
    unsigned codePoint = 0;
    std::size_t length = set == CharacterSet::MultiByte
                             ? Utf8SequenceLength(rest, &codePoint)
                             : 1;
    length = std::max<std::size_t>(length, 1);
    characters.push_back(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  return characters;
}

// Whether any byte of "column" is marked; every column of a tab shows
// the one tab.
bool Marked(const ScreenColumn& column, const std::vector<bool>& marks) {
  if (column.tab) {
    return marks[column.start];
  }
  for (std::size_t at = column.start; at < column.start + column.length; ++at) {
    if (marks[at]) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ComparedCaretLine(std::string_view a, std::string_view b,
                              CharacterSet set, bool visibleControls,
                              int startColumn) {
  if (!FormsDiffer()) {
    return CaretLine(a, b, set, visibleControls, startColumn);
  }
  std::string formA;
  std::string formB;
  std::vector<uint32_t> originsA;
  std::vector<uint32_t> originsB;
  FormWithOrigins(a, &formA, &originsA);
  FormWithOrigins(b, &formB, &originsB);
  const std::vector<std::string_view> charsA = FormCharacters(formA, set);
  const std::vector<std::string_view> charsB = FormCharacters(formB, set);
  std::vector<bool> marksA(a.size(), false);
  std::vector<bool> marksB(b.size(), false);
  // Where a character's bytes came from: the first of them tells.
  auto origin = [](const std::string& form, std::string_view c,
                   const std::vector<uint32_t>& origins) {
    return origins[static_cast<std::size_t>(c.data() - form.data())];
  };
  for (std::size_t i = 0; i < std::max(charsA.size(), charsB.size()); ++i) {
    const bool inA = i < charsA.size();
    const bool inB = i < charsB.size();
    if (inA && inB && charsA[i] == charsB[i]) {
      continue;
    }
    if (inA) {
      marksA[origin(formA, charsA[i], originsA)] = true;
    }
    if (inB) {
      marksB[origin(formB, charsB[i], originsB)] = true;
    }
  }
  const std::vector<ScreenColumn> columnsA =
      LayOutColumns(a, set, visibleControls, startColumn);
  const std::vector<ScreenColumn> columnsB =
      LayOutColumns(b, set, visibleControls, startColumn);
  const std::size_t count = std::max(columnsA.size(), columnsB.size());
  std::string line;
  line.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool inA = i < columnsA.size();
    const bool inB = i < columnsB.size();
    if ((inA && Marked(columnsA[i], marksA)) ||
        (inB && Marked(columnsB[i], marksB))) {
      line += '^';
      continue;
    }
    if (inA && inB && columnsA[i].tabStart && columnsB[i].tabStart) {
      line += '\t';
      while (i + 1 < count && i + 1 < columnsA.size() &&
             i + 1 < columnsB.size() && columnsA[i + 1].tab &&
             !columnsA[i + 1].tabStart && columnsB[i + 1].tab &&
             !columnsB[i + 1].tabStart) {
        ++i;
      }
      continue;
    }
    line += ' ';
  }
  return line;
}

ComparedSpan DifferingSpan(std::string_view own, std::string_view partner,
                           CharacterSet set) {
  std::string formOwn;
  std::string formPartner;
  std::vector<uint32_t> origins;
  std::vector<uint32_t> partnerOrigins;
  FormWithOrigins(own, &formOwn, &origins);
  FormWithOrigins(partner, &formPartner, &partnerOrigins);
  const std::vector<std::string_view> a = FormCharacters(formOwn, set);
  const std::vector<std::string_view> b = FormCharacters(formPartner, set);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  ComparedSpan span;
  if (prefix + suffix == 0 || prefix + suffix == a.size()) {
    return span;  // nothing shared to set the rest apart, or nothing apart
  }
  auto originOf = [&](std::string_view c) {
    return origins[static_cast<std::size_t>(c.data() - formOwn.data())];
  };
  span.from = originOf(a[prefix]);
  // Up to the first byte of the shared end's first character.
  span.to = suffix == 0 ? own.size() : originOf(a[a.size() - suffix]);
  if (span.to < span.from) {
    span.to = span.from;
  }
  return span;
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
  const std::string carets = ComparedCaretLine(a, b, set, true, 0);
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
