#include "testing/model.h"

#include <locale.h>
#include <unicode/uchar.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duotext {
namespace {

constexpr int64_t kRecordOverhead = 6;
constexpr size_t kModeWindow = 4096;
constexpr char kCtrlZ = '\x1a';
constexpr int kNone = -1;  // a null link

const char kEol[] = "\n";

// One line of an input as the reader delivers it, before stripping.
struct InputLine {
  std::string text;     // at most "width" characters
  bool isLong;          // "width" characters or more were there
  std::string content;  // all of it, without its line end
  std::string raw;      // all of it with its line end as it stands
};

// The length of the UTF-8 sequence at "pos" of "s" when it is one that
// RFC 3629 allows (by its table of byte ranges), else 0.
size_t Utf8Length(std::string_view s, size_t pos) {
  auto at = [&](size_t i) -> unsigned {
    return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0;
  };
  auto in = [](unsigned byte, unsigned lo, unsigned hi) {
    return byte >= lo && byte <= hi;
  };
  unsigned b0 = at(0);
  if (in(b0, 0xC2, 0xDF)) {
    return in(at(1), 0x80, 0xBF) ? 2 : 0;
  }
  if (in(b0, 0xE0, 0xEF)) {
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b0, 0xF0, 0xF4)) {
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// The characters of "text": a valid UTF-8 sequence or a byte each with
// "utf8", a byte each without.
std::vector<std::string> Characters(std::string_view text, bool utf8) {
  std::vector<std::string> characters;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = utf8 ? Utf8Length(text, pos) : 0;
    if (length == 0) {
      length = 1;
    }
    characters.emplace_back(text.substr(pos, length));
    pos += length;
  }
  return characters;
}

// The text of an input: everything before the Ctrl-Z bytes it ends with.
std::string_view TextOf(std::string_view data) {
  size_t end = data.size();
  while (end > 0 && data[end - 1] == kCtrlZ) {
    end--;
  }
  return data.substr(0, end);
}

bool IsBinary(std::string_view data) {
  return data.substr(0, kModeWindow).find('\0') != std::string_view::npos;
}

// Decides whether the text "data" has LF line ends: an LF that no CR
// stands right before, among its first 4096 bytes, says so. Without any
// CR or LF in those bytes, its first CR or LF decides.
bool HasLfLineEnds(std::string_view data) {
  std::string_view window = data.substr(0, std::min(data.size(), kModeWindow));
  for (size_t i = 0; i < window.size(); i++) {
    if (window[i] == '\n' && (i == 0 || window[i - 1] != '\r')) {
      return true;
    }
  }
  for (size_t i = 0; i < window.size(); i++) {
    if (window[i] == '\r' || window[i] == '\n') {
      return false;  // CR LF or CR ends in the window
    }
  }
  for (size_t i = window.size(); i < data.size(); i++) {
    if (data[i] == '\n') {
      return true;
    }
    if (data[i] == '\r') {
      return false;
    }
  }
  return false;  // one line without an end: either rule reads it alike
}

// Splits the text of "data" into lines. A text with LF line ends
// (HasLfLineEnds, or "lfOnly") ends lines at LF and drops a CR right
// before it; every other text ends lines at CR, swallowing one LF right
// behind it, and at every other LF. Each line keeps its first "width"
// characters (all of them for 0). With "everyByte" the Ctrl-Z bytes at
// the end are text too.
std::vector<InputLine> SplitLines(std::string_view data, int width, bool utf8,
                                  bool lfOnly = false, bool everyByte = false) {
  std::string_view text = everyByte ? data : TextOf(data);
  const size_t end = text.size();
  bool lfMode = lfOnly || HasLfLineEnds(text);

  std::vector<InputLine> lines;
  size_t pos = 0;
  while (pos < end) {
    size_t start = pos;
    std::string content;
    if (lfMode) {
      while (pos < end && text[pos] != '\n') {
        pos++;
      }
      content = std::string(text.substr(start, pos - start));
      if (pos < end) {  // an LF: drop one CR right before it
        if (!content.empty() && content.back() == '\r') {
          content.pop_back();
        }
        pos++;
      }
    } else {
      while (pos < end && text[pos] != '\r' && text[pos] != '\n') {
        pos++;
      }
      content = std::string(text.substr(start, pos - start));
      if (pos < end) {  // the CR and an LF right after it, or a bare LF
        bool cr = text[pos] == '\r';
        pos++;
        if (cr && pos < end && text[pos] == '\n') {
          pos++;
        }
      }
    }
    InputLine line;
    line.content = content;
    line.raw = std::string(text.substr(start, pos - start));
    if (width == 0) {
      line.isLong = false;
      line.text = content;
    } else {
      std::vector<std::string> characters = Characters(content, utf8);
      line.isLong = characters.size() >= static_cast<size_t>(width);
      for (size_t i = 0;
           i < characters.size() && i < static_cast<size_t>(width); i++) {
        line.text += characters[i];
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// How many columns a UTF-8 terminal gives the character "c" (one that
// is no valid sequence: one column).
int ColumnsOf(const std::string& c) {
  if (c.size() == 1) {
    return 1;
  }
  unsigned code = static_cast<unsigned char>(c[0]) & (0xFF >> (c.size() + 1));
  for (size_t i = 1; i < c.size(); i++) {
    code = code << 6 | (static_cast<unsigned char>(c[i]) & 0x3F);
  }
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  locale_t before = uselocale(utf8);
  int width = wcwidth(static_cast<wchar_t>(code));
  uselocale(before);
  return width < 0 ? 1 : width;
}

// One screen column of a listed line.
struct Cell {
  size_t start = 0;       // the first byte of its character
  size_t bytes = 0;       // and how many it takes (0 for a tab's others)
  bool tab = false;       // a blank of a tab
  bool tabStart = false;  // the first of them
  std::string shown;      // else the character shown, marks and all
  int part = 0;           // and which of its columns this is
};

std::vector<Cell> Cells(std::string_view text, bool utf8, int column) {
  std::vector<Cell> cells;
  std::string marks;  // combining marks with no character before them
  bool afterCharacter = false;
  size_t offset = 0;
  for (const std::string& c : Characters(text, utf8)) {
    const size_t at = offset;
    offset += c.size();
    if (c == "\t") {
      int width = 8 - column % 8;
      for (int i = 0; i < width; i++) {
        Cell cell;
        cell.tab = true;
        cell.tabStart = i == 0;
        cell.start = at;
        cell.bytes = i == 0 ? 1 : 0;
        cells.push_back(cell);
      }
      column += width;
      afterCharacter = false;
      continue;
    }
    int width = utf8 ? ColumnsOf(c) : 1;
    if (width == 0) {
      if (afterCharacter) {
        // A mark shows with the character before it, in all its columns.
        for (size_t i = cells.size(); i > 0 && cells[i - 1].part >= 0; i--) {
          cells[i - 1].shown += c;
          cells[i - 1].bytes += c.size();
          if (cells[i - 1].part == 0) {
            break;
          }
        }
      } else {
        marks += c;
      }
      continue;
    }
    for (int i = 0; i < width; i++) {
      Cell cell;
      cell.shown = marks + c;
      cell.part = i;
      cell.start = at - marks.size();
      cell.bytes = marks.size() + c.size();
      cells.push_back(cell);
    }
    marks.clear();
    column += width;
    afterCharacter = true;
  }
  if (!marks.empty()) {
    Cell cell;
    cell.shown = marks;
    cell.start = offset - marks.size();
    cell.bytes = marks.size();
    cells.push_back(cell);
  }
  return cells;
}

// What a side-by-side half writes for a line, piece by piece: the text
// of a piece and the columns it takes. A tab is one piece of a blank for
// each of its columns; a zero-width character belongs with the character
// before it, or with the piece after it where none stands before it (at
// the start, after a tab), and at the end with nothing it takes none.
struct Glyph {
  std::string lead;  // zero-width characters before it
  std::string body;  // the character, a control character's visible form
  std::string tail;  // zero-width characters after it
  size_t width = 1;
  bool control = false;
  std::string Shown() const { return lead + body + tail; }
};

// The code point of the valid UTF-8 sequence "c".
unsigned CodePoint(const std::string& c) {
  unsigned code = static_cast<unsigned char>(c[0]) & (0xFF >> (c.size() + 1));
  for (size_t i = 1; i < c.size(); i++) {
    code = code << 6 | (static_cast<unsigned char>(c[i]) & 0x3F);
  }
  return code;
}

// The visible form of the control character with code "code".
std::string VisibleForm(unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  if (code < 0x80) {
    return std::string{'^', static_cast<char>(code ^ 0x40)};
  }
  return std::string("\\x") + kHex[code >> 4] + kHex[code & 0xF];
}

// The characters of "text" as a terminal takes them, each with its code
// when it is a control character (C0 but tab, DEL, C1) and -1 otherwise.
// With "utf8" a valid sequence is one character; without, a byte is, but
// a sequence that is a C1 control stays one.
std::vector<std::pair<std::string, int>> ScreenCharacters(std::string_view text,
                                                          bool utf8) {
  std::vector<std::pair<std::string, int>> characters;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = Utf8Length(text, pos);
    unsigned lead = static_cast<unsigned char>(text[pos]);
    if (length > 0) {
      std::string sequence(text.substr(pos, length));
      unsigned code = CodePoint(sequence);
      bool c1 = code >= 0x80 && code <= 0x9F;
      if (utf8 || c1) {
        characters.emplace_back(sequence, c1 ? static_cast<int>(code) : -1);
      } else {
        for (char byte : sequence) {
          characters.emplace_back(std::string(1, byte), -1);
        }
      }
      pos += length;
      continue;
    }
    bool control =
        lead < 0x20 || lead == 0x7F || (lead >= 0x80 && lead <= 0x9F);
    characters.emplace_back(
        std::string(1, text[pos]),
        control && lead != '\t' ? static_cast<int>(lead) : -1);
    pos++;
  }
  return characters;
}

std::vector<Glyph> Glyphs(std::string_view text, bool utf8) {
  std::vector<Glyph> glyphs;
  std::string marks;  // zero-width characters waiting for a piece
  bool afterCharacter = false;
  size_t column = 0;
  for (const auto& [c, control] : ScreenCharacters(text, utf8)) {
    if (c == "\t") {
      size_t width = 8 - column % 8;
      for (size_t i = 0; i < width; i++) {
        glyphs.push_back(Glyph{marks, " ", "", 1, false});
        marks.clear();
      }
      column += width;
      afterCharacter = false;
      continue;
    }
    Glyph g;
    g.body = c;
    if (control >= 0) {
      g.body = VisibleForm(static_cast<unsigned>(control));
      g.width = g.body.size();
      g.control = true;
    } else {
      g.width = utf8 && c.size() > 1 ? static_cast<size_t>(ColumnsOf(c)) : 1;
    }
    if (g.width == 0) {
      if (afterCharacter) {
        glyphs.back().tail += c;
      } else {
        marks += c;
      }
      continue;
    }
    g.lead = marks;
    marks.clear();
    glyphs.push_back(g);
    column += g.width;
    afterCharacter = true;
  }
  if (!marks.empty()) {
    glyphs.push_back(Glyph{marks, "", "", 0, false});
  }
  return glyphs;
}

// The rows of "room" columns that show all of "glyphs": each as many whole
// glyphs as fit, blanks after them. A glyph wider than a row: a control
// character's visible form goes on in the next rows, another shows as "~".
std::vector<std::string> Wrap(const std::vector<Glyph>& glyphs, size_t room) {
  std::vector<std::string> rows;
  std::string row;
  size_t used = 0;
  auto next = [&]() {
    rows.push_back(row + std::string(room - used, ' '));
    row.clear();
    used = 0;
  };
  for (const Glyph& g : glyphs) {
    if (g.width == 0) {
      row += g.Shown();
      continue;
    }
    if (used + g.width > room && used > 0) {
      next();
    }
    if (g.width <= room) {
      row += g.Shown();
      used += g.width;
    } else if (g.control) {
      row += g.lead;
      for (size_t at = 0; at < g.body.size();) {
        if (used == room) {
          next();
        }
        size_t part = std::min(room - used, g.body.size() - at);
        row += g.body.substr(at, part);
        at += part;
        used += part;
      }
      row += g.tail;
    } else {
      row += "~";
      used += 1;
    }
  }
  next();
  return rows;
}

// The lines of a block that stand side by side: every line of the shorter
// side beside one of the longer, in order, so that the pairs share the
// most first and last bytes; each line the earliest partner that keeps
// the most. Sides of as many lines, and blocks past the alignment's
// bound, pair by position.
std::vector<std::pair<int64_t, int64_t>> ModelPairs(
    const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const bool aShorter = a.size() <= b.size();
  const std::vector<std::string>& s = aShorter ? a : b;
  const std::vector<std::string>& l = aShorter ? b : a;
  const int64_t S = static_cast<int64_t>(s.size());
  const int64_t L = static_cast<int64_t>(l.size());
  std::vector<std::pair<int64_t, int64_t>> pairs;
  auto add = [&](int64_t i, int64_t j) {
    pairs.push_back(aShorter ? std::pair{i, j} : std::pair{j, i});
  };
  const int64_t cells = S * (L - S + 1);
  const bool aligned =
      S > 0 && S < L && cells <= 64 * (S + L) && cells <= (int64_t{1} << 22);
  if (!aligned) {
    for (int64_t i = 0; i < S; i++) {
      add(i, i);
    }
    return pairs;
  }
  auto shared = [&](int64_t i, int64_t j) {
    const std::string& x = s[i];
    const std::string& y = l[j];
    size_t front = 0;
    while (front < x.size() && front < y.size() && x[front] == y[front]) {
      front++;
    }
    size_t back = 0;
    while (front + back < x.size() && front + back < y.size() &&
           x[x.size() - 1 - back] == y[y.size() - 1 - back]) {
      back++;
    }
    return static_cast<int64_t>(front + back);
  };
  // most[i][j - i]: the most the lines i.. of s share, paired among l's
  // j.. (only j - i up to L - S can leave l lines enough).
  std::vector<std::vector<int64_t>> most(
      S + 2, std::vector<int64_t>(static_cast<size_t>(L - S + 1), 0));
  auto best = [&](int64_t i, int64_t j) { return most[i][j - i]; };
  for (int64_t i = S - 1; i >= 0; i--) {
    for (int64_t j = L - (S - i); j >= i; j--) {
      int64_t take = shared(i, j) + (i + 1 < S ? best(i + 1, j + 1) : 0);
      int64_t skip = L - j > S - i ? best(i, j + 1) : -1;
      most[i][j - i] = std::max(take, skip);
    }
  }
  int64_t j = 0;
  for (int64_t i = 0; i < S; i++) {
    while (shared(i, j) + (i + 1 < S ? best(i + 1, j + 1) : 0) != best(i, j)) {
      j++;
    }
    add(i, j);
    j++;
  }
  return pairs;
}

// ---- Compared forms ----

bool RulesChangeForms(const ModelOptions& o) {
  return o.ignoreCase || o.ignoreSpace || o.ignoreAllSpace ||
         !o.patterns.empty();
}

// A byte of a compared form and the byte of its line it came from.
struct FormByte {
  char byte;
  size_t origin;
};

// "c" without case: a valid UTF-8 character (or ASCII) by ICU's simple
// case folding with "utf8"; otherwise the byte's capital, by the Unicode
// capital of its Latin-1 code point where that is itself in Latin-1.
std::string Caseless(const std::string& c, const ModelOptions& o) {
  if (o.utf8) {
    if (c.size() == 1 && static_cast<unsigned char>(c[0]) >= 0x80) {
      return c;  // no valid UTF-8
    }
    UChar32 code = static_cast<unsigned char>(c[0]);
    if (c.size() > 1) {
      code &= 0xFF >> (c.size() + 1);
      for (size_t i = 1; i < c.size(); i++) {
        code = code << 6 | (static_cast<unsigned char>(c[i]) & 0x3F);
      }
    }
    UChar32 folded = u_foldCase(code, U_FOLD_CASE_DEFAULT);
    std::string out;
    auto add = [&out](unsigned v) { out += static_cast<char>(v); };
    unsigned f = static_cast<unsigned>(folded);
    if (f < 0x80) {
      add(f);
    } else if (f < 0x800) {
      add(0xC0 | f >> 6), add(0x80 | (f & 0x3F));
    } else if (f < 0x10000) {
      add(0xE0 | f >> 12), add(0x80 | (f >> 6 & 0x3F)), add(0x80 | (f & 0x3F));
    } else {
      add(0xF0 | f >> 18), add(0x80 | (f >> 12 & 0x3F));
      add(0x80 | (f >> 6 & 0x3F)), add(0x80 | (f & 0x3F));
    }
    return out;
  }
  unsigned byte = static_cast<unsigned char>(c[0]);
  if (byte >= 'a' && byte <= 'z') {
    return std::string(1, static_cast<char>(byte - 32));
  }
  if (o.latin1 && byte >= 0x80) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    wint_t upper = towupper_l(static_cast<wint_t>(byte), utf8);
    if (upper < 0x100) {
      return std::string(1, static_cast<char>(upper));
    }
  }
  return c;
}

// The compared form of the compared text "text" under the rules of "o".
std::vector<FormByte> FormBytes(std::string_view text, const ModelOptions& o) {
  std::vector<bool> removed(text.size(), false);
  for (const std::string& pattern : o.patterns) {
    const std::regex re(pattern);
    size_t pos = 0;
    while (pos <= text.size()) {
      std::cmatch m;
      auto flags = pos > 0 ? std::regex_constants::match_prev_avail
                           : std::regex_constants::match_default;
      if (!std::regex_search(text.data() + pos, text.data() + text.size(), m,
                             re, flags)) {
        break;
      }
      size_t begin = pos + static_cast<size_t>(m.position(0));
      size_t end = begin + static_cast<size_t>(m.length(0));
      for (size_t i = begin; i < end; i++) {
        removed[i] = true;
      }
      pos = end > begin ? end : begin + 1;
    }
  }
  std::string kept;
  std::vector<size_t> from;
  for (size_t i = 0; i < text.size(); i++) {
    if (!removed[i]) {
      kept += text[i];
      from.push_back(i);
    }
  }
  std::vector<FormByte> form;
  bool pending = false;
  size_t pendingFrom = 0;
  size_t at = 0;
  for (const std::string& c : Characters(kept, o.utf8)) {
    const size_t origin = from[at];
    at += c.size();
    bool blank = c == " " || c == "\t";
    if (blank && o.ignoreAllSpace) {
      continue;
    }
    if (blank && o.ignoreSpace) {
      if (!pending) {
        pending = true;
        pendingFrom = origin;
      }
      continue;
    }
    if (pending) {
      form.push_back(FormByte{' ', pendingFrom});
      pending = false;
    }
    for (char byte : o.ignoreCase ? Caseless(c, o) : c) {
      form.push_back(FormByte{byte, origin});
    }
  }
  return form;
}

// The compared form of a record's text: with "lineEnd" (lines compared
// with their line ends) the LF at its end stays out of the rules.
std::string FormOfText(const std::string& text, const ModelOptions& o,
                       bool lineEnd) {
  if (!RulesChangeForms(o)) {
    return text;
  }
  std::string_view body = text;
  bool lf = lineEnd && !body.empty() && body.back() == '\n';
  if (lf) {
    body.remove_suffix(1);
  }
  std::string form;
  for (const FormByte& b : FormBytes(body, o)) {
    form += b.byte;
  }
  return lf ? form + "\n" : form;
}

struct HeapExhausted {};

struct Node {
  int next = kNone;
  std::string text;
  std::string form;      // what is compared of it
  bool ignored = false;  // no line of the comparison (BLANKLINES, patterns)
  int64_t room = 0;      // the bytes its text counts against the heap
};

struct File {
  char letter = 'a';
  std::vector<InputLine> input;
  size_t nextInput = 0;  // index of the next line to read
  int cursor = kNone;
  int head = kNone;
  int tail = kNone;
  int64_t cursorLine = 0;
  int64_t headLine = 0;
  int64_t tailLine = 0;
  bool endOfInput = false;
};

// The whole state of one comparison: both files, the record pool, the
// flags and the report written so far.
class Run {
 public:
  Run(std::string_view a, std::string_view b, const ModelOptions& o)
      : options_(o) {
    unified_ = o.unified >= 0;
    beside_ = !unified_ && o.beside > 0;
    exact_ = unified_ && o.trailing && o.width == 0;
    files_[0].letter = 'a';
    files_[1].letter = 'b';
    binary_ = !o.allText && (IsBinary(a) || IsBinary(b));
    if (binary_) {
      bytes_[0] = std::string(a);
      bytes_[1] = std::string(b);
      files_[0].endOfInput = a.empty();
      files_[1].endOfInput = b.empty();
      return;
    }
    files_[0].input = SplitLines(a, o.width, o.utf8, unified_, exact_);
    files_[1].input = SplitLines(b, o.width, o.utf8, unified_, exact_);
    for (File& f : files_) {
      f.endOfInput = f.input.empty();
    }
  }

  ModelResult Execute() {
    if (unified_ || beside_) {
      return ExecuteOtherForm();
    }
    ModelResult result;
    File& a = files_[0];
    File& b = files_[1];
    if (a.endOfInput) {
      Line(" Filea is Empty");
    }
    if (b.endOfInput) {
      Line(" Fileb is Empty");
    }
    endReached_ = a.endOfInput || b.endOfInput;
    if (endReached_) {
      result.report = report_;
      result.differ = a.endOfInput != b.endOfInput;
      if (!binary_ && IgnoresLines() && result.differ) {
        // Against an empty file, a text of ignored lines alone is equal:
        // its lines are read, one record at a time, while they are.
        File& full = a.endOfInput ? b : a;
        try {
          do {
            AdvanceCursor(full);
            ReleaseLines(full);
          } while (OnIgnored(full));
        } catch (const HeapExhausted&) {
          Line(" Run out of Heap storage. DUOTEXT aborted. ");
          result.report = report_;
          result.exitStatus = 2;
          return result;
        }
        result.differ = full.cursor != kNone;
      }
      return result;
    }
    try {
      if (binary_) {
        CompareBytes();
      } else {
        DiffFiles();
      }
    } catch (const HeapExhausted&) {
      Line(" Run out of Heap storage. DUOTEXT aborted. ");
      result.report = report_;
      result.exitStatus = 2;
      return result;
    }
    if (noDifferences_) {
      Line(" No Differences.");
    }
    if (longLineSeen_) {
      Line("");
      Line(" WARNING:  Some lines were longer than " +
           std::to_string(options_.width) + " characters.");
      Line("           They were not compared past that point.");
    }
    if (options_.xray) {
      int64_t remaining = LargestFreeBlock();
      int64_t used = options_.heapCapacity - remaining;
      Line(" Heap storage used: " + std::to_string(used) + " bytes.   " +
           std::to_string(remaining) + " bytes remaining. ");
    }
    result.report = report_;
    result.differ = !noDifferences_;
    result.longLineSeen = longLineSeen_;
    if (!binary_ && noDifferences_) {
      // Equal files: each pair of lines was held equal, some perhaps only
      // without their trailing blanks (what lies past the width aside, and
      // what the user's /IGNORE and /PATTERN held equal).
      // The pairs are those of the stretches between the runs of lines
      // that are no lines of the comparison.
      int64_t nextA = 1;
      int64_t nextB = 1;
      for (size_t i = 0; i <= blocks_.size(); i++) {
        for (int64_t j = 0; j < GapBefore(i); j++) {
          const InputLine& x = files_[0].input[nextA + j - 1];
          const InputLine& y = files_[1].input[nextB + j - 1];
          if (x.text != y.text && ComparedText(x) == ComparedText(y)) {
            result.hiddenByBlanks = true;
          }
        }
        if (i < blocks_.size()) {
          nextA = blocks_[i].firstA + blocks_[i].countA;
          nextB = blocks_[i].firstB + blocks_[i].countB;
        }
      }
    }
    return result;
  }

 private:
  // The inputs as they stand, compared byte for byte: the first byte that
  // differs, or the byte after the shorter one's end.
  void CompareBytes() {
    const std::string& a = bytes_[0];
    const std::string& b = bytes_[1];
    if (a == b) {
      return;
    }
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
      i++;
    }
    noDifferences_ = false;
    Line(" Binary files differ at byte " + std::to_string(i + 1) + ".");
  }

  void Line(const std::string& text) {
    report_ += text;
    report_ += kEol;
  }

  int64_t LargestFreeBlock() const {
    return options_.heapCapacity - bytesCounted_;
  }

  // A record for a text of "room" bytes: the last one released, its room
  // grown where the text needs more, or a new one.
  int TakeNode(int64_t room) {
    if (freeNodes_ != kNone) {
      int node = freeNodes_;
      int64_t more = room - nodes_[node].room;
      if (more > 0) {
        if (LargestFreeBlock() <= more) {
          throw HeapExhausted();
        }
        bytesCounted_ += more;
        nodes_[node].room = room;
      }
      freeNodes_ = nodes_[node].next;
      return node;
    }
    if (LargestFreeBlock() <= kRecordOverhead + room) {
      throw HeapExhausted();
    }
    nodes_.push_back(Node());
    nodes_.back().room = room;
    bytesCounted_ += kRecordOverhead + room;
    return static_cast<int>(nodes_.size()) - 1;
  }

  // ---- Line buffers ----

  void ReadLine(File& f) {
    if (f.endOfInput) {
      return;
    }
    const InputLine& in = f.input[f.nextInput];
    f.nextInput++;
    std::string text = in.text;
    if (in.isLong) {
      longLineSeen_ = true;
    }
    if (!options_.trailing) {
      while (!text.empty() && text.back() == ' ') {
        text.pop_back();
      }
    }
    if (exact_) {
      text = in.raw;
    }
    // A record counts what it keeps: the width, or the line whole.
    int64_t room =
        options_.width > 0 ? options_.width : static_cast<int64_t>(text.size());
    if (unified_) {
      room = static_cast<int64_t>(in.raw.size());
    } else if (beside_) {
      room = static_cast<int64_t>(in.content.size());
    }
    // With rules that change forms, as much again for the form.
    if (RulesChangeForms(options_)) {
      room *= 2;
    }
    int node = TakeNode(room);
    nodes_[node].text = text;
    nodes_[node].form = FormOfText(text, options_, exact_);
    nodes_[node].ignored = IgnoredText(text);
    nodes_[node].next = kNone;
    if (f.tail == kNone) {
      f.head = node;
      f.headLine = 1;
      f.tailLine = 1;
    } else {
      nodes_[f.tail].next = node;
      f.tailLine++;
    }
    f.tail = node;
    f.endOfInput = f.nextInput == f.input.size();
  }

  void AdvanceCursor(File& f) {
    if (f.cursor != kNone) {
      if (f.cursor == f.tail) {
        ReadLine(f);
      }
      f.cursor = nodes_[f.cursor].next;
      if (f.cursor == kNone) {
        endReached_ = true;
      }
      f.cursorLine++;
    } else if (!f.endOfInput) {
      ReadLine(f);
      f.cursor = f.head;
      f.cursorLine = f.headLine;
    } else {
      endReached_ = true;
    }
  }

  static bool AtEnd(const File& f) { return f.cursor == kNone && f.endOfInput; }

  void ReleaseLines(File& f) {
    if (f.head == kNone) {
      return;
    }
    while (f.head != f.cursor) {
      int node = f.head;
      f.head = nodes_[node].next;
      nodes_[node].next = freeNodes_;
      freeNodes_ = node;
    }
    f.headLine = f.cursorLine;
    if (f.cursor == kNone) {
      f.tail = kNone;
      f.tailLine = f.cursorLine;
    }
  }

  int64_t RewindCursor(File& f) {
    int64_t count = f.cursorLine + 1 - f.headLine;
    f.cursor = f.head;
    f.cursorLine = f.headLine;
    endReached_ = AtEnd(files_[0]) || AtEnd(files_[1]);
    return count;
  }

  // ---- Match search ----

  void TestCursorLines() {
    const File& a = files_[0];
    const File& b = files_[1];
    if (a.cursor == kNone || b.cursor == kNone) {
      linesEqual_ = AtEnd(a) && AtEnd(b);
    } else {
      linesEqual_ = nodes_[a.cursor].form == nodes_[b.cursor].form;
    }
  }

  void AdvanceInStep() {
    do {
      AdvanceCursor(files_[0]);
      AdvanceCursor(files_[1]);
      ReleaseLines(files_[0]);
      ReleaseLines(files_[1]);
      TestCursorLines();
      PassIgnoredLines();
    } while (!endReached_ && linesEqual_);
  }

  // ---- Lines that are no lines of the comparison ----

  bool IgnoresLines() const {
    return options_.ignoreBlankLines || !options_.patterns.empty();
  }

  // A record's text (with its LF when lines end it) is no line of the
  // comparison: its form is empty, and BLANKLINES is on or the patterns
  // emptied it.
  bool IgnoredText(const std::string& text) const {
    std::string body = text;
    if (exact_ && !body.empty() && body.back() == '\n') {
      body.pop_back();
    }
    if (!FormOfText(body, options_, false).empty()) {
      return false;
    }
    if (options_.ignoreBlankLines) {
      return true;
    }
    ModelOptions before = options_;
    before.patterns.clear();
    return !options_.patterns.empty() &&
           !FormOfText(body, before, false).empty();
  }

  bool OnIgnored(const File& f) const {
    return f.cursor != kNone && nodes_[f.cursor].ignored;
  }

  // The next line of "f" that is one of the comparison, or its end (its
  // next line while a search has not yet met a line that is none).
  void AdvancePosition(File& f) {
    do {
      AdvanceCursor(f);
    } while (skipping_ && OnIgnored(f));
  }

  // Some line the files hold from their heads on is no line of the
  // comparison.
  bool HoldsIgnored() const {
    for (const File& f : files_) {
      for (int node = f.head; node != kNone; node = nodes_[node].next) {
        if (nodes_[node].ignored) {
          return true;
        }
      }
    }
    return false;
  }

  // Where the walk stops on two lines that differ, the lines that are no
  // lines of the comparison are passed, on whichever side they stand: each
  // run of them is a block that is no difference.
  void PassIgnoredLines() {
    while (!linesEqual_ && (OnIgnored(files_[0]) || OnIgnored(files_[1]))) {
      for (File& f : files_) {
        while (OnIgnored(f)) {
          AdvanceCursor(f);
        }
      }
      blocks_.push_back(BlockAt(files_[0], files_[1]));
      blocks_.back().ignored = true;
      ReleaseLines(files_[0]);
      ReleaseLines(files_[1]);
      TestCursorLines();
    }
  }

  // The positions of "f" from its head up to its cursor, both included:
  // its lines of the comparison, and its end.
  int64_t Positions(const File& f) const {
    int64_t count = 1;
    for (int node = f.head; node != f.cursor; node = nodes_[node].next) {
      count += skipping_ && nodes_[node].ignored ? 0 : 1;
    }
    return count;
  }

  // A block ends with its last line of the comparison: the cursor of "f"
  // goes back to the line after it.
  void EndBlockAtLastLine(File& f) {
    int end = f.head;
    int64_t endLine = f.headLine;
    int64_t line = f.headLine;
    for (int node = f.head; node != f.cursor; node = nodes_[node].next) {
      ++line;
      if (!nodes_[node].ignored) {
        end = nodes_[node].next;
        endLine = line;
      }
    }
    if (endLine != f.cursorLine) {
      f.cursor = end;
      f.cursorLine = endLine;
    }
  }

  void CheckMatch(File& x, File& y) {
    int xCursor = x.cursor;
    int64_t xLine = x.cursorLine;
    int yCursor = y.cursor;
    int64_t yLine = y.cursorLine;
    TestCursorLines();
    // The pair counter is 16 bits wide: a criterion of 0 or less wraps.
    uint16_t n = static_cast<uint16_t>(options_.criterion - 1);
    while (linesEqual_ && n != 0) {
      AdvancePosition(x);
      AdvancePosition(y);
      TestCursorLines();
      n--;
    }
    x.cursor = xCursor;
    x.cursorLine = xLine;
    y.cursor = yCursor;
    y.cursorLine = yLine;
  }

  void ExtendAndScan(File& x, File& y) {
    AdvancePosition(y);
    int64_t count = Positions(x);
    RewindCursor(x);
    CheckMatch(x, y);
    count--;
    while (count != 0 && !linesEqual_) {
      AdvancePosition(x);
      count--;
      CheckMatch(x, y);
    }
  }

  void SearchMatch() {
    // A search runs over every line until it holds one that is no line of
    // the comparison; then it starts again from the heads, over the lines
    // that are, with the lines it read kept.
    skipping_ = HoldsIgnored();
    const bool endAtStart = endReached_;
    bool extendB = true;
    do {
      if (!endReached_) {
        extendB = !extendB;
      } else {
        extendB = AtEnd(files_[0]);
      }
      if (extendB) {
        ExtendAndScan(files_[0], files_[1]);
      } else {
        ExtendAndScan(files_[1], files_[0]);
      }
      if (!skipping_ && HoldsIgnored()) {
        skipping_ = true;
        for (File& f : files_) {
          f.cursor = f.head;
          f.cursorLine = f.headLine;
        }
        endReached_ = endAtStart;
        extendB = true;
        linesEqual_ = false;
      }
    } while (!linesEqual_);
    if (!skipping_) {
      ReportDifference();
      return;
    }
    EndBlockAtLastLine(files_[0]);
    EndBlockAtLastLine(files_[1]);
    ReportDifference();
    // The walk takes up the lines after the blocks, up to the first pair
    // of the agreement.
    ReleaseLines(files_[0]);
    ReleaseLines(files_[1]);
    TestCursorLines();
    PassIgnoredLines();
    endReached_ = AtEnd(files_[0]) && AtEnd(files_[1]);
  }

  void DiffFiles() {
    linesEqual_ = true;
    do {
      if (linesEqual_) {
        AdvanceInStep();
      } else {
        noDifferences_ = false;
        SearchMatch();
      }
    } while (!(endReached_ && linesEqual_));
  }

  // ---- Difference report ----

  static std::string Number(int64_t n) { return std::to_string(n); }

  void WriteListedLine(char letter, int64_t number, int node,
                       size_t numberWidth = 5) {
    std::string digits = Number(number);
    std::string field =
        digits.size() < numberWidth
            ? std::string(numberWidth - digits.size(), ' ') + digits
            : digits;
    Line(std::string("   ") + letter + field + "  " + nodes_[node].text);
  }

  void ListBlock(const File& f) {
    int node = f.head;
    int64_t number = f.headLine;
    while (node != kNone && node != f.cursor) {
      WriteListedLine(f.letter, number, node);
      node = nodes_[node].next;
      number++;
    }
    if (node == kNone) {
      Line(" *** eof ***");
    }
    Line("");
  }

  void ListMarkedPairs(int nodeA, int nodeB, int64_t lineA, int64_t lineB) {
    const File& a = files_[0];
    do {
      // Both numbers as wide as the wider, so both texts start in one
      // column, and the carets under them.
      size_t width =
          std::max({size_t{5}, Number(lineA).size(), Number(lineB).size()});
      WriteListedLine('a', lineA, nodeA, width);
      WriteListedLine('b', lineB, nodeB, width);
      const std::string& ta = nodes_[nodeA].text;
      const std::string& tb = nodes_[nodeB].text;
      Line(std::string(6 + width, ' ') +
           ModelComparedCarets(ta, tb, options_, static_cast<int>(6 + width)));
      Line("");
      nodeA = nodes_[nodeA].next;
      nodeB = nodes_[nodeB].next;
      lineA++;
      lineB++;
    } while (nodeA != a.cursor && nodeA != kNone);
  }

  static std::string BlockRange(const File& f) {
    int64_t first = f.headLine;
    int64_t last = f.cursorLine - 1;
    std::string text = "Line";
    if (first == last) {
      text += " " + Number(first);
    } else {
      text += "s " + Number(first) + " thru " + Number(last);
    }
    if (f.cursor == kNone) {
      text += " (before eof)";
    }
    return text;
  }

  void ReportExtraText(const File& x, const File& y) {
    std::string heading =
        std::string(" extra text:  on file") + x.letter + ", ";
    if (y.head == kNone) {
      heading += std::string(" Before eof on file") + y.letter;
    } else {
      heading += " between lines " + Number(y.headLine - 1) + " and " +
                 Number(y.headLine) + " of file" + y.letter;
    }
    Line(heading);
    Line("");
    ListBlock(x);
  }

  void ReportDifference() {
    const File& a = files_[0];
    const File& b = files_[1];
    blocks_.push_back(BlockAt(a, b));
    if (unified_ || beside_) {
      return;
    }
    Line(std::string(11, ' ') + std::string(44, '*'));
    if (a.head == a.cursor) {
      ReportExtraText(b, a);
      return;
    }
    if (b.head == b.cursor) {
      ReportExtraText(a, b);
      return;
    }
    Line(" mismatch:   " + std::string(" filea, ") + BlockRange(a) +
         "   not equal to   ");
    Line(" fileb, " + BlockRange(b) + ":");
    Line("");
    if (options_.mark &&
        a.cursorLine - a.headLine == b.cursorLine - b.headLine) {
      ListMarkedPairs(a.head, b.head, a.headLine, b.headLine);
    } else {
      ListBlock(a);
      ListBlock(b);
    }
  }

  // ---- The other forms: a unified diff, the files side by side ----

  // A block by its line numbers: the first line of each side (where an
  // empty side's lines would go) and how many it has.
  struct ModelBlock {
    int64_t firstA, countA, firstB, countB;
    bool ignored = false;  // lines that are no lines of the comparison only
  };

  static ModelBlock BlockAt(const File& a, const File& b) {
    return ModelBlock{a.headLine, a.cursorLine - a.headLine, b.headLine,
                      b.cursorLine - b.headLine, false};
  }

  ModelResult ExecuteOtherForm() {
    ModelResult result;
    File& a = files_[0];
    File& b = files_[1];
    std::string out;
    if (beside_) {
      out += Fit(options_.nameA, Left()) + "   " +
             Fit(options_.nameB, Right()) + kEol;
    }
    if (a.endOfInput && b.endOfInput) {
      result.report = out;
      return result;
    }
    try {
      if (binary_) {
        if (bytes_[0] != bytes_[1]) {
          noDifferences_ = false;
          std::string line = "Binary files " + options_.nameA + " and " +
                             options_.nameB + " differ";
          out += (beside_ ? Fit(line, options_.beside) : line) + kEol;
        }
        result.report = out;
        result.differ = !noDifferences_;
        return result;
      }
      if (a.endOfInput || b.endOfInput) {
        // All lines of the other file are one block, but for the lines
        // that are no lines of the comparison before the first that is
        // (all of them, when none is) and after the last.
        File& full = a.endOfInput ? b : a;
        File& empty = a.endOfInput ? a : b;
        empty.headLine = empty.cursorLine = 1;
        const int64_t lines = static_cast<int64_t>(full.input.size());
        const int64_t first = FirstLineOfComparison(full);
        do {
          AdvanceCursor(full);
        } while (full.cursor != kNone);
        if (first != 1) {
          blocks_.push_back(ModelBlock{1, 0, 1, 0, true});
          (full.letter == 'a' ? blocks_.back().countA : blocks_.back().countB) =
              first == 0 ? lines : first - 1;
        }
        if (first != 0) {
          int64_t last = first;
          for (int64_t i = first; i <= lines; ++i) {
            if (!IgnoredText(RecordText(full.input[i - 1]))) {
              last = i;
            }
          }
          noDifferences_ = false;
          const int64_t count = last - first + 1;
          blocks_.push_back(full.letter == 'a'
                                ? ModelBlock{first, count, 1, 0, false}
                                : ModelBlock{1, 0, first, count, false});
          if (last < lines) {
            blocks_.push_back(
                full.letter == 'a'
                    ? ModelBlock{last + 1, lines - last, 1, 0, true}
                    : ModelBlock{1, 0, last + 1, lines - last, true});
          }
        }
      } else {
        DiffFiles();
      }
    } catch (const HeapExhausted&) {
      // The run stops where the blocks found so far have been written,
      // and says why on standard error; only the side-by-side form is
      // asked of here.
      endStopped_ = true;
      result.report = out + (beside_ ? SideBySide() : std::string());
      result.exitStatus = 2;
      return result;
    }
    out += unified_ ? UnifiedHunks() : SideBySide();
    result.report = out;
    result.differ = !noDifferences_;
    result.longLineSeen = longLineSeen_;
    if (!exact_) {
      FindHiddenChanges(&result);
    }
    return result;
  }

  // The bytes of "line" a form keeps: with its line end in a patch.
  const std::string& Kept(const InputLine& line) const {
    return unified_ ? line.raw : line.content;
  }

  // The kept bytes of "line" go on past its compared text other than by
  // blanks, CR and LF.
  bool Cut(const InputLine& line) const {
    std::string kept = Kept(line);
    while (!kept.empty() &&
           (kept.back() == ' ' || kept.back() == '\r' || kept.back() == '\n')) {
      kept.pop_back();
    }
    return kept.size() > ComparedText(line).size();
  }

  // The text a record of "line" holds.
  std::string RecordText(const InputLine& line) const {
    return exact_ ? line.raw : ComparedText(line);
  }

  // The number of the first line of "f" that is a line of the comparison,
  // 0 for none.
  int64_t FirstLineOfComparison(const File& f) const {
    for (size_t i = 0; i < f.input.size(); ++i) {
      if (!IgnoredText(RecordText(f.input[i]))) {
        return static_cast<int64_t>(i) + 1;
      }
    }
    return 0;
  }

  // The text of "line" the comparison looks at before /IGNORE and /PATTERN
  // make their forms: cut at the width, without trailing blanks unless they
  // count.
  std::string ComparedText(const InputLine& line) const {
    std::string compared = line.text;
    if (!options_.trailing) {
      while (!compared.empty() && compared.back() == ' ') {
        compared.pop_back();
      }
    }
    return compared;
  }

  // Every pair of the equal stretches between the blocks, held equal, whose
  // kept bytes differ.
  void FindHiddenChanges(ModelResult* result) const {
    const std::vector<InputLine>& la = files_[0].input;
    const std::vector<InputLine>& lb = files_[1].input;
    int64_t nextA = 1;
    int64_t nextB = 1;
    for (size_t i = 0; i <= blocks_.size(); i++) {
      int64_t count = GapBefore(i);
      for (int64_t j = 0; j < count; j++) {
        const InputLine& x = la[static_cast<size_t>(nextA + j - 1)];
        const InputLine& y = lb[static_cast<size_t>(nextB + j - 1)];
        // Lines whose compared texts differ were held equal by the rules
        // the user gave for that (case, white space, patterns): no change
        // of theirs is hidden against the user's wish.
        if (Kept(x) == Kept(y) || ComparedText(x) != ComparedText(y)) {
          continue;
        }
        if (Cut(x) || Cut(y)) {
          result->hiddenByCut = true;
        } else {
          result->hiddenByBlanks = true;
        }
      }
      if (i < blocks_.size()) {
        nextA = blocks_[i].firstA + blocks_[i].countA;
        nextB = blocks_[i].firstB + blocks_[i].countB;
      }
    }
  }

  // The equal lines before block "i" (after the last for i = the count).
  int64_t GapBefore(size_t i) const {
    int64_t from = i == 0 ? 1 : blocks_[i - 1].firstA + blocks_[i - 1].countA;
    int64_t to = i == blocks_.size()
                     ? static_cast<int64_t>(files_[0].input.size()) + 1
                     : blocks_[i].firstA;
    return to - from;
  }

  static std::string Range(int64_t start, int64_t count) {
    if (count == 1) {
      return Number(start);
    }
    return Number(count == 0 ? start - 1 : start) + "," + Number(count);
  }

  // One line of a hunk: the mark and the line's bytes with its line end,
  // and patch's note when it has none.
  static std::string HunkLine(char mark, const std::string& raw) {
    if (!raw.empty() && raw.back() == '\n') {
      return mark + raw;
    }
    return mark + raw + "\n\\ No newline at end of file\n";
  }

  std::string UnifiedHunks() const {
    const int64_t n = options_.unified;
    const std::vector<InputLine>& la = files_[0].input;
    const std::vector<InputLine>& lb = files_[1].input;
    std::string out;
    size_t i = 0;
    while (i < blocks_.size()) {
      // The blocks of one hunk: while the next lies at most 2n lines on.
      size_t last = i;
      while (last + 1 < blocks_.size() && GapBefore(last + 1) <= 2 * n) {
        ++last;
      }
      // A hunk of lines that are no lines of the comparison alone is none.
      bool differs = false;
      for (size_t k = i; k <= last; ++k) {
        differs = differs || !blocks_[k].ignored;
      }
      if (!differs) {
        i = last + 1;
        continue;
      }
      int64_t lead = std::min(n, GapBefore(i));
      int64_t trail = std::min(n, GapBefore(last + 1));
      int64_t startA = blocks_[i].firstA - lead;
      int64_t startB = blocks_[i].firstB - lead;
      int64_t endA = blocks_[last].firstA + blocks_[last].countA + trail;
      int64_t endB = blocks_[last].firstB + blocks_[last].countB + trail;
      std::string body;
      int64_t lineA = startA;
      for (size_t k = i; k <= last; ++k) {
        const ModelBlock& block = blocks_[k];
        for (; lineA < block.firstA; ++lineA) {
          body += HunkLine(' ', la[lineA - 1].raw);
        }
        for (int64_t j = 0; j < block.countA; ++j) {
          body += HunkLine('-', la[block.firstA + j - 1].raw);
        }
        for (int64_t j = 0; j < block.countB; ++j) {
          body += HunkLine('+', lb[block.firstB + j - 1].raw);
        }
        lineA = block.firstA + block.countA;
      }
      for (; lineA < endA; ++lineA) {
        body += HunkLine(' ', la[lineA - 1].raw);
      }
      out += "@@ -" + Range(startA, endA - startA) + " +" +
             Range(startB, endB - startB) + " @@\n" + body;
      i = last + 1;
    }
    return out;
  }

  int Left() const { return (options_.beside - 3) / 2; }
  int Right() const { return options_.beside - 3 - Left(); }

  // "text" in exactly "columns" columns, cut with "~" when wider.
  std::string Fit(const std::string& text, int columns) const {
    std::vector<Glyph> glyphs = Glyphs(text, options_.utf8);
    const size_t room = static_cast<size_t>(columns);
    std::vector<std::string> rows = Wrap(glyphs, room);
    if (rows.size() == 1) {
      return rows[0];
    }
    if (room == 1) {
      return "~";
    }
    return Wrap(glyphs, room - 1)[0] + "~";
  }

  std::string Shown(const InputLine& line) const {
    std::string text = line.content;
    if (!options_.trailing) {
      while (!text.empty() && text.back() == ' ') {
        text.pop_back();
      }
    }
    return text;
  }

  // The rows of one half for "line": one for an equal line, cut; every
  // character of a line of a block ("wrap"), the rows after the first
  // with their number column blank and "+" before the text.
  std::vector<std::string> Half(const InputLine* line, int64_t number,
                                int columns, bool wrap) const {
    if (line == nullptr) {
      return {std::string(static_cast<size_t>(columns), ' ')};
    }
    std::string digits = Number(number);
    std::string prefix =
        std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits +
        " ";
    if (static_cast<int>(prefix.size()) >= columns) {
      return {Fit(prefix, columns)};
    }
    const int room = columns - static_cast<int>(prefix.size());
    if (!wrap) {
      return {prefix + Fit(Shown(*line), room)};
    }
    std::vector<std::string> rows =
        Wrap(Glyphs(Shown(*line), options_.utf8), static_cast<size_t>(room));
    for (size_t i = 0; i < rows.size(); i++) {
      rows[i] = (i == 0 ? prefix : std::string(prefix.size() - 1, ' ') + "+") +
                rows[i];
    }
    return rows;
  }

  std::string Row(int64_t lineA, int64_t lineB, char marker) const {
    const InputLine* a = lineA > 0 ? &files_[0].input[lineA - 1] : nullptr;
    const InputLine* b = lineB > 0 ? &files_[1].input[lineB - 1] : nullptr;
    std::vector<std::string> left = Half(a, lineA, Left(), marker != ' ');
    std::vector<std::string> right = Half(b, lineB, Right(), marker != ' ');
    std::string out;
    for (size_t i = 0; i < std::max(left.size(), right.size()); i++) {
      out += (i < left.size() ? left[i] : std::string(Left(), ' ')) + " " +
             marker + " " +
             (i < right.size() ? right[i] : std::string(Right(), ' ')) + kEol;
    }
    return out;
  }

  std::string SideBySide() const {
    std::string out;
    auto stretch = [&](int64_t firstA, int64_t firstB, int64_t count,
                       bool blockBefore, bool blockAfter) {
      int64_t head = blockBefore ? std::min<int64_t>(3, count) : 0;
      int64_t tail = blockAfter ? std::min<int64_t>(3, count - head) : 0;
      if (count - head - tail <= 2) {
        head = count;
        tail = 0;
      }
      for (int64_t i = 0; i < head; ++i) {
        out += Row(firstA + i, firstB + i, ' ');
      }
      int64_t folded = count - head - tail;
      if (folded > 0) {
        out +=
            "      " +
            Fit("(" + Number(folded) + " equal lines)", options_.beside - 6) +
            kEol;
      }
      for (int64_t i = count - tail; i < count; ++i) {
        out += Row(firstA + i, firstB + i, ' ');
      }
    };
    int64_t nextA = 1;
    int64_t nextB = 1;
    // Lines that are no lines of the comparison stand unmarked where they
    // are, and the equal lines around them are not shown as a
    // difference's.
    bool blockSeen = false;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const ModelBlock& block = blocks_[i];
      stretch(nextA, nextB, block.firstA - nextA, blockSeen, !block.ignored);
      blockSeen = !block.ignored;
      const char alonePair = block.ignored ? ' ' : '|';
      const char aloneA = block.ignored ? ' ' : '<';
      const char aloneB = block.ignored ? ' ' : '>';
      std::vector<std::string> a;
      std::vector<std::string> b;
      for (int64_t j = 0; j < block.countA; ++j) {
        a.push_back(Shown(files_[0].input[block.firstA + j - 1]));
      }
      for (int64_t j = 0; j < block.countB; ++j) {
        b.push_back(Shown(files_[1].input[block.firstB + j - 1]));
      }
      int64_t doneA = 0;
      int64_t doneB = 0;
      auto alone = [&](int64_t toA, int64_t toB) {
        for (; doneA < toA; ++doneA) {
          out += Row(block.firstA + doneA, 0, aloneA);
        }
        for (; doneB < toB; ++doneB) {
          out += Row(0, block.firstB + doneB, aloneB);
        }
      };
      for (const auto& [pa, pb] : ModelPairs(a, b)) {
        alone(pa, pb);
        out += Row(block.firstA + pa, block.firstB + pb, alonePair);
        doneA = pa + 1;
        doneB = pb + 1;
      }
      alone(block.countA, block.countB);
      nextA = block.firstA + block.countA;
      nextB = block.firstB + block.countB;
    }
    if (!endStopped_) {
      stretch(nextA, nextB,
              static_cast<int64_t>(files_[0].input.size()) + 1 - nextA,
              blockSeen, false);
    }
    return out;
  }

  ModelOptions options_;
  bool unified_ = false;
  bool beside_ = false;
  bool exact_ = false;
  // A stop ended the run before its last equal lines.
  bool endStopped_ = false;
  std::vector<ModelBlock> blocks_;
  File files_[2];
  std::vector<Node> nodes_;
  int freeNodes_ = kNone;
  int64_t bytesCounted_ = 0;
  bool binary_ = false;
  std::string bytes_[2];
  bool endReached_ = false;
  // The search passes the lines that are no lines of the comparison.
  bool skipping_ = false;
  bool linesEqual_ = false;
  bool noDifferences_ = true;
  bool longLineSeen_ = false;
  std::string report_;
};

std::string TwoDigits(int n) {
  std::string text = std::to_string(n % 100);
  return text.size() == 1 ? "0" + text : text;
}

}  // namespace

ModelResult RunModel(std::string_view a, std::string_view b,
                     const ModelOptions& o) {
  Run run(a, b, o);
  return run.Execute();
}

std::string ModelHiddenWarnings(bool cut, int width, bool blanks) {
  std::string lines;
  if (cut) {
    lines += " WARNING:  Some lines were longer than " + std::to_string(width) +
             " characters.\n           They were not compared past that "
             "point.\n";
  }
  if (blanks) {
    lines +=
        " WARNING:  Lines that differ in trailing blanks were taken as "
        "equal.\n";
  }
  return lines;
}

std::string ModelUnifiedHeader(std::string_view nameA, std::string_view stampA,
                               std::string_view nameB,
                               std::string_view stampB) {
  // A name with any byte outside printable ASCII, a quote or a backslash
  // goes in quotes, C escapes for those bytes; a blank in the name or a
  // stamp puts a tab after it.
  auto line = [](std::string_view mark, std::string_view name,
                 std::string_view stamp) {
    static const std::string_view kLetters = "a\ab\bt\tn\nv\vf\fr\r\"\"\\\\";
    std::string quoted;
    bool plain = true;
    for (char c : name) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') {
        quoted += c;
        continue;
      }
      plain = false;
      std::size_t at = 1;
      while (at < kLetters.size() && kLetters[at] != c) {
        at += 2;
      }
      if (at < kLetters.size()) {
        quoted += std::string("\\") + kLetters[at - 1];
      } else {
        char octal[5];
        snprintf(octal, sizeof octal, "\\%03o", u);
        quoted += octal;
      }
    }
    std::string text =
        std::string(mark) + (plain ? quoted : "\"" + quoted + "\"");
    if (!stamp.empty() || name.find(' ') != std::string_view::npos) {
      text += "\t" + std::string(stamp);
    }
    return text + kEol;
  };
  return line("--- ", nameA, stampA) + line("+++ ", nameB, stampB);
}

std::string ModelPreciseStamp(int64_t seconds, long nanoseconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  gmtime_r(&t, &tm);
  std::string nanos = std::to_string(nanoseconds);
  nanos.insert(0, 9 - nanos.size(), '0');
  return std::to_string(tm.tm_year + 1900) + "-" + TwoDigits(tm.tm_mon + 1) +
         "-" + TwoDigits(tm.tm_mday) + " " + TwoDigits(tm.tm_hour) + ":" +
         TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec) + "." + nanos +
         " +0000";
}

std::string ModelHeader(std::string_view runStamp, std::string_view labelA,
                        std::string_view labelB, int criterion,
                        std::string_view ignoredLine) {
  std::string header;
  header += std::string(" DUOTEXT  (v.") + DUOTEXT_VERSION +
            ")           At: " + std::string(runStamp) + kEol;
  header += kEol;
  header += "  Filea =  " + std::string(labelA) + kEol;
  header += "  Fileb =  " + std::string(labelB) + kEol;
  header +=
      " Match criterion = " + std::to_string(criterion) + " lines." + kEol;
  header += ignoredLine;
  header += kEol;
  return header;
}

std::string ModelStamp(int year, int month, int day, int hour, int minute,
                       int second) {
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year) + " " +
         TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string ModelAbsolutePath(std::string_view cwd, std::string_view name) {
  std::string full = !name.empty() && name[0] == '/'
                         ? std::string(name)
                         : std::string(cwd) + "/" + std::string(name);
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) {
      slash = full.size();
    }
    std::string part = full.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string path;
  for (const std::string& part : parts) {
    path += "/" + part;
  }
  return path.empty() ? "/" : path;
}

std::string ModelFileLabel(std::string_view path, std::string_view stamp) {
  return std::string(path) + "   (" + std::string(stamp) + ")";
}

std::string ModelCarets(std::string_view a, std::string_view b, bool utf8,
                        int startColumn) {
  std::vector<Cell> x = Cells(a, utf8, startColumn);
  std::vector<Cell> y = Cells(b, utf8, startColumn);
  std::string carets;
  for (size_t i = 0; i < std::max(x.size(), y.size()); i++) {
    if (i >= x.size() || i >= y.size()) {
      carets += '^';
    } else if (x[i].tabStart && y[i].tabStart) {
      // Both tabs start here, so both end at the same stop: so does this
      // one.
      carets += '\t';
      while (i + 1 < x.size() && x[i + 1].tab && !x[i + 1].tabStart) {
        i++;
      }
    } else if (x[i].tab || y[i].tab) {
      carets += x[i].tab && y[i].tab ? ' ' : '^';
    } else {
      carets += x[i].shown == y[i].shown && x[i].part == y[i].part ? ' ' : '^';
    }
  }
  return carets;
}

std::string ModelComparedCarets(std::string_view a, std::string_view b,
                                const ModelOptions& o, int startColumn) {
  if (!RulesChangeForms(o)) {
    return ModelCarets(a, b, o.utf8, startColumn);
  }
  // The forms' characters, each with the byte of its line it came from.
  auto characters = [&o](std::string_view line) {
    std::vector<FormByte> bytes = FormBytes(line, o);
    std::string form;
    for (const FormByte& each : bytes) {
      form += each.byte;
    }
    std::vector<std::pair<std::string, size_t>> out;
    size_t at = 0;
    for (const std::string& c : Characters(form, o.utf8)) {
      out.emplace_back(c, bytes[at].origin);
      at += c.size();
    }
    return out;
  };
  auto fa = characters(a);
  auto fb = characters(b);
  std::vector<bool> markA(a.size(), false);
  std::vector<bool> markB(b.size(), false);
  for (size_t i = 0; i < std::max(fa.size(), fb.size()); i++) {
    if (i < fa.size() && i < fb.size() && fa[i].first == fb[i].first) {
      continue;
    }
    if (i < fa.size()) {
      markA[fa[i].second] = true;
    }
    if (i < fb.size()) {
      markB[fb[i].second] = true;
    }
  }
  std::vector<Cell> x = Cells(a, o.utf8, startColumn);
  std::vector<Cell> y = Cells(b, o.utf8, startColumn);
  // A column of a character is marked when a byte of the character is; a
  // tab's others are marked with its first.
  auto marked = [](const std::vector<Cell>& cells, size_t i,
                   const std::vector<bool>& marks) {
    if (i >= cells.size()) {
      return false;
    }
    for (size_t k = 0; k < cells[i].bytes; k++) {
      if (marks[cells[i].start + k]) {
        return true;
      }
    }
    return cells[i].tab && marks[cells[i].start];
  };
  std::string carets;
  for (size_t i = 0; i < std::max(x.size(), y.size()); i++) {
    if (marked(x, i, markA) || marked(y, i, markB)) {
      carets += '^';
    } else if (i < x.size() && i < y.size() && x[i].tabStart && y[i].tabStart) {
      carets += '\t';
      while (i + 1 < x.size() && i + 1 < y.size() && x[i + 1].tab &&
             !x[i + 1].tabStart && y[i + 1].tab && !y[i + 1].tabStart) {
        i++;
      }
    } else {
      carets += ' ';
    }
  }
  return carets;
}

std::string ModelIgnoredLine(const ModelOptions& o) {
  std::vector<std::string> words;
  if (o.ignoreCase) {
    words.push_back("CASE");
  }
  if (o.ignoreSpace) {
    words.push_back("SPACE");
  }
  if (o.ignoreAllSpace) {
    words.push_back("ALLSPACE");
  }
  if (o.ignoreBlankLines) {
    words.push_back("BLANKLINES");
  }
  for (const std::string& p : o.patterns) {
    words.push_back("PATTERN \"" + p + "\"");
  }
  if (words.empty()) {
    return "";
  }
  std::string line = " Ignored = ";
  for (size_t i = 0; i < words.size(); i++) {
    line += (i == 0 ? "" : ", ") + words[i];
  }
  return line + "." + kEol;
}

std::vector<std::string> ModelLines(std::string_view data, int width,
                                    bool utf8) {
  std::vector<std::string> texts;
  for (const InputLine& line : SplitLines(data, width, utf8)) {
    texts.push_back(line.text);
  }
  return texts;
}

}  // namespace duotext
