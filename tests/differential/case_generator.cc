#include "tests/differential/case_generator.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace duotext {
namespace {

using Rng = std::mt19937_64;

// Returns a number in lo..hi, both included.
int64_t Pick(Rng& rng, int64_t lo, int64_t hi) {
  return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}

bool Chance(Rng& rng, int percent) { return Pick(rng, 1, 100) <= percent; }

template <typename T>
const T& OneOf(Rng& rng, const std::vector<T>& items) {
  return items[Pick(rng, 0, static_cast<int64_t>(items.size()) - 1)];
}

// A line of text without any line end. Small alphabets make equal lines
// common, so that the search finds real points of agreement.
// Lines of 140 characters or more come only when "longLines" is set, so
// that most runs end without the long-line warning.
std::string RandomLine(Rng& rng, bool longLines) {
  static const std::vector<std::string> kWords = {"p", "q", "r",  "s",
                                                  "t", "P", "pq", "x"};
  // Characters of two, three and four bytes, bytes that are no UTF-8, a
  // sequence past U+10FFFF, a combining mark, a Ctrl-Z and tabs.
  static const std::vector<std::string> kPieces = {"\xc3\xa9",
                                                   "\xe6\x97\xa5",
                                                   "\xf0\x9f\x98\x80",
                                                   "\xff",
                                                   "\xc3",
                                                   "\xf4\x90\x80\x80",
                                                   "e\xcc\x81",
                                                   "\x1a",
                                                   "\t",
                                                   "w",
                                                   " "};
  if (Chance(rng, 6)) {
    // A line of pieces; near a width now and then, where the cut falls
    // inside or after a character.
    static const std::vector<int> kLengths = {1, 2, 3, 6, 20, 40, 70, 139};
    std::string line(static_cast<size_t>(OneOf(rng, kLengths)), 'w');
    for (int64_t n = Pick(rng, 1, 6); n > 0; n--) {
      size_t at =
          static_cast<size_t>(Pick(rng, 0, static_cast<int64_t>(line.size())));
      line.insert(at, OneOf(rng, kPieces));
    }
    return line;
  }
  int kind = static_cast<int>(Pick(rng, 0, 99));
  if (kind < 55 || (!longLines && kind >= 81 && kind < 96)) {
    return OneOf(rng, kWords);
  }
  if (kind < 63) {
    return "";
  }
  if (kind < 72) {
    return OneOf(rng, kWords) + std::string(Pick(rng, 1, 3), ' ');
  }
  if (kind < 75) {
    return std::string(Pick(rng, 1, 40), ' ');
  }
  if (kind < 78) {
    return OneOf(rng, kWords) + "\t";
  }
  if (kind < 81) {
    return " " + OneOf(rng, kWords);
  }
  if (kind < 93) {
    // Near the compared width: equal up to 140 columns, different after.
    static const std::vector<int> kLengths = {138, 139, 140, 141, 150, 200};
    // Now and then past the widest width a run takes, 32767: changed, if
    // at all, only past it.
    static const std::vector<int> kLongest = {32766, 32767, 32768, 33000};
    const bool longest = Chance(rng, 4);
    std::string line(longest ? OneOf(rng, kLongest) : OneOf(rng, kLengths),
                     'w');
    for (size_t i = longest ? 32765 : 135; i < line.size(); i++) {
      if (Chance(rng, 30)) {
        line[i] = static_cast<char>('a' + Pick(rng, 0, 3));
      }
    }
    return line;
  }
  if (kind < 96) {
    // Blanks across the cut at 140 columns.
    return std::string(130, 'w') + std::string(Pick(rng, 5, 20), ' ') +
           (Chance(rng, 50) ? "end" : "");
  }
  std::string line;
  for (int64_t i = Pick(rng, 1, 12); i > 0; i--) {
    line += static_cast<char>(Pick(rng, 0, 1) ? 'a' + Pick(rng, 0, 2) : ' ');
  }
  return line;
}

std::vector<std::string> RandomLines(Rng& rng, int64_t count, bool longLines) {
  std::vector<std::string> lines;
  for (int64_t i = 0; i < count; i++) {
    lines.push_back(RandomLine(rng, longLines));
  }
  return lines;
}

// Returns "lines" changed in a few places: replaced, inserted, deleted and
// repeated runs, and blanks added at line ends.
std::vector<std::string> Edit(Rng& rng, std::vector<std::string> lines,
                              bool longLines) {
  for (int64_t edits = Pick(rng, 0, 4); edits > 0; edits--) {
    int64_t size = static_cast<int64_t>(lines.size());
    int64_t at = Pick(rng, 0, size);
    int64_t run = Pick(rng, 1, 4);
    switch (Pick(rng, 0, 4)) {
      case 0:  // replace
        for (int64_t i = at; i < std::min(size, at + run); i++) {
          lines[i] = RandomLine(rng, longLines);
        }
        break;
      case 1: {  // insert
        std::vector<std::string> added = RandomLines(rng, run, longLines);
        lines.insert(lines.begin() + at, added.begin(), added.end());
        break;
      }
      case 2:  // delete
        lines.erase(lines.begin() + at,
                    lines.begin() + std::min(size, at + run));
        break;
      case 3:  // repeat a run
        if (at < size) {
          std::vector<std::string> copy(
              lines.begin() + at, lines.begin() + std::min(size, at + run));
          lines.insert(lines.begin() + at, copy.begin(), copy.end());
        }
        break;
      default:  // trailing blanks, which count only with TRAILING on, or
                // a trailing tab, which always counts
        if (at < size) {
          lines[at] += Chance(rng, 80) ? " " : "\t";
        }
        break;
    }
  }
  return lines;
}

// Renders "lines" as the bytes of a file with one of the line-end styles
// the reader must tell apart.
std::string Render(Rng& rng, const std::vector<std::string>& lines) {
  enum Style { kCrLf, kLf, kCr, kMixed, kLateCr, kLateLf, kLongFirst, kLfTail };
  Style style = static_cast<Style>(Pick(rng, 0, 7));
  std::string bytes;
  if (style == kLateLf || style == kLfTail) {
    // CR LF lines fill the first block, or end just before its last byte,
    // so that bare LFs after it are ordinary bytes.
    size_t fill = static_cast<size_t>(Pick(rng, 4094, 4300));
    while (bytes.size() + 3 <= fill) {
      bytes += "p\r\n";
    }
  }
  if (style == kLongFirst) {
    // No line end in the first block: the end of this first line decides.
    std::string first(static_cast<size_t>(Pick(rng, 4096, 4400)), 'f');
    if (Chance(rng, 50)) {
      first[static_cast<size_t>(Pick(rng, 0, 139))] = 'g';
    }
    static const std::vector<std::string> kFirstEnds = {"\n", "\r\n", "\r"};
    bytes += first + OneOf(rng, kFirstEnds);
  }
  if (style == kLateCr) {
    // LF lines fill the first block, so CRs after it are ordinary bytes,
    // except right before an LF.
    if (Chance(rng, 30)) {
      // A CR as byte 4096 or 4097: the first is inside the block that
      // decides the line ends, the second just past it.
      size_t boundary = static_cast<size_t>(Pick(rng, 4095, 4096));
      while (bytes.size() + 70 < boundary) {
        bytes += std::string(Pick(rng, 0, 60), 'p') + "\n";
      }
      bytes += std::string(boundary - bytes.size() - 1, 'p') + "\n\r\n";
    } else {
      while (bytes.size() < 4096 + static_cast<size_t>(Pick(rng, 0, 200))) {
        bytes += std::string(Pick(rng, 0, 60), 'p') + "\n";
      }
    }
  }
  for (size_t i = 0; i < lines.size(); i++) {
    bytes += lines[i];
    bool last = i + 1 == lines.size();
    if (last && Chance(rng, 25)) {
      break;  // no line end after the last line
    }
    switch (style) {
      case kCrLf:
        bytes += "\r\n";
        break;
      case kLf:
        bytes += "\n";
        break;
      case kCr:
        bytes += "\r";
        break;
      case kMixed: {
        static const std::vector<std::string> kEnds = {"\r\n", "\r", "\n",
                                                       "\r\r\n", "\n\r"};
        bytes += OneOf(rng, kEnds);
        break;
      }
      case kLfTail:
        // A CR LF file with LF lines appended.
        bytes += i < lines.size() / 2 ? "\r\n" : "\n";
        break;
      case kLateCr:
      case kLateLf:
      case kLongFirst: {
        static const std::vector<std::string> kEnds = {"\n", "\r\n", "\r",
                                                       "\r\r\n"};
        bytes += OneOf(rng, kEnds);
        break;
      }
    }
  }
  if (Chance(rng, 8)) {
    // A Ctrl-Z is text where anything but Ctrl-Z bytes follows it.
    size_t at =
        static_cast<size_t>(Pick(rng, 0, static_cast<int64_t>(bytes.size())));
    bytes.insert(at, Chance(rng, 50) ? "\x1a" : "\x1a junk\r\n");
  }
  if (Chance(rng, 10)) {
    // The end-of-file mark, DOS padding up to a record and past the first
    // block, or padding with a byte after it.
    static const std::vector<int64_t> kRuns = {1, 1, 2, 127, 5000};
    bytes += std::string(static_cast<size_t>(OneOf(rng, kRuns)), '\x1a');
    if (Chance(rng, 20)) {
      bytes +=
          OneOf(rng, std::vector<std::string>{"x", "\n", std::string(1, '\0')});
    }
  }
  if (Chance(rng, 4)) {
    // A NUL among the first 4096 bytes makes a binary file; one after
    // them is text.
    size_t at = static_cast<size_t>(
        Chance(rng, 50) ? OneOf(rng, std::vector<int64_t>{0, 4095, 4096})
                        : Pick(rng, 0, static_cast<int64_t>(bytes.size())));
    bytes.insert(std::min(at, bytes.size()), 1, '\0');
  }
  return bytes;
}

std::string RandomCase(Rng& rng, const std::string& word) {
  std::string typed;
  for (char c : word) {
    typed += Chance(rng, 50) ? c : static_cast<char>(c - 'A' + 'a');
  }
  return typed;
}

// A prefix of "name" of one letter or more, in random case.
std::string OptionName(Rng& rng, const std::string& name) {
  return RandomCase(
      rng, name.substr(0, Pick(rng, 1, static_cast<int64_t>(name.size()))));
}

std::string Hex(int64_t n, bool upper) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), (upper ? kUpper : kLower)[n % 16]);
    n /= 16;
  } while (n != 0);
  return digits;
}

std::string NumberSpelling(Rng& rng, int64_t n) {
  int64_t magnitude = n < 0 ? -n : n;
  std::string sign = n < 0 ? "-" : (Chance(rng, 20) ? "+" : "");
  std::string digits = Chance(rng, 25) ? "$" + Hex(magnitude, Chance(rng, 50))
                                       : std::to_string(magnitude);
  if (Chance(rng, 10)) {
    digits = digits[0] == '$' ? "$0" + digits.substr(1) : "00" + digits;
  }
  std::string blanks = Chance(rng, 5) ? "  " : "";
  return blanks + sign + digits;
}

int64_t RandomCriterion(Rng& rng) {
  static const std::vector<int64_t> kRare = {0, -1, -2, -7, 100, 32767, -32768};
  if (Chance(rng, 12)) {
    return OneOf(rng, kRare);
  }
  return Pick(rng, 1, 8);
}

// One option word piece ("/L:3", "/m", "/TRAILING:off") and its effect on
// "o".
std::string RandomOption(Rng& rng, ModelOptions* o) {
  // Now and then ALLTEXT, which only binary files feel.
  int which = static_cast<int>(Chance(rng, 8) ? 5 : Pick(rng, 0, 4));
  if (which == 0) {
    int64_t n = RandomCriterion(rng);
    o->criterion = static_cast<int>(n);
    return "/" + OptionName(rng, "LINES") + ":" + NumberSpelling(rng, n);
  }
  if (which == 4) {
    static const std::vector<int64_t> kWidths = {0,  0,   1,   2,   3,   5,
                                                 70, 139, 140, 141, 300, 32767};
    int64_t n = OneOf(rng, kWidths);
    o->width = static_cast<int>(n);
    return "/" + OptionName(rng, "WIDTH") + ":" + NumberSpelling(rng, n);
  }
  static const std::vector<std::string> kNames = {"MARK", "TRAILING", "XRAY",
                                                  "", "ALLTEXT"};
  const std::string& name = kNames[which - 1];
  bool on = true;
  std::string piece = "/" + OptionName(rng, name);
  if (Chance(rng, 60)) {
    on = Chance(rng, 50);
    piece += ":" + RandomCase(rng, on ? "ON" : "OFF");
  }
  bool* const kFields[] = {&o->mark, &o->trailing, &o->xray, nullptr,
                           &o->allText};
  bool* field = kFields[which - 1];
  *field = on;
  return piece;
}

// Patterns that RE2 and the model's regular expressions read alike on
// the generated lines: no "." (RE2 takes a UTF-8 character, the model a
// byte), an empty one, anchored ones, overlapping ones.
const std::vector<std::string> kPatterns = {
    "",     "p",    "q+",           "^ +", "[rs]", "t$",
    "x|pq", "w{2}", "id=[0-9a-f]+", "^p",  "pq?"};

// Now and then, rules that leave things out of the comparison: drawn from
// a stream of their own, so that the cases without them stay as they
// were. File b's lines then differ now and then from what they were only
// in what the rules leave out: case, blanks and tabs, an id.
void AddRules(uint64_t seed, ModelOptions* o, std::vector<std::string>* linesA,
              std::vector<std::string>* linesB,
              std::vector<std::string>* words) {
  Rng rng(seed * 0x9E3779B97F4A7C15ull + 27);
  if (!Chance(rng, 25)) {
    return;
  }
  std::vector<std::string> names;
  for (int64_t n = Pick(rng, 1, 3); n > 0; n--) {
    switch (Pick(rng, 0, 4)) {
      case 4:
        o->ignoreBlankLines = true;
        names.push_back(RandomCase(rng, "BLANKLINES"));
        break;
      case 0:
        o->ignoreCase = true;
        names.push_back(RandomCase(rng, "CASE"));
        break;
      case 1:
        o->ignoreSpace = true;
        names.push_back(RandomCase(rng, "SPACE"));
        break;
      case 2:
        o->ignoreAllSpace = true;
        names.push_back(RandomCase(rng, "ALLSPACE"));
        break;
      default: {
        const std::string& pattern = OneOf(rng, kPatterns);
        o->patterns.push_back(pattern);
        words->push_back("/" + OptionName(rng, "PATTERN") + ":" + pattern);
        break;
      }
    }
  }
  if (!names.empty()) {
    std::string list;
    for (const std::string& name : names) {
      list += (list.empty() ? "" : ",") + name;
    }
    words->push_back("/" + OptionName(rng, "IGNORE") + ":" + list);
  }
  for (std::string& line : *linesB) {
    if (!Chance(rng, 20)) {
      continue;
    }
    switch (Pick(rng, 0, 4)) {
      case 0:  // another case, é and É too
        for (char& c : line) {
          if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
          } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
          } else if (c == '\xa9') {
            c = '\x89';
          }
        }
        break;
      case 1:  // blanks and tabs in another measure
        line.insert(
            static_cast<size_t>(
                Pick(rng, 0, static_cast<int64_t>(line.size()))),
            OneOf(rng, std::vector<std::string>{" ", "\t", "  ", " \t"}));
        break;
      case 2:
        line += OneOf(rng, std::vector<std::string>{" \t", "\t"});
        break;
      case 3:
        line = "\t" + line;
        break;
      default:
        line += " id=" + std::to_string(Pick(rng, 0, 999));
        break;
    }
  }
  // Lines that the rules may leave out whole: blank ones, blanks alone,
  // and ones a pattern empties, on either side.
  for (std::vector<std::string>* lines : {linesA, linesB}) {
    for (int64_t n = Chance(rng, 50) ? Pick(rng, 1, 4) : 0; n > 0; n--) {
      const auto at = static_cast<std::ptrdiff_t>(
          Pick(rng, 0, static_cast<int64_t>(lines->size())));
      lines->insert(
          lines->begin() + at,
          OneOf(rng, std::vector<std::string>{"", "", " \t", "id=7", "p"}));
    }
  }
}

time_t RandomTime(Rng& rng) {
  // 1980 to 2037: two-digit years on both sides of 2000.
  return static_cast<time_t>(Pick(rng, 315532800, 2145916800));
}

// How a file name is typed: as a plain name, or as a path that folds back
// to the case directory.
std::string TypedName(Rng& rng, const std::string& dir, const std::string& name,
                      bool* plain) {
  *plain = false;
  switch (Pick(rng, 0, 9)) {
    case 0:
      return "./" + name;
    case 1:
      return "sub/../" + name;
    case 2:
      return dir + "/" + name;
    case 3:
      return dir + "/sub/./../" + name;
    case 4:
      return "../" + dir.substr(dir.rfind('/') + 1) + "/" + name;
    default:
      *plain = true;
      return name;
  }
}

}  // namespace

DiffCase GenerateCase(uint64_t seed, const std::string& dir) {
  Rng rng(seed);
  DiffCase c;
  c.seed = seed;

  // The contents, read in a UTF-8 locale now and then.
  c.options.utf8 = Chance(rng, 25);
  bool longLines = Chance(rng, 30);
  std::vector<std::string> linesA =
      RandomLines(rng, Pick(rng, 0, 60), longLines);
  std::vector<std::string> linesB =
      Chance(rng, 10) ? RandomLines(rng, Pick(rng, 0, 60), longLines)
                      : Edit(rng, linesA, longLines);
  std::vector<std::string> ruleWords;
  AddRules(seed, &c.options, &linesA, &linesB, &ruleWords);
  c.bytesA = Render(rng, linesA);
  c.bytesB = Chance(rng, 5) ? c.bytesA : Render(rng, linesB);
  for (std::string* bytes : {&c.bytesA, &c.bytesB}) {
    if (Chance(rng, 4)) {
      *bytes = Chance(rng, 50) ? "" : "\x1a" + *bytes;
    }
  }
  c.mtimeA = RandomTime(rng);
  c.mtimeB = RandomTime(rng);

  // The names: now and then one input is standard input, and now and then
  // both names are the same file.
  static const std::vector<std::string> kNamesA = {"a.txt", "old",
                                                   "Old File.TXT", "A.b.c"};
  static const std::vector<std::string> kNamesB = {"b.txt", "new", "NEW.TXT",
                                                   "b"};
  int stdinMode = static_cast<int>(Pick(rng, 0, 19));  // 0 "-" a, 1 "-" b,
                                                       // 2 b missing
  bool sameFile = stdinMode > 2 && Chance(rng, 3);
  if (sameFile) {
    c.bytesB = c.bytesA;
    c.mtimeB = c.mtimeA;
  }
  std::string fileA = OneOf(rng, kNamesA);
  std::string fileB = sameFile ? fileA : OneOf(rng, kNamesB);
  bool plainA = false;
  bool plainB = false;
  std::string wordA = TypedName(rng, dir, fileA, &plainA);
  std::string wordB = TypedName(rng, dir, fileB, &plainB);
  c.pathA = ModelAbsolutePath(dir, wordA);
  c.pathB = ModelAbsolutePath(dir, wordB);
  if (stdinMode == 0) {
    wordA = "-";
    plainA = false;
    c.pathA = "(standard input)";
    c.stdinFile = CaseFile{"stdin.txt", c.bytesA, c.mtimeA};
  } else {
    c.files.push_back(CaseFile{fileA, c.bytesA, c.mtimeA});
  }
  if (stdinMode == 1 || stdinMode == 2) {
    wordB = stdinMode == 1 ? "-" : "";
    plainB = false;
    c.pathB = "(standard input)";
    c.stdinFile = CaseFile{"stdin.txt", c.bytesB, c.mtimeB};
  } else if (!sameFile) {
    c.files.push_back(CaseFile{fileB, c.bytesB, c.mtimeB});
  }

  // The options, applied in order, so a repeated option ends with its
  // last value.
  std::vector<std::string> pieces;
  for (int64_t n = Pick(rng, 0, 5); n > 0; n--) {
    pieces.push_back(RandomOption(rng, &c.options));
  }
  // Slots: 0 before the names, 1 between, 2 after; pieces glue to the word
  // before them in the same slot, or to a plain file name.
  // Slots are dealt in rising order, so the words keep the order in which
  // the pieces were applied to the options.
  std::vector<int> slotOf;
  for (size_t i = 0; i < pieces.size(); i++) {
    slotOf.push_back(static_cast<int>(Pick(rng, 0, 2)));
  }
  std::sort(slotOf.begin(), slotOf.end());
  std::vector<std::string> slots[3];
  for (size_t i = 0; i < pieces.size(); i++) {
    const std::string& piece = pieces[i];
    int slot = slotOf[i];
    if (slot == 2 && wordB.empty()) {
      slot = 1;
    }
    bool glue = Chance(rng, 35);
    if (glue && slot == 1 && plainA && slots[1].empty()) {
      wordA += piece;
    } else if (glue && slot == 2 && plainB && slots[2].empty()) {
      wordB += piece;
    } else if (glue && !slots[slot].empty()) {
      slots[slot].back() += piece;
    } else {
      slots[slot].push_back(piece);
    }
  }
  c.args = slots[0];
  c.args.push_back(wordA);
  c.args.insert(c.args.end(), slots[1].begin(), slots[1].end());
  if (!wordB.empty()) {
    c.args.push_back(wordB);
  }
  c.args.insert(c.args.end(), slots[2].begin(), slots[2].end());
  // A pattern runs to the end of its word: the rules stand apart.
  c.args.insert(c.args.end(), ruleWords.begin(), ruleWords.end());

  if (Chance(rng, 15)) {
    int64_t heap =
        Chance(rng, 70)
            ? 146 * Pick(rng, 0, 10) +
                  OneOf(rng, std::vector<int64_t>{0, 1, 145, 146, 147})
            : Pick(rng, 0, 20000);
    c.heapEnv = std::to_string(heap);
    c.options.heapCapacity = heap;
  }
  return c;
}

}  // namespace duotext
