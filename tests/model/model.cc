/*
 * Compares two inputs held in memory and builds a difference report, with helpers for its header,
 * time stamps and paths. A Run splits both inputs into lines; DiffFiles walks them in step while
 * they agree and turns to SearchMatch when they differ. Lines move into nodes of a pool shared by
 * both files, stay buffered while a difference is open, and return to a free list when
 * ReleaseLines drops what lies before a cursor. The flags endReached_ and linesEqual_ carry one
 * step's outcome to the next. Execute uses up this state, so a Run serves one comparison.
 */
#include "tests/model/model.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duotext {
namespace {

constexpr size_t kComparedWidth = 140;
// Size charged for one line record; the heap figures are arithmetic on it, not measurements of
// real memory.
constexpr int64_t kRecordBytes = 146;
constexpr size_t kModeWindow = 4096;
constexpr char kCtrlZ = '\x1a';
constexpr int kNone = -1;  // a null link

const char kEol[] = "\n";

// One line of an input as the reader delivers it, before stripping.
struct InputLine {
  std::string text;  // at most 140 characters
  bool isLong;       // 140 or more characters were there
};

// Decides whether the input "data" (cut at its Ctrl-Z) has LF line ends:
// an LF that no CR stands right before, among the first 4096 bytes, says
// so. Without any CR or LF in those bytes, the first CR or LF of the whole
// input decides.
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
  // The window held no CR or LF, so an LF found here is bare: a CR before it would have returned
  // first.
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

// Splits "data" into lines. An input with LF line ends (HasLfLineEnds)
// ends lines at LF and drops a CR right before it; every other input ends
// lines at CR, swallowing one LF right behind it.
std::vector<InputLine> SplitLines(std::string_view data) {
  size_t end = data.find(kCtrlZ);
  if (end == std::string_view::npos) {
    end = data.size();
  }
  bool lfMode = HasLfLineEnds(data.substr(0, end));

  std::vector<InputLine> lines;
  size_t pos = 0;
  // A line end at the very end starts no further line: "p\n" gives one line, and empty input gives
  // none.
  while (pos < end) {
    size_t start = pos;
    std::string content;
    if (lfMode) {
      while (pos < end && data[pos] != '\n') {
        pos++;
      }
      content = std::string(data.substr(start, pos - start));
      if (pos < end) {  // an LF: drop one CR right before it
        // A single CR goes, so "z\r\r\n" yields "z\r". A last line without an LF keeps its CR.
        if (!content.empty() && content.back() == '\r') {
          content.pop_back();
        }
        pos++;
      }
    } else {
      while (pos < end && data[pos] != '\r') {
        pos++;
      }
      content = std::string(data.substr(start, pos - start));
      if (pos < end) {  // the CR, and an LF right after it
        pos++;
        if (pos < end && data[pos] == '\n') {
          pos++;
        }
      }
    }
    InputLine line;
    // Measured after the line end is gone: 139 characters plus CR LF are not long.
    line.isLong = content.size() >= kComparedWidth;
    line.text = content.substr(0, kComparedWidth);
    lines.push_back(line);
  }
  return lines;
}

// Thrown by ReadLine when no further record fits; Execute catches it and keeps the report written
// so far.
struct HeapExhausted {};

// Linked by index into nodes_, so that links survive when the vector grows and moves its elements.
struct Node {
  int next = kNone;
  std::string text;
};

// One side of the comparison. The nodes from head to tail are its buffered lines and cursor is one
// of them, with cursorLine as its number counted from 1. Past the last line cursor is null and
// cursorLine is one more than the last number, which BlockRange relies on.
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
  // Becomes true as soon as the last line is buffered, which look-ahead can bring about long
  // before the cursor gets there.
  bool endOfInput = false;
};

// The whole state of one comparison: both files, the record pool, the
// flags and the report written so far.
class Run {
 public:
  Run(std::string_view a, std::string_view b, const ModelOptions& o)
      : options_(o) {
    files_[0].letter = 'a';
    files_[1].letter = 'b';
    files_[0].input = SplitLines(a);
    files_[1].input = SplitLines(b);
    for (File& f : files_) {
      f.endOfInput = f.input.empty();
    }
  }

  ModelResult Execute() {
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
      return result;
    }
    try {
      DiffFiles();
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
      Line(" WARNING:  Some lines were longer than 140 characters.");
      Line("           They were not compared past that point.");
    }
    if (options_.xray) {
      int64_t remaining = LargestFreeBlock();
      int64_t used = options_.heapCapacity - remaining;
      Line(" Heap storage used: " + std::to_string(used) + " bytes.   " +
           std::to_string(remaining) + " bytes remaining. ");
    }
    result.report = report_;
    return result;
  }

 private:
  void Line(const std::string& text) {
    report_ += text;
    report_ += kEol;
  }

  // Records on the free list still count as taken, so the used amount shows the peak: four records
  // make 4 * 146 = 584 bytes, however often they are reused.
  int64_t LargestFreeBlock() const {
    return options_.heapCapacity - kRecordBytes * recordsTaken_;
  }

  // ---- Line buffers ----

  void ReadLine(File& f) {
    // Nothing is appended past the last line, so the tail's link stays null and AdvanceCursor sees
    // the end.
    if (f.endOfInput) {
      return;
    }
    int node;
    if (freeNodes_ != kNone) {
      node = freeNodes_;
      freeNodes_ = nodes_[node].next;
    } else {
      // More than one record's size must be left. With a capacity of 585 and three records taken,
      // 585 - 438 = 147 allows a fourth; with 584, the 146 left do not.
      if (LargestFreeBlock() <= kRecordBytes) {
        throw HeapExhausted();
      }
      nodes_.push_back(Node());
      node = static_cast<int>(nodes_.size()) - 1;
      recordsTaken_++;
    }
    const InputLine& in = f.input[f.nextInput];
    f.nextInput++;
    std::string text = in.text;
    if (in.isLong) {
      longLineSeen_ = true;
    }
    // The text is already cut to 140 characters, so blanks before the cut go even if more text
    // followed it. Tabs stay.
    if (!options_.trailing) {
      while (!text.empty() && text.back() == ' ') {
        text.pop_back();
      }
    }
    nodes_[node].text = text;
    nodes_[node].next = kNone;
    // Happens once per file: ReleaseLines empties the list only at the end of the input, after
    // which nothing is read.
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

  // Moves one line on and reads only from the last buffered line, so lines fetched by look-ahead
  // are walked again without input. A file already past its end just sets endReached_; its
  // cursorLine stays.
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

  // A null cursor alone also describes a file that has not been started.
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
    // A line does not equal an end, but two ends equal each other; this lets a short run at the
    // joint end match and lets SearchMatch finish.
    if (a.cursor == kNone || b.cursor == kNone) {
      linesEqual_ = AtEnd(a) && AtEnd(b);
    } else {
      linesEqual_ = nodes_[a.cursor].text == nodes_[b.cursor].text;
    }
  }

  // Advances before it tests, because the pair under the cursors is already known to match or, at
  // the start, nothing has been read.
  void AdvanceInStep() {
    do {
      AdvanceCursor(files_[0]);
      AdvanceCursor(files_[1]);
      // Releasing waits until both cursors have moved, so two equal files of two lines need four
      // records. Releasing file a before b advances would need three and change the reported heap
      // use.
      ReleaseLines(files_[0]);
      ReleaseLines(files_[1]);
      TestCursorLines();
    } while (!endReached_ && linesEqual_);
  }

  // Leaves its answer in linesEqual_ and puts both cursors back. Lines read ahead stay buffered,
  // and endReached_ stays set if the look-ahead ran past an end.
  void CheckMatch(File& x, File& y) {
    int xCursor = x.cursor;
    int64_t xLine = x.cursorLine;
    int yCursor = y.cursor;
    int64_t yLine = y.cursorLine;
    TestCursorLines();
    // The pair counter is 16 bits wide: a criterion of 0 or less wraps.
    uint16_t n = static_cast<uint16_t>(options_.criterion - 1);
    // n counts the pairs after the first, so criterion 1 skips the loop. Criterion 0 wraps to
    // 65535 more pairs, which shorter files can supply only at their joint end, where advancing
    // changes nothing and the test stays true.
    while (linesEqual_ && n != 0) {
      AdvanceCursor(x);
      AdvanceCursor(y);
      TestCursorLines();
      n--;
    }
    x.cursor = xCursor;
    x.cursorLine = xLine;
    y.cursor = yCursor;
    y.cursorLine = yLine;
  }

  // Tries the new position of y against each buffered position of x, starting at the head. After a
  // match x stays there; otherwise it is back where it stood, so the searched area grows by one
  // line of y.
  void ExtendAndScan(File& x, File& y) {
    AdvanceCursor(y);
    int64_t count = RewindCursor(x);
    CheckMatch(x, y);
    count--;
    while (count != 0 && !linesEqual_) {
      AdvanceCursor(x);
      count--;
      CheckMatch(x, y);
    }
  }

  // Widens the difference line by line, file a first, then in turn. The loop ends at the latest
  // when both files are at their ends, which compare equal.
  void SearchMatch() {
    bool extendB = true;
    do {
      if (!endReached_) {
        extendB = !extendB;
      } else {
        // A file at its end cannot grow, so the other one is extended. If only look-ahead set the
        // flag, file a is extended again.
        extendB = AtEnd(files_[0]);
      }
      if (extendB) {
        ExtendAndScan(files_[0], files_[1]);
      } else {
        ExtendAndScan(files_[1], files_[0]);
      }
    } while (!linesEqual_);
    ReportDifference();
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

  // Pads numbers to five places; wider ones push the text to the right. Otherwise text starts at
  // column 11, counted from 0: 3 blanks, letter, 5 digits, 2 blanks.
  void WriteListedLine(char letter, int64_t number, int node) {
    std::string digits = Number(number);
    std::string field = digits.size() < 5
                            ? std::string(5 - digits.size(), ' ') + digits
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

  // One mark per byte, as the C locale counts columns, except a tab: one
  // both lines hold is copied, so that all three lines go on from the
  // same tab stop; one that differs is marked up to the next stop, counted
  // from the start of the caret line.
  static std::string Carets(const std::string& ta, const std::string& tb) {
    std::string carets;
    size_t column = 11;
    for (size_t i = 0; i < std::max(ta.size(), tb.size()); i++) {
      bool inA = i < ta.size();
      bool inB = i < tb.size();
      if (inA && inB && ta[i] == tb[i]) {
        if (ta[i] == '\t') {
          carets += '\t';
          column = (column / 8 + 1) * 8;
        } else {
          carets += ' ';
          column++;
        }
        continue;
      }
      bool tab = (inA && ta[i] == '\t') || (inB && tb[i] == '\t');
      // From column 11 a differing tab gives 8 - 3 = 5 carets, reaching the stop at column 16.
      size_t width = tab ? 8 - column % 8 : 1;
      carets += std::string(width, '^');
      column += width;
    }
    return carets;
  }

  // Needs two blocks of the same length, at least one line each; ReportDifference sees to that, so
  // testing file a's end is enough.
  void ListMarkedPairs(int nodeA, int nodeB, int64_t lineA, int64_t lineB) {
    const File& a = files_[0];
    do {
      WriteListedLine('a', lineA, nodeA);
      WriteListedLine('b', lineB, nodeB);
      const std::string& ta = nodes_[nodeA].text;
      const std::string& tb = nodes_[nodeB].text;
      Line(std::string(11, ' ') + Carets(ta, tb));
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
    Line(std::string(11, ' ') + std::string(44, '*'));
    // Equal head and cursor mean that this file adds no line to the difference.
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

  ModelOptions options_;
  File files_[2];
  std::vector<Node> nodes_;
  int freeNodes_ = kNone;
  int64_t recordsTaken_ = 0;
  bool endReached_ = false;
  bool linesEqual_ = false;
  bool noDifferences_ = true;
  bool longLineSeen_ = false;
  std::string report_;
};

// Also shortens years: 1991 gives "91" and 2005 gives "05".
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

std::string ModelHeader(std::string_view runStamp, std::string_view labelA,
                        std::string_view labelB, int criterion) {
  std::string header;
  header += std::string(" DUOTEXT  (v.") + DUOTEXT_VERSION +
            ")           At: " + std::string(runStamp) + kEol;
  header += kEol;
  header += "  Filea =  " + std::string(labelA) + kEol;
  header += "  Fileb =  " + std::string(labelB) + kEol;
  header +=
      " Match criterion = " + std::to_string(criterion) + " lines." + kEol;
  header += kEol;
  return header;
}

std::string ModelStamp(int year, int month, int day, int hour, int minute,
                       int second) {
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year) + " " +
         TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

// Works on the text alone and does not consult the file system, so symbolic links are not
// resolved. A ".." at the root is dropped, and a path that cancels out becomes "/".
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

std::vector<std::string> ModelLines(std::string_view data) {
  std::vector<std::string> texts;
  for (const InputLine& line : SplitLines(data)) {
    texts.push_back(line.text);
  }
  return texts;
}

}  // namespace duotext
