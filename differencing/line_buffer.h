#ifndef DUOTEXT_DIFFERENCING_LINE_BUFFER_H_
#define DUOTEXT_DIFFERENCING_LINE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "differencing/line_hash.h"
#include "differencing/run_state.h"
#include "platform/text_input.h"
#include "platform/text_ring.h"

namespace duotext {

// Characters of a line that are kept and compared unless the run says
// otherwise (runState.comparedWidth).
constexpr int kComparedWidth = 140;

// What one line record counts against the record heap's capacity besides
// its text's room, whatever its size in memory: a 4-byte link, a length
// byte and the length byte of the counted string. The heap figures of the
// report and the point where the heap runs out follow from it.
constexpr int64_t kRecordOverhead = 6;

// A record at the default width: 146 bytes.
constexpr int64_t kRecordBytes = kRecordOverhead + kComparedWidth;

// One buffered line: 24 bytes. The text lies in the text ring of its
// file, so that a record takes the room of its line rather than of the
// widest line. Room(node) is what the record counts for its text: the
// width, or with whole lines the longest text it has held (twice that
// while rules that change compared forms are in force, the room of the
// form included). Stored(node) bytes of the line lie at "text", as
// runState.keptText keeps it (for the compared text of a line cut at the
// width, with its trailing blanks); the first "length" of them are the
// compared text. Its compared form, the bytes the search compares, is the
// compared text itself unless a rule changed it, and then a copy of its
// own right after the stored bytes. Most lines store their compared text
// and nothing else, and then the record holds all there is to know; a
// line that stores more, or whose form is a copy, has a LineHeader with
// those lengths right before its text in the ring, and kHeaderBeforeText
// set in "roomAndHeader". A search keeps the hashes of the lines it holds
// itself (differencing/search_index.cc): the walk in step compares texts
// and needs none.
struct LineNode {
  LineNode* next;
  char* text;
  uint32_t length;
  uint32_t roomAndHeader;
};
static_assert(sizeof(LineNode) == 24);

// The lengths of a line that stores more than its compared text, or whose
// compared form is a copy after its stored bytes: "stored" bytes lie at
// the text, and "form" holds the form's length, with kFormAfterText set
// when it is the copy (the form is the compared text otherwise, and
// "form" its length).
struct LineHeader {
  uint32_t stored;
  uint32_t form;
};

// The bit of LineNode::roomAndHeader that says a LineHeader lies before
// the text. The record heap holds less than 2^31 bytes, so rooms never
// reach it.
constexpr uint32_t kHeaderBeforeText = uint32_t{1} << 31;

// The bit of LineHeader::form that puts the form after the stored bytes.
// A line's bytes are counted in 32 bits and its form is no longer than
// them, so lengths never reach it.
constexpr uint32_t kFormAfterText = uint32_t{1} << 31;

// What the record "node" counts against the record heap for its text.
inline uint32_t Room(const LineNode* node) {
  return node->roomAndHeader & ~kHeaderBeforeText;
}

// Sets the room of "node", leaving what it says of its text as it is.
inline void SetRoom(LineNode* node, uint32_t room) {
  node->roomAndHeader = (node->roomAndHeader & kHeaderBeforeText) | room;
}

// Whether a LineHeader lies before the text of "node".
inline bool HasLineHeader(const LineNode* node) {
  return (node->roomAndHeader & kHeaderBeforeText) != 0;
}

// The header before the text of "node". REQUIRES: HasLineHeader(node).
// Texts lie in the ring at any byte, so the header is copied out.
inline LineHeader HeaderOf(const LineNode* node) {
  LineHeader header;
  std::memcpy(&header, node->text - sizeof header, sizeof header);
  return header;
}

// The number of bytes of the line kept at the text of "node".
inline uint32_t Stored(const LineNode* node) {
  return HasLineHeader(node) ? HeaderOf(node).stored : node->length;
}

// The length of the compared form of "node".
inline uint32_t FormLength(const LineNode* node) {
  return HasLineHeader(node) ? HeaderOf(node).form & ~kFormAfterText
                             : node->length;
}

// The compared form of "node": what the search compares and hashes.
inline std::string_view FormOf(const LineNode* node) {
  if (!HasLineHeader(node)) {
    return std::string_view(node->text, node->length);
  }
  const LineHeader header = HeaderOf(node);
  return std::string_view(
      node->text + ((header.form & kFormAfterText) != 0 ? header.stored : 0),
      header.form & ~kFormAfterText);
}

// The bytes of the ring that the line of "node" takes: its header, its
// stored bytes and its form's copy.
inline std::string_view RingBytesOf(const LineNode* node) {
  if (!HasLineHeader(node)) {
    return std::string_view(node->text, node->length);
  }
  const LineHeader header = HeaderOf(node);
  const std::size_t extent =
      header.stored +
      ((header.form & kFormAfterText) != 0 ? header.form & ~kFormAfterText : 0);
  return std::string_view(node->text - sizeof header, sizeof header + extent);
}

// The keyed hash of the compared form of "node".
inline uint32_t FormHash(const LineNode* node) {
  const std::string_view form = FormOf(node);
  return LineHash(form.data(), form.size());
}

// Whether the compared forms of two lines are equal: their lengths, then
// their bytes. Short forms are compared here, byte by byte: the newest
// lines lie at the text ring's write frontier, and the library's vector
// compare reads past a text's end into the page after it, which, never
// written yet, costs the processor a page walk each time.
inline bool SameText(const LineNode* a, const LineNode* b) {
  const std::string_view aForm = FormOf(a);
  const std::string_view bForm = FormOf(b);
  if (aForm.size() != bForm.size()) {
    return false;
  }
  const char* x = aForm.data();
  const char* y = bForm.data();
  if (aForm.size() > 16) {
    return std::memcmp(x, y, aForm.size()) == 0;
  }
  for (std::size_t at = 0; at < aForm.size(); ++at) {
    if (x[at] != y[at]) {
      return false;
    }
  }
  return true;
}

// The line buffer of one input file: the chain of records from "head"
// (the oldest line still needed) to "tail" (the newest line read), and
// "cursor", the current line. A null cursor stands before the first line
// (while "endOfInput" is false) or past the last one. Once past the end,
// "cursorLine" is the last line's number + 1. Lines after the cursor may
// be buffered already; they stay until the cursor has passed them.
struct FileState {
  char letter;
  LineNode* cursor;
  LineNode* head;
  LineNode* tail;
  int64_t cursorLine;
  int64_t headLine;
  int64_t tailLine;
  // The input has no further line.
  bool endOfInput;
  // The input the lines come from, bound to its file before it is opened.
  TextInput input;
  // The texts of the buffered lines, in file order from the head's on, in
  // a ring that grows while a search holds more.
  TextRing ring;
  // While the texts wrap round the ring, the first record whose text was
  // placed at the ring's start: from it to the tail lie the texts that a
  // growth of the ring moves.
  LineNode* wrapped;
};

// The line buffers of a comparison are each thread's own, so that two
// comparisons can run at once on two threads.

// File a and file b, each with the input its lines come from. Each is
// built on its thread's first use, and a use from another file calls a
// function that tests for that: the loops over lines reach them through
// pointers taken once, or through the pointers they are handed.
extern thread_local FileState fileA;
extern thread_local FileState fileB;

// Released records, the most recently released first. Reused before any
// record is taken from the heap.
extern constinit thread_local LineNode* freeNodes;

// Empties the buffer of "file" (links null, numbers 0; "letter" is left
// alone), opens its input (already bound to its name) from its beginning
// and sets "endOfInput" from its end-of-file test. An open failure ends
// the program through IoErrorStop.
void OpenLineBuffer(FileState* file);

// Opens the inputs of fileA and fileB (already bound), letters
// 'a' and 'b', and gives the run's flags their starting values:
// binaryFiles when either input holds a NUL byte among its first
// kLineEndProbeBytes, longLineSeen false, endReached when either file is
// empty, noDifferences true, freeNodes empty, heapAtStart the heap's
// largest free block now. Files compared as bytes are read from their
// first byte by CompareBinaryFiles, and only a file of no bytes is empty.
void OpenBothFiles();

// AdvanceCursor for a cursor that leaves its tail, stands past the end or
// before the first line.
void AdvanceCursorFromTail(FileState* file);

// Moves the cursor of "file" to its next position, reading a line when
// the cursor leaves the tail. Sets runState.endReached when the cursor
// runs off the end or is already past it; never clears it.
inline void AdvanceCursor(FileState* file) {
  // Within the buffered lines a step reads nothing and sets no flag.
  if (file->cursor != nullptr && file->cursor != file->tail) {
    file->cursor = file->cursor->next;
    ++file->cursorLine;
    return;
  }
  AdvanceCursorFromTail(file);
}

// True when the cursor is past the last line of a file that has no
// further line.
inline bool AtEnd(const FileState* file) {
  return file->cursor == nullptr && file->endOfInput;
}

// Releases the lines before the cursor of "file" onto freeNodes, newest
// on top, and empties the buffer when the cursor is past the end.
void ReleaseLines(FileState* file);

// Puts the cursor of "file" back on its head and returns the number of
// positions from the head to where the cursor stood, both included (a
// cursor past the end counts that end as one). Recomputes
// runState.endReached from both files.
int64_t RewindCursor(FileState* file);

// RewindCursor on "file", "other" being the other file: inline, with no
// look-up of the files, for the scans, each of which starts with it.
inline int64_t RewindCursorBeside(FileState* file, const FileState* other) {
  const int64_t count = file->cursorLine + 1 - file->headLine;
  file->cursor = file->head;
  file->cursorLine = file->headLine;
  runState.endReached = AtEnd(file) || AtEnd(other);
  return count;
}

// Passes over the lines after both cursors that the two inputs hold byte
// for byte alike, as the walk in step would pass them, but without reading
// them into records: the line numbers, endOfInput and longLineSeen end as
// that walk leaves them with the cursors on the last line passed. Only
// while the walk is in its steady state: both cursors on equal lines that
// are their buffers' only ones, no line read ahead, neither input at its
// end, and two records waiting on freeNodes, so that the walk would take
// no record from the heap. With whole lines, the records' rooms and the
// heap end as the walk leaves them; lines whose rooms would run the heap
// out are left to the walk, which stops there, and no stretch is passed
// after them. Returns how many lines were passed (0 when the state does
// not allow it); the cursors' records keep the text they had, so
// AdvanceCursor on both files must follow before anything reads them.
// With records that keep whole lines (runState.keptText) the rooms follow
// the lines' stored lengths, as with whole lines. While equal lines are
// kept for the writer (runState.contextLines), the lines passed are noted
// as the walk would note them, and nothing is passed while the stretch
// after a block still lacks its first lines.
int64_t SkipEqualStretch();

// Returns the compared length of a line whose text, without its line end,
// is "content": its first runState.comparedWidth characters (all of them
// for 0), without trailing blanks when they are stripped. "longLine" says
// whether it had comparedWidth characters or more.
std::size_t ComparedLength(std::string_view content, bool* longLine);

// Ends the program when the record heap is exhausted: the message on the
// report stream, the report flushed, exit status 2.
[[noreturn]] void HeapExhaustedStop();

// Part of ResetEngine: closes both inputs and gives them back their
// initial state (read buffers of the default size included), empties both
// buffers, gives their text rings back and forgets freeNodes (the records
// stay with the record heap).
void ResetLineBuffers();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_LINE_BUFFER_H_
