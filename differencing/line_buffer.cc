#include "differencing/line_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "differencing/compared_form.h"
#include "differencing/context_lines.h"
#include "differencing/equal_lines.h"
#include "differencing/run_state.h"
#include "platform/io_stop.h"
#include "platform/record_heap.h"
#include "platform/text_input.h"

namespace duotext {

thread_local FileState fileA;
thread_local FileState fileB;
constinit thread_local LineNode* freeNodes = nullptr;

namespace {

// What the reading of lines keeps between lines, besides the buffers.
struct LineReading {
  // Whole lines are read here before they have a record.
  std::string wholeLine;
  // A stretch would have run the heap out, so the walk goes on line by
  // line to where it does.
  bool stretchesRefused = false;
};
thread_local LineReading reading;

// Takes a record whose text has "room" bytes counted, the most recently
// released one first (its room grown when it is smaller); the heap is
// consulted only when none waits, or when a room grows.
LineNode* TakeLineNode(std::size_t room) {
  if (freeNodes != nullptr) {
    LineNode* node = freeNodes;
    if (Room(node) < room) {
      int64_t more = static_cast<int64_t>(room - Room(node));
      if (LargestFreeBlock() <= more) {
        HeapExhaustedStop();
      }
      CountMoreBytes(more);
      SetRoom(node, static_cast<uint32_t>(room));
    }
    freeNodes = node->next;
    return node;
  }
  const int64_t bytes = kRecordOverhead + static_cast<int64_t>(room);
  // A heap the system cannot back is as exhausted as a full one.
  void* record = LargestFreeBlock() <= bytes
                     ? nullptr
                     : TakeRecord(sizeof(LineNode), alignof(LineNode), bytes);
  if (record == nullptr) {
    HeapExhaustedStop();
  }
  LineNode* node = static_cast<LineNode*>(record);
  node->roomAndHeader = static_cast<uint32_t>(room);
  return node;
}

// The live texts of "file" as offsets into its ring: from the head's
// text (its header first) to the end of the tail's.
std::size_t RingStart(const FileState* file) {
  return static_cast<std::size_t>(RingBytesOf(file->head).data() -
                                  file->ring.bytes);
}
std::size_t RingEnd(const FileState* file) {
  const std::string_view bytes = RingBytesOf(file->tail);
  return static_cast<std::size_t>(bytes.data() + bytes.size() -
                                  file->ring.bytes);
}

// What a record counts for a text of "bytes": as much again for its
// compared form while rules that change forms are in force.
std::size_t CountedRoom(std::size_t bytes) {
  return FormsDiffer() ? 2 * bytes : bytes;
}

// The room a text of "textRoom" bytes takes in the ring, with room for
// its compared form after it while rules that change forms are in force,
// and for the header that SetLengths may put before it.
std::size_t RingRoom(std::size_t textRoom) {
  return sizeof(LineHeader) +
         (FormsDiffer() ? textRoom + MostFormBytes(textRoom) : textRoom);
}

// Doubles the text ring of "file" and points the buffered lines whose
// texts moved at where they went: those that had wrapped round to the
// ring's start, or every one when the mapping itself moved.
void GrowRing(FileState* file) {
  // Offsets are taken as integers: the old addresses are no longer valid
  // once the mapping has moved.
  const uintptr_t old = reinterpret_cast<uintptr_t>(file->ring.bytes);
  const std::size_t oldSize = file->ring.size;
  std::size_t start = 0;
  std::size_t end = 0;
  if (file->tail != nullptr) {
    start = RingStart(file);
    end = RingEnd(file);
  }
  LineNode* node = nullptr;
  if (GrowTextRing(&file->ring, start, end)) {
    node = file->tail == nullptr ? nullptr : file->head;
  } else if (end < start) {
    node = file->wrapped;
  }
  for (; node != nullptr; node = node->next) {
    std::size_t at = reinterpret_cast<uintptr_t>(node->text) - old;
    node->text = file->ring.bytes + GrownOffset(at, start, end, oldSize);
  }
}

// Places the text of "node", the next line of "file", in its ring: "room"
// bytes after the tail's text, or at the ring's start when that is free,
// the ring grown when neither is.
void PlaceText(FileState* file, LineNode* node, std::size_t room) {
  if (file->ring.bytes == nullptr) {
    MapTextRing(&file->ring);
  }
  if (file->tail == nullptr) {
    while (file->ring.size < room) {
      GrowRing(file);
    }
    node->text = file->ring.bytes;
    return;
  }
  for (;;) {
    std::size_t at =
        FindRingRoom(file->ring, RingStart(file), RingEnd(file), room);
    if (at != kNoRingRoom) {
      if (at == 0) {
        file->wrapped = node;
      }
      node->text = file->ring.bytes + at;
      return;
    }
    GrowRing(file);
  }
}

// Reads the next line of "input" into "text", which has room for the
// most bytes "width" characters take, and returns the bytes of its first
// "width" characters; a line of that many characters or more is long.
std::size_t ReadCutLine(TextInput* input, char* text, int width) {
  const CharacterSet set = runState.characterSet;
  std::size_t room = MostBytesOf(static_cast<std::size_t>(width), set);
  std::size_t length = ReadLineText(input, text, room);
  CharacterCut cut =
      CutCharacters(std::string_view(text, std::min(room, length)),
                    static_cast<std::size_t>(width), set);
  if (cut.full) {
    runState.longLineSeen = true;
  }
  return cut.bytes;
}

// Reads the next line of "file" whole into its record, whose room is
// what the record keeps of it: the compared text with whole lines, or the
// line as runState.keptText says; "storedBytes" is set to that. A line
// longer than the heap could still hold is never held: the record it
// needs stops the run.
LineNode* ReadWholeLineNode(FileState* file, std::size_t* storedBytes) {
  std::string& wholeLine = reading.wholeLine;
  int64_t most = LargestFreeBlock() + 1;
  if (freeNodes != nullptr) {
    most += Room(freeNodes);
  }
  WholeLine line =
      ReadWholeLine(&file->input, &wholeLine,
                    static_cast<std::size_t>(std::max<int64_t>(most, 0)));
  std::size_t stored = 0;
  switch (runState.keptText) {
    case KeptText::Compared:
      // Noting hidden changes, a record keeps the trailing blanks it does
      // not compare, and counts them.
      stored = runState.stripTrailingBlanks && !runState.noteHiddenChanges
                   ? line.stripped
                   : line.length;
      break;
    case KeptText::WholeText:
      stored = line.length;
      break;
    case KeptText::WithLineEnd:
      // With line-feed ends the text read holds the CR of a CR LF end;
      // a text cut short at "most" stops the run below.
      if (line.ended && wholeLine.size() < static_cast<std::size_t>(most)) {
        wholeLine += '\n';
      }
      stored = std::max(wholeLine.size(), line.length + line.ended);
      break;
  }
  LineNode* node = TakeLineNode(CountedRoom(stored));
  PlaceText(file, node, RingRoom(stored));
  std::memcpy(node->text, wholeLine.data(), stored);
  *storedBytes = stored;
  if (runState.keptText == KeptText::Compared) {
    node->length = static_cast<uint32_t>(
        runState.stripTrailingBlanks ? line.stripped : line.length);
  } else if (runState.compareLineEnds) {
    node->length = static_cast<uint32_t>(stored);
  } else {
    bool longLine = false;
    node->length = static_cast<uint32_t>(ComparedLength(
        std::string_view(wholeLine.data(), line.length), &longLine));
    if (longLine) {
      runState.longLineSeen = true;
    }
  }
  return node;
}

// Returns the compared form of "node", whose text of "stored" bytes has
// just been read, as LineHeader::form holds it: placed after the stored
// bytes when a rule changes it. Lines compared with their line ends keep
// the line end out of the rules and in the form.
uint32_t PlaceComparedForm(LineNode* node, std::size_t stored) {
  if (!FormsDiffer()) {
    return node->length;
  }
  std::string_view compared(node->text, node->length);
  const bool lineEnd = runState.compareLineEnds && compared.ends_with('\n');
  if (lineEnd) {
    compared.remove_suffix(1);
  }
  char* const form = node->text + stored;
  std::size_t length = WriteComparedForm(compared, form);
  if (length == kSameForm) {
    return node->length;
  }
  if (lineEnd) {
    form[length++] = '\n';
  }
  return static_cast<uint32_t>(length) | kFormAfterText;
}

// Gives "node", whose text of "stored" bytes and compared form "form" (as
// LineHeader::form holds it) have just been written at its text, a header
// when they are more than its compared text: the bytes move up by the
// header's room, which RingRoom left free after them, and the header goes
// before them.
void SetLengths(LineNode* node, std::size_t stored, uint32_t form) {
  if (stored == node->length && form == node->length) {
    node->roomAndHeader &= ~kHeaderBeforeText;
    return;
  }
  const LineHeader header{static_cast<uint32_t>(stored), form};
  const std::size_t extent =
      stored + ((form & kFormAfterText) != 0 ? form & ~kFormAfterText : 0);
  std::memmove(node->text + sizeof header, node->text, extent);
  std::memcpy(node->text, &header, sizeof header);
  node->text += sizeof header;
  node->roomAndHeader |= kHeaderBeforeText;
}

// Appends the next line of the input to the buffer, unless the input has
// no further line.
void ReadLine(FileState* file) {
  if (file->endOfInput) {
    return;
  }
  const int width = runState.comparedWidth;
  LineNode* node;
  std::size_t stored = 0;
  if (width == 0 || runState.keptText != KeptText::Compared) {
    node = ReadWholeLineNode(file, &stored);
  } else {
    const std::size_t most =
        MostBytesOf(static_cast<std::size_t>(width), runState.characterSet);
    node = TakeLineNode(CountedRoom(static_cast<std::size_t>(width)));
    PlaceText(file, node, RingRoom(most));
    std::size_t length = ReadCutLine(&file->input, node->text, width);
    // The blanks stay after the compared text, in the room the text has
    // anyway, so that a pair held equal without them can be told apart.
    stored = length;
    if (runState.stripTrailingBlanks) {
      while (length > 0 && node->text[length - 1] == ' ') {
        --length;
      }
    }
    node->length = static_cast<uint32_t>(length);
  }
  SetLengths(node, stored, PlaceComparedForm(node, stored));
  node->next = nullptr;
  if (file->tail == nullptr) {
    file->head = node;
    file->headLine = 1;
    file->tailLine = 1;
  } else {
    file->tail->next = node;
    ++file->tailLine;
  }
  file->tail = node;
  file->endOfInput = InputAtEnd(&file->input);
}

// The first bytes of "input" hold a NUL.
bool HoldsNul(const TextInput& input) {
  return ProbedBytes(input).find('\0') != std::string_view::npos;
}

// Opens "input" as the run reads its lines.
void OpenRunLines(TextInput* input) {
  input->everyByteText = runState.everyByteText;
  OpenLines(input, runState.lfLineEndsOnly);
}

}  // namespace

std::size_t ComparedLength(std::string_view content, bool* longLine) {
  std::size_t length = content.size();
  *longLine = false;
  if (runState.comparedWidth > 0) {
    CharacterCut cut =
        CutCharacters(content, static_cast<std::size_t>(runState.comparedWidth),
                      runState.characterSet);
    *longLine = cut.full;
    length = cut.bytes;
  }
  if (runState.stripTrailingBlanks) {
    while (length > 0 && content[length - 1] == ' ') {
      --length;
    }
  }
  return length;
}

void OpenLineBuffer(FileState* file) {
  file->cursor = file->head = file->tail = nullptr;
  file->cursorLine = file->headLine = file->tailLine = 0;
  OpenRunLines(&file->input);
  file->endOfInput = InputAtEnd(&file->input);
}

void OpenBothFiles() {
  for (FileState* file : {&fileA, &fileB}) {
    file->cursor = file->head = file->tail = nullptr;
    file->cursorLine = file->headLine = file->tailLine = 0;
    OpenRunLines(&file->input);
  }
  ResetContextLines();
  runState.binaryFiles =
      !runState.textAlways && (HoldsNul(fileA.input) || HoldsNul(fileB.input));
  for (FileState* file : {&fileA, &fileB}) {
    file->endOfInput = runState.binaryFiles ? ProbedBytes(file->input).empty()
                                            : InputAtEnd(&file->input);
  }
  reading.stretchesRefused = false;
  fileA.letter = 'a';
  fileB.letter = 'b';
  runState.longLineSeen = false;
  runState.equalByCut = false;
  runState.equalByBlanks = false;
  runState.endReached = fileA.endOfInput || fileB.endOfInput;
  runState.noDifferences = true;
  freeNodes = nullptr;
  runState.heapAtStart = static_cast<int32_t>(LargestFreeBlock());
  SeedLineHashes();
}

void AdvanceCursorFromTail(FileState* file) {
  if (file->cursor != nullptr) {
    if (file->cursor == file->tail) {
      ReadLine(file);
    }
    file->cursor = file->cursor->next;
    if (file->cursor == nullptr) {
      runState.endReached = true;
    }
    ++file->cursorLine;
  } else if (!file->endOfInput) {
    ReadLine(file);
    file->cursor = file->head;
    file->cursorLine = file->headLine;
  } else {
    runState.endReached = true;
  }
}

void ReleaseLines(FileState* file) {
  if (file->head == nullptr) {
    return;
  }
  for (int64_t number = file->headLine; file->head != file->cursor; ++number) {
    LineNode* node = file->head;
    if (runState.contextLines > 0) {
      NoteEqualLine(file, node, number);
    }
    file->head = node->next;
    node->next = freeNodes;
    freeNodes = node;
  }
  file->headLine = file->cursorLine;
  if (file->cursor == nullptr) {
    file->tail = nullptr;
    file->tailLine = file->cursorLine;
  }
}

int64_t RewindCursor(FileState* file) {
  return RewindCursorBeside(file, file == &fileA ? &fileB : &fileA);
}

namespace {

// The buffer of "file" holds just its cursor's line, read to its end.
bool OnlyCursorLine(const FileState* file) {
  return file->cursor != nullptr && file->head == file->cursor &&
         file->tail == file->cursor && !file->endOfInput;
}

void PassLines(FileState* file, int64_t count) {
  file->cursorLine += count;
  file->headLine += count;
  file->tailLine += count;
  file->endOfInput = InputAtEnd(&file->input);
}

// The four records the walk in step turns over in its steady state: each
// cursor's, and the two waiting on freeNodes. Each step takes the two
// free records for the next lines and gives back the two its cursors
// leave, so that the free records take the odd lines of a stretch
// (counted from its first after the cursors) and the cursors' the even
// ones.
struct SteadyRecords {
  LineNode* cursorA;
  LineNode* cursorB;
  LineNode* firstFree;
  LineNode* secondFree;
};

// The rooms those records end with once they have held a stretch's
// lines: the first and second free record's, file a's cursor's and file
// b's.
struct StretchRooms {
  uint32_t firstFree;
  uint32_t secondFree;
  uint32_t cursorA;
  uint32_t cursorB;
};

// Gives the records the rooms they are left with after "steps" steps of
// the walk in step from its steady state: records and rooms trade places
// as the free records and the cursors' do, in a cycle of four steps.
void TurnRooms(const SteadyRecords& records, const StretchRooms& rooms,
               int64_t steps) {
  StretchRooms turned = rooms;
  switch (steps % 4) {
    case 1:
      turned = {rooms.cursorB, rooms.cursorA, rooms.firstFree,
                rooms.secondFree};
      break;
    case 2:
      turned = {rooms.secondFree, rooms.firstFree, rooms.cursorB,
                rooms.cursorA};
      break;
    case 3:
      turned = {rooms.cursorA, rooms.cursorB, rooms.secondFree,
                rooms.firstFree};
      break;
  }
  SetRoom(records.firstFree, turned.firstFree);
  SetRoom(records.secondFree, turned.secondFree);
  SetRoom(records.cursorA, turned.cursorA);
  SetRoom(records.cursorB, turned.cursorB);
}

// The walk in step is in its steady state, where a stretch may be passed
// without records: see SkipEqualStretch.
bool InSteadyState(const FileState& a, const FileState& b) {
  if (reading.stretchesRefused || runState.endReached || !OnlyCursorLine(&a) ||
      !OnlyCursorLine(&b) || freeNodes == nullptr ||
      freeNodes->next == nullptr) {
    return false;
  }
  // The first lines after a block are kept from their records.
  return runState.contextLines == 0 || !StretchWantsHead();
}

// What the scan watches in the lines it passes, as the records the walk
// would take keep them: the free records take the odd lines, the
// cursors' the even ones, and a line no longer than the smaller room of
// its pair grows none. Rooms that count a form beside the text are twice
// the text's.
LineWatch WatchFor(const SteadyRecords& records) {
  LineWatch watch;
  watch.width = runState.comparedWidth;
  watch.set = runState.characterSet;
  watch.wholeLines = runState.keptText != KeptText::Compared;
  watch.stripTrailingBlanks = runState.stripTrailingBlanks &&
                              runState.keptText == KeptText::Compared &&
                              !runState.noteHiddenChanges;
  watch.withLineEnd = runState.keptText == KeptText::WithLineEnd;
  const uint32_t factor = static_cast<uint32_t>(CountedRoom(1));
  watch.longest[0] =
      std::min(Room(records.firstFree), Room(records.secondFree)) / factor;
  watch.longest[1] =
      std::min(Room(records.cursorA), Room(records.cursorB)) / factor;
  return watch;
}

// With whole lines, grows the records' rooms to what the walk would leave
// them after passing "count" lines whose longest the scan put in
// "watch", and counts the growth against the heap. False, with the rooms
// as they were, where the walk would run the heap out among these lines:
// no stretch is passed after that.
bool GrowRooms(const SteadyRecords& records, const LineWatch& watch,
               int64_t count) {
  const uint32_t factor = static_cast<uint32_t>(CountedRoom(1));
  const uint32_t odd = factor * static_cast<uint32_t>(watch.longest[0]);
  const uint32_t even = factor * static_cast<uint32_t>(watch.longest[1]);
  const StretchRooms rooms{std::max(Room(records.firstFree), odd),
                           std::max(Room(records.secondFree), odd),
                           std::max(Room(records.cursorA), even),
                           std::max(Room(records.cursorB), even)};
  const int64_t more = int64_t{rooms.firstFree} - Room(records.firstFree) +
                       rooms.secondFree - Room(records.secondFree) +
                       rooms.cursorA - Room(records.cursorA) + rooms.cursorB -
                       Room(records.cursorB);
  if (more > 0 && LargestFreeBlock() <= more) {
    reading.stretchesRefused = true;
    return false;
  }
  CountMoreBytes(more);
  TurnRooms(records, rooms, count);
  return true;
}

// Notes for the writer the "count" lines after the cursor of "file" that
// were passed without records, from "from" on in its input, and the
// cursor's own line, whose record goes back to freeNodes with the last
// line's number.
void NoteSkippedLines(FileState* file, const char* from, int64_t count) {
  const std::string_view bytes(
      from, static_cast<std::size_t>(InputWindow(file->input).data() - from));
  NoteEqualLine(file, file->cursor, file->cursorLine);
  NoteEqualBytes(file, bytes, file->cursorLine + 1, count);
}

}  // namespace

int64_t SkipEqualStretch() {
  FileState& a = fileA;
  FileState& b = fileB;
  // With two records waiting the walk never asks the heap for one, so
  // lines passed without records change no heap figure but the rooms that
  // whole lines make grow.
  if (!InSteadyState(a, b)) {
    return 0;
  }
  const SteadyRecords records{a.cursor, b.cursor, freeNodes, freeNodes->next};
  LineWatch watch = WatchFor(records);
  const EqualLines skipped = FindSkippableLines(&a.input, &b.input, &watch);
  if (skipped.count == 0 || ((watch.width == 0 || watch.wholeLines) &&
                             !GrowRooms(records, watch, skipped.count))) {
    return 0;
  }
  const char* const fromA = InputWindow(a.input).data();
  const char* const fromB = InputWindow(b.input).data();
  PassSkippableLines(&a.input, &b.input, skipped);
  if (skipped.longLine) {
    runState.longLineSeen = true;
  }
  if (runState.contextLines > 0) {
    NoteSkippedLines(&a, fromA, skipped.count);
    NoteSkippedLines(&b, fromB, skipped.count);
  }
  PassLines(&a, skipped.count);
  PassLines(&b, skipped.count);
  return skipped.count;
}

void HeapExhaustedStop() {
  AbortRun(" Run out of Heap storage. DUOTEXT aborted. ");
}

void ResetLineBuffers() {
  CloseInput(&fileA.input);
  CloseInput(&fileB.input);
  UnmapTextRing(&fileA.ring);
  UnmapTextRing(&fileB.ring);
  // Unbound inputs, with their read buffers back at the default size.
  fileA = FileState{};
  fileB = FileState{};
  freeNodes = nullptr;
  reading = LineReading{};
}

}  // namespace duotext
