#include "reports/side_by_side.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "differencing/compared_form.h"
#include "platform/report_output.h"
#include "reports/caret_line.h"
#include "reports/colours.h"
#include "reports/line_pairing.h"
#include "support/terminal_text.h"

namespace duotext {
namespace {

constexpr int kTabWidth = 8;
// A line number takes at least this many columns, then a blank.
constexpr int kNumberWidth = 5;
// Rows are written out once this many bytes are built.
constexpr std::size_t kRowsWrittenAt = 1 << 16;

// One piece of a line as a half shows it: a character with the
// zero-width characters after it, or a tab, or zero-width characters with
// nothing after them. Zero-width characters that no character stands
// before (at the line's start, after a tab) are written before the piece
// that follows them and take no column. Its bytes: [start, own) those
// zero-width characters, [own, ownEnd) the character, [ownEnd, end) the
// zero-width characters after it.
struct Piece {
  std::size_t start = 0;
  std::size_t own = 0;
  std::size_t ownEnd = 0;
  std::size_t end = 0;
  int width = 0;  // its columns: a tab's up to the next stop
  bool tab = false;
  bool control = false;  // shown in its visible form
  unsigned code = 0;
};

// Walks a line piece by piece, counting its columns from its first, in
// constant memory.
class LinePieces {
 public:
  LinePieces(std::string_view text, CharacterSet set)
      : text_(text), set_(set), walk_(text, set, true) {}

  bool Done() const { return !held_ && walk_.Done(); }
  // The column the next piece starts in.
  int64_t Column() const { return column_; }
  std::string_view Bytes(std::size_t from, std::size_t to) const {
    return text_.substr(from, to - from);
  }

  // The next piece. REQUIRES: !Done().
  Piece Next() {
    Piece piece;
    ShownCharacter c = Take();
    piece.start = c.start;
    while (c.width == 0 && !c.tab) {
      if (Done()) {
        piece.own = piece.ownEnd = piece.end = c.start + c.length;
        return piece;
      }
      c = Take();
    }
    piece.own = c.start;
    piece.ownEnd = piece.end = c.start + c.length;
    piece.code = c.code;
    if (c.tab) {
      piece.tab = true;
      piece.width = kTabWidth - static_cast<int>(column_ % kTabWidth);
    } else {
      piece.width = c.width;
      piece.control = c.control;
      while (!walk_.Done()) {
        ShownCharacter mark = walk_.Next();
        if (mark.width != 0 || mark.tab) {
          held_ = true;
          heldChar_ = mark;
          break;
        }
        piece.end = mark.start + mark.length;
      }
    }
    column_ += piece.width;
    return piece;
  }

  // Takes up to "most" bytes that are pieces of one column and one byte
  // each (printable ASCII with no zero-width character after it) and
  // returns them.
  std::string_view TakePlain(std::size_t most) {
    if (held_) {
      // A character read ahead that is plain goes back to be taken so.
      if (heldChar_.length != 1 || heldChar_.code < 0x20 ||
          heldChar_.code >= 0x7F) {
        return {};
      }
      walk_.BackToAscii(heldChar_.start);
      held_ = false;
    }
    const std::size_t from = walk_.Position();
    const std::size_t limit = std::min(text_.size() - from, most + 1);
    std::size_t run = 0;
    while (run < limit && text_[from + run] >= 0x20 &&
           text_[from + run] < 0x7F) {
      ++run;
    }
    // The last may take zero-width characters after it: it goes the
    // plain way.
    if (run > 0 && set_ == CharacterSet::MultiByte &&
        from + run < text_.size() &&
        static_cast<unsigned char>(text_[from + run]) >= 0x80) {
      --run;
    }
    run = std::min(run, most);
    walk_.SkipAscii(run);
    column_ += static_cast<int64_t>(run);
    return text_.substr(from, run);
  }

 private:
  ShownCharacter Take() {
    if (held_) {
      held_ = false;
      return heldChar_;
    }
    return walk_.Next();
  }

  std::string_view text_;
  CharacterSet set_;
  CharacterWalk walk_;
  bool held_ = false;
  ShownCharacter heldChar_;
  int64_t column_ = 0;
};

// The columns of "text" (from column 0) that the caret line of the
// compared forms marks against "partner": a tab of the caret line stands
// for columns both lines fill with one tab.
std::vector<bool> ColumnMarks(std::string_view text, std::string_view partner,
                              CharacterSet set) {
  std::vector<bool> marks;
  for (char caret : ComparedCaretLine(text, partner, set, true, 0)) {
    if (caret == '\t') {
      marks.resize((marks.size() / kTabWidth + 1) * kTabWidth, false);
    } else {
      marks.push_back(caret == '^');
    }
  }
  return marks;
}

// One line laid out row by row, each row as it is asked for: the line's
// pieces as far as the rows need them, and in step with them those of
// the partner it is compared with.
class HalfRows {
 public:
  HalfRows(std::string_view text, CharacterSet set, Reversal reversal,
           std::string_view partner)
      : pieces_(text, set), reversal_(reversal), partner_(partner, set) {
    if (reversal == Reversal::AgainstPartner && FormsDiffer()) {
      byForms_ = true;
      formMarks_ = ColumnMarks(text, partner, set);
    }
  }

  bool Done() const { return !hasPiece_ && pieces_.Done(); }

  // Appends the next row of "room" columns to "out": as many pieces as
  // fit whole, blanks after them.
  void AppendRow(int room, std::string* out) {
    int used = 0;
    while (true) {
      if (!hasPiece_) {
        if (reversal_ == Reversal::None && used < room) {
          // Plain text, as many bytes as columns, in one piece.
          std::string_view plain =
              pieces_.TakePlain(static_cast<std::size_t>(room - used));
          out->append(plain);
          used += static_cast<int>(plain.size());
        }
        if (pieces_.Done()) {
          break;
        }
        column_ = pieces_.Column();
        piece_ = pieces_.Next();
        written_ = 0;
        hasPiece_ = true;
      }
      if (piece_.width == 0) {
        out->append(pieces_.Bytes(piece_.start, piece_.end));
        hasPiece_ = false;
        continue;
      }
      if (piece_.tab) {
        while (written_ < piece_.width && used < room) {
          Reverse(Reversed(written_), out);
          if (written_ == 0) {
            // Zero-width characters before it go with its first column.
            out->append(pieces_.Bytes(piece_.start, piece_.own));
          }
          *out += ' ';
          ++written_;
          ++used;
        }
        if (written_ < piece_.width) {
          break;
        }
        hasPiece_ = false;
        continue;
      }
      const int left = piece_.width - written_;
      if (left > room - used) {
        if (used > 0) {
          break;  // it goes whole to the next row
        }
        if (!piece_.control) {
          // Wider than the half's whole text: it cannot show.
          Reverse(false, out);
          *out += kCutMark;
          ++used;
          hasPiece_ = false;
          continue;
        }
      }
      Reverse(Reversed(0), out);
      if (piece_.control) {
        if (written_ == 0) {
          out->append(pieces_.Bytes(piece_.start, piece_.own));
        }
        // A visible form wider than the row goes on in the next.
        std::string shown;
        AppendVisibleForm(piece_.code, &shown);
        const int part = std::min(left, room - used);
        out->append(shown, static_cast<std::size_t>(written_),
                    static_cast<std::size_t>(part));
        written_ += part;
        used += part;
        if (written_ < piece_.width) {
          break;
        }
        out->append(pieces_.Bytes(piece_.ownEnd, piece_.end));
      } else {
        out->append(pieces_.Bytes(piece_.start, piece_.end));
        used += left;
      }
      hasPiece_ = false;
    }
    Reverse(false, out);
    out->append(static_cast<std::size_t>(room - used), ' ');
  }

  // Appends the text in "room" columns, cut before the last with kCutMark
  // where it is wider.
  void AppendCut(int room, std::string* out) {
    const std::size_t mark = out->size();
    HalfRows whole = *this;
    whole.AppendRow(room, out);
    if (whole.Done()) {
      return;
    }
    out->resize(mark);
    if (room > 1) {
      AppendRow(room - 1, out);
    }
    *out += kCutMark;
  }

 private:
  void Reverse(bool on, std::string* out) {
    if (on != inReverse_) {
      out->append(on ? kReverse : kReverseOff);
      inReverse_ = on;
    }
  }

  // Whether column "offset" of the piece being written differs from the
  // partner's column there, by the caret line's rule.
  bool Reversed(int offset) {
    if (reversal_ != Reversal::AgainstPartner) {
      return reversal_ == Reversal::Whole;
    }
    const int64_t column = column_ + offset;
    if (byForms_) {
      // Under rules that change compared forms, the caret line of the
      // compared forms tells.
      return static_cast<std::size_t>(column) < formMarks_.size() &&
             formMarks_[static_cast<std::size_t>(column)];
    }
    while (!partnerHas_ || partnerColumn_ + partnerPiece_.width <= column) {
      if (partner_.Done()) {
        return true;  // a column only this line reaches
      }
      partnerColumn_ = partner_.Column();
      partnerPiece_ = partner_.Next();
      partnerHas_ = true;
    }
    if (piece_.tab || partnerPiece_.tab) {
      return !(piece_.tab && partnerPiece_.tab);
    }
    return column - partnerColumn_ != offset ||
           pieces_.Bytes(piece_.start, piece_.end) !=
               partner_.Bytes(partnerPiece_.start, partnerPiece_.end);
  }

  LinePieces pieces_;
  Piece piece_;
  bool hasPiece_ = false;
  int64_t column_ = 0;  // where piece_ starts
  int written_ = 0;     // of its columns, in the rows before
  Reversal reversal_;
  LinePieces partner_;
  Piece partnerPiece_;
  bool partnerHas_ = false;
  int64_t partnerColumn_ = 0;
  bool inReverse_ = false;
  bool byForms_ = false;
  std::vector<bool> formMarks_;
};

int NumberColumns(int64_t number) {
  int length = 1;
  for (; number >= 10; number /= 10) {
    ++length;
  }
  return std::max(length, kNumberWidth) + 1;
}

// One half of the rows of a line: its number and its text, row by row,
// shown as "settings" say.
class Half {
 public:
  Half(const ReportSettings& settings, const LineText* line, int64_t number,
       int columns, Reversal reversal, const LineText* partner)
      : line_(line),
        number_(number),
        columns_(columns),
        prefix_(line == nullptr ? 0 : NumberColumns(number)),
        rows_(line == nullptr ? std::string_view()
                              : ShownText(*line, settings.stripTrailingBlanks),
              settings.characterSet, reversal,
              partner == nullptr
                  ? std::string_view()
                  : ShownText(*partner, settings.stripTrailingBlanks)) {}

  // Whether rows are left after the first.
  bool More() const {
    return line_ != nullptr && prefix_ < columns_ && !rows_.Done();
  }

  // Appends the half of the next row, wrapped or cut.
  void AppendRow(bool first, bool wrap, std::string* out) {
    if (line_ == nullptr || (!first && rows_.Done())) {
      out->append(static_cast<std::size_t>(columns_), ' ');
      return;
    }
    if (prefix_ >= columns_) {
      // Only a number too wide for its half: it is cut as a text is.
      std::string number;
      AppendLineNumber(number_, &number);
      *out += FitColumns(number, columns_, CharacterSet::Bytes);
      return;
    }
    if (first) {
      AppendLineNumber(number_, out);
    } else {
      out->append(static_cast<std::size_t>(prefix_ - 1), ' ');
      *out += kContinuationMark;
    }
    if (wrap) {
      rows_.AppendRow(columns_ - prefix_, out);
    } else {
      rows_.AppendCut(columns_ - prefix_, out);
    }
  }

 private:
  const LineText* line_;
  int64_t number_;
  int columns_;
  int prefix_;
  HalfRows rows_;
};

}  // namespace

void AppendLineNumber(int64_t number, std::string* out) {
  if (FastNumberFits(number, kNumberWidth)) {
    // Digits made as one word rather than a byte at a time, which the
    // copy into the row, loading them wide at once, would stall on.
    // The blank goes on apart: stored into the word's bytes it would
    // stall that copy too.
    char field[kFastNumberRoom];
    const char* end = PutFastNumber(field, number, kNumberWidth);
    out->append(field, static_cast<std::size_t>(end - field));
    *out += ' ';
    return;
  }
  AppendLineNumberPlain(number, out);
}

void AppendLineNumberPlain(int64_t number, std::string* out) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = end;
  *--first = ' ';
  do {
    *--first = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (end - first < kNumberWidth + 1) {
    *--first = ' ';
  }
  out->append(first, static_cast<std::size_t>(end - first));
}

std::string FitColumns(std::string_view text, int columns, CharacterSet set) {
  std::string out;
  if (columns > 0) {
    HalfRows(text, set, Reversal::None, {}).AppendCut(columns, &out);
  }
  return out;
}

std::vector<std::string> WrapColumns(std::string_view text, int columns,
                                     CharacterSet set, Reversal reversal,
                                     std::string_view partner) {
  std::vector<std::string> rows;
  HalfRows half(text, set, reversal, partner);
  do {
    rows.emplace_back();
    half.AppendRow(columns, &rows.back());
  } while (!half.Done());
  return rows;
}

namespace {

// Whether every byte of "text" is printable ASCII (0x20 to 0x7E): a
// character of one column under every character set, no tab, nothing
// shown in another form. Eight bytes at a time.
bool PrintableAscii(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    // A byte below 0x20, then one of 0x7F or above.
    const uint64_t low = (word - 0x20 * kOnes) & ~word;
    const uint64_t high = word | ((word & ~kHighs) + kOnes);
    if (((low | high) & kHighs) != 0) {
      return false;
    }
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c >= 0x7F) {
      return false;
    }
  }
  return true;
}

// The most bytes of rows the plain form builds for one pair of lines:
// longer lines take the general form, which writes rows out as it goes.
constexpr std::size_t kPlainRowsAtMost = kRowsWrittenAt;

// The blanks a number's word takes after its field.
constexpr uint64_t kBlankWord = 0x2020202020202020;

// One half of the rows of a line of printable ASCII: its number, and its
// text a byte a column.
struct PlainHalf {
  std::string_view text;
  int64_t number = 0;
  uint64_t numberWord = 0;  // the number and blanks, where it is packed
  bool packed = false;
  int prefix = 0;  // the number's columns with the blank after it
  int room = 0;    // the columns for text
  int64_t rows = 0;

  // Lays out the half of "columns" columns for "line" (null: none), its
  // number packed in "*last" where it fits; false where the plain form
  // does not serve it.
  [[gnu::always_inline]] bool Lay(const LineText* line, int64_t lineNumber,
                                  int columns, bool wrap,
                                  bool stripTrailingBlanks,
                                  PackedNumber* last) {
    if (line == nullptr) {
      return true;
    }
    text = ShownText(*line, stripTrailingBlanks);
    number = lineNumber;
    // The number's word is stored whole: the half holds its eight bytes.
    packed = FastNumberFits(lineNumber, kNumberWidth) &&
             columns >= static_cast<int>(kFastNumberRoom);
    if (packed) {
      PackNextNumber(lineNumber, last);
      const int64_t field = std::max<int64_t>(kNumberWidth, last->used);
      numberWord = last->text >> (8 * (kFastNumberRoom - field));
      if (field < static_cast<int64_t>(kFastNumberRoom)) {
        numberWord |= kBlankWord << (8 * field);
      }
      prefix = static_cast<int>(field) + 1;
    } else {
      prefix = NumberColumns(lineNumber);
    }
    if (prefix >= columns) {
      return false;
    }
    room = columns - prefix;
    // A wrapped line shows whole, and one longer than the rows the fast
    // way builds at once goes the other; of a cut line, the first bytes
    // that fill the room and the one after tell all that shows.
    std::string_view shown = text;
    if (!wrap) {
      shown = text.substr(0, static_cast<std::size_t>(room) + 1);
    } else if (text.size() > kPlainRowsAtMost) {
      return false;
    }
    if (!PrintableAscii(shown)) {
      return false;
    }
    rows = 1;
    if (wrap && text.size() > static_cast<std::size_t>(room)) {
      rows = static_cast<int64_t>((text.size() + room - 1) /
                                  static_cast<std::size_t>(room));
    }
    return true;
  }

  // Writes row "r" of the half into "at", whose columns are blanks.
  void Put(int64_t r, bool wrap, char* at) const {
    if (r >= rows) {
      return;
    }
    if (r > 0) {
      at[prefix - 1] = kContinuationMark;
    } else if (packed) {
      std::memcpy(at, &numberWord, sizeof numberWord);
    } else {
      char* digit = at + prefix - 1;
      int64_t rest = number;
      do {
        *--digit = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest > 0);
    }
    const auto width = static_cast<std::size_t>(room);
    if (wrap) {
      const std::string_view part =
          text.substr(static_cast<std::size_t>(r) * width, width);
      std::memcpy(at + prefix, part.data(), part.size());
    } else if (text.size() <= width) {
      std::memcpy(at + prefix, text.data(), text.size());
    } else {
      std::memcpy(at + prefix, text.data(), width - 1);
      at[prefix + room - 1] = kCutMark;
    }
  }
};

// Puts the rows of "a" beside "b" the fast way into blank bytes that
// "room(bytes)" gives (null: none), the sides' numbers packed in
// "packedA" and "packedB"; false, with nothing put, where the fast way
// does not serve or "room" gives none.
template <typename Room>
bool PutPlainRows(const ReportSettings& settings, PackedNumber* packedA,
                  PackedNumber* packedB, const LineText* a, int64_t numberA,
                  const LineText* b, int64_t numberB, char marker, Room room) {
  if (settings.colour && marker != ' ') {
    return false;
  }
  const int width = settings.width;
  const int left = (width - 3) / 2;
  const int right = width - 3 - left;
  const bool wrap = marker != ' ';
  const bool strip = settings.stripTrailingBlanks;
  PlainHalf halfA;
  PlainHalf halfB;
  if (!halfA.Lay(a, numberA, left, wrap, strip, packedA) ||
      !halfB.Lay(b, numberB, right, wrap, strip, packedB)) {
    return false;
  }
  const int64_t rows = std::max<int64_t>({1, halfA.rows, halfB.rows});
  const auto rowBytes = static_cast<std::size_t>(width) + 1;
  // No overflow: a wrapped line takes at most kPlainRowsAtMost bytes, so
  // as many rows and one more.
  if (static_cast<std::size_t>(rows) * rowBytes > kPlainRowsAtMost) {
    return false;
  }
  char* row = room(static_cast<std::size_t>(rows) * rowBytes);
  if (row == nullptr) {
    return false;
  }
  for (int64_t r = 0; r < rows; ++r, row += rowBytes) {
    halfA.Put(r, wrap, row);
    row[left + 1] = marker;
    halfB.Put(r, wrap, row + left + 3);
    row[width] = '\n';
  }
  return true;
}

}  // namespace

SideRows::SideRows(ReportSettings settings) : settings_(std::move(settings)) {}

bool SideRows::AppendPlain(const LineText* a, int64_t numberA,
                           const LineText* b, int64_t numberB, char marker,
                           std::string* out) {
  return PutPlainRows(settings_, &numberA_, &numberB_, a, numberA, b, numberB,
                      marker, [out](std::size_t bytes) {
                        const std::size_t start = out->size();
                        out->resize(start + bytes, ' ');
                        return out->data() + start;
                      });
}

bool SideRows::Report(const LineText* a, int64_t numberA, const LineText* b,
                      int64_t numberB, char marker) {
  // Straight into the report's buffer: the rows are not copied there
  // after they are made.
  return PutPlainRows(
      settings_, &numberA_, &numberB_, a, numberA, b, numberB, marker,
      [](std::size_t bytes) -> char* {
        char* at = reportRoom.next;
        if (bytes > static_cast<std::size_t>(reportRoom.end - at)) {
          return nullptr;
        }
        std::memset(at, ' ', bytes);
        reportRoom.next = at + bytes;
        return at;
      });
}

void SideRows::Append(const LineText* a, int64_t numberA, const LineText* b,
                      int64_t numberB, char marker, std::string* out,
                      bool writeOut) {
  if (!AppendPlain(a, numberA, b, numberB, marker, out)) {
    AppendSideRowsPlain(settings_, a, numberA, b, numberB, marker, out,
                        writeOut);
  }
}

void AppendSideRowsPlain(const ReportSettings& settings, const LineText* a,
                         int64_t numberA, const LineText* b, int64_t numberB,
                         char marker, std::string* out, bool writeOut) {
  const int left = (settings.width - 3) / 2;
  const int right = settings.width - 3 - left;
  // A line of a block differs where the caret line says; one that has no
  // partner differs in every column.
  Reversal reversal = Reversal::None;
  if (settings.colour && marker != ' ') {
    reversal = marker == '|' ? Reversal::AgainstPartner : Reversal::Whole;
  }
  const bool wrap = marker != ' ';
  Half halfA(settings, a, numberA, left, reversal, b);
  Half halfB(settings, b, numberB, right, reversal, a);
  bool first = true;
  do {
    halfA.AppendRow(first, wrap, out);
    const char between[3] = {' ', marker, ' '};
    out->append(between, 3);
    halfB.AppendRow(first, wrap, out);
    *out += '\n';
    first = false;
    if (writeOut && out->size() >= kRowsWrittenAt) {
      ReportText(*out);
      out->clear();
    }
  } while (wrap && (halfA.More() || halfB.More()));
}

SideBySide::SideBySide(ReportSettings settings)
    : settings_(std::move(settings)),
      width_(settings_.width),
      colour_(settings_.colour),
      rows_(settings_) {}

void SideBySide::StartReport(const ReportInputs& inputs) {
  inputs_ = inputs;
  const int left = (width_ - 3) / 2;
  const int right = width_ - 3 - left;
  const CharacterSet set = settings_.characterSet;
  std::string row =
      FitColumns(PatchName(*inputs.a, settings_.labels.a).shown, left, set) +
      "   " +
      FitColumns(PatchName(*inputs.b, settings_.labels.b).shown, right, set);
  if (colour_) {
    row = std::string(kBold) + row + std::string(kReset);
  }
  ReportLine(row);
}

void SideBySide::WriteBinaryDifference(uint64_t) {
  ReportLine(FitColumns(
      "Binary files " + PatchName(*inputs_.a, settings_.labels.a).shown +
          " and " + PatchName(*inputs_.b, settings_.labels.b).shown + " differ",
      width_, settings_.characterSet));
}

void SideBySide::WriteRows(const LineText* a, int64_t numberA,
                           const LineText* b, int64_t numberB, char marker) {
  // Rows built before (a folded stretch's) go first.
  if (!row_.empty()) {
    ReportText(row_);
    row_.clear();
  }
  if (rows_.Report(a, numberA, b, numberB, marker)) {
    return;
  }
  rows_.Append(a, numberA, b, numberB, marker, &row_, true);
  ReportText(row_);
  row_.clear();
}

StretchShown ShowStretch(int64_t count, bool blockBefore, bool blockAfter) {
  const int64_t n = kSideBySideContext;
  StretchShown shown;
  shown.head = blockBefore ? std::min(n, count) : 0;
  shown.tail = blockAfter ? std::min(n, count - shown.head) : 0;
  shown.folded = count - shown.head - shown.tail;
  if (shown.folded <= 2) {
    shown = {count, 0, 0};
  }
  return shown;
}

void SideBySide::WriteStretch(const EqualStretch& stretch, bool blockAfter) {
  // The folded lines make one row.
  const auto [head, tail, folded] =
      ShowStretch(stretch.count, blockSeen_, blockAfter);
  auto show = [&](int64_t i) {
    const LinePair* pair = stretch.Pair(i);
    WriteRows(&pair->a, stretch.firstA + i, &pair->b, stretch.firstB + i, ' ');
  };
  for (int64_t i = 0; i < head; ++i) {
    show(i);
  }
  if (folded > 0) {
    std::string note = "(" + std::to_string(folded) + " equal lines)";
    row_.append(kNumberWidth + 1, ' ');
    row_ += FitColumns(note, width_ - kNumberWidth - 1, settings_.characterSet);
    row_ += '\n';
  }
  for (int64_t i = stretch.count - tail; i < stretch.count; ++i) {
    show(i);
  }
  ReportText(row_);
  row_.clear();
}

void SideBySide::WriteBlock(const Block& block) {
  // Lines the search left out stand where they are, unmarked, and set no
  // equal lines around them apart as a difference does.
  WriteStretch(*block.before, !block.ignored);
  blockSeen_ = !block.ignored;
  BlockRows rows(block, settings_.stripTrailingBlanks);
  for (BlockRow row; rows.Next(&row);) {
    LineText a;
    LineText b;
    if (row.a != nullptr) {
      a = TextOf(row.a);
    }
    if (row.b != nullptr) {
      b = TextOf(row.b);
    }
    const char marker = block.ignored      ? ' '
                        : row.a == nullptr ? '>'
                        : row.b == nullptr ? '<'
                                           : '|';
    WriteRows(row.a != nullptr ? &a : nullptr, block.a.firstLine + row.indexA,
              row.b != nullptr ? &b : nullptr, block.b.firstLine + row.indexB,
              marker);
  }
  ReportText(row_);
  row_.clear();
}

void SideBySide::EndReport(const EqualStretch& after, const RunOutcome&) {
  WriteStretch(after, false);
}

}  // namespace duotext
