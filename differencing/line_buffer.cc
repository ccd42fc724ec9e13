#include "differencing/line_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "differencing/compared_form.h"
#include "differencing/equal_lines.h"
#include "differencing/equal_stretch.h"
#include "differencing/run_state.h"
#include "platform/io_stop.h"
#include "platform/record_heap.h"
#include "platform/text_input.h"

namespace duotext {

FileState fileA;
FileState fileB;
LineNode* freeNodes = nullptr;

namespace {

// Whole lines are read here before they have a record.
std::string wholeLine;

// A stretch would have run the heap out, so the walk goes on line by
// line to where it does.
bool stretchesRefused = false;

// Takes a record whose text has "room" bytes counted, the most recently
// released one first (its room grown when it is smaller); the heap is
// consulted only when none waits, or when a room grows.
LineNode* TakeLineNode(std::size_t room) {
  if (freeNodes != nullptr) {
    LineNode* node = freeNodes;
    if (node->room < room) {
      int64_t more = static_cast<int64_t>(room - node->room);
      if (LargestFreeBlock() <= more) {
        HeapExhaustedStop();
      }
      CountMoreBytes(more);
      node->room = static_cast<uint32_t>(room);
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
  node->room = static_cast<uint32_t>(room);
  return node;
}

// The live texts of "file" as offsets into its ring: from the head's
// text to the end of the tail's.
std::size_t RingStart(const FileState* file) {
  return static_cast<std::size_t>(file->head->text - file->ring.bytes);
}
std::size_t RingEnd(const FileState* file) {
  const LineNode* tail = file->tail;
  const std::size_t extent = (tail->form & kFormAfterText) != 0
                                 ? tail->stored + FormLength(tail)
                                 : tail->stored;
  return static_cast<std::size_t>(tail->text + extent - file->ring.bytes);
}

// What a record counts for a text of "bytes": as much again for its
// compared form while rules that change forms are in force.
std::size_t CountedRoom(std::size_t bytes) {
  return FormsDiffer() ? 2 * bytes : bytes;
}

// The room a text of "textRoom" bytes takes in the ring, with room for
// its compared form after it while rules that change forms are in force.
std::size_t RingRoom(std::size_t textRoom) {
  return FormsDiffer() ? textRoom + MostFormBytes(textRoom) : textRoom;
}

// Doubles the text ring of "file" and points the buffered lines at where
// their texts went.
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
  GrowTextRing(&file->ring, start, end);
  for (LineNode* node = file->tail == nullptr ? nullptr : file->head;
       node != nullptr; node = node->next) {
    std::size_t at = reinterpret_cast<uintptr_t>(node->text) - old;
    node->text = file->ring.bytes + GrownOffset(at, start, end, oldSize);
  }
}

// Returns where the text of the next line of "file" goes: "room" bytes
// after the tail's text, or at the ring's start when that is free, the
// ring grown when neither is.
char* PlaceText(FileState* file, std::size_t room) {
  if (file->ring.bytes == nullptr) {
    MapTextRing(&file->ring);
  }
  if (file->tail == nullptr) {
    while (file->ring.size < room) {
      GrowRing(file);
    }
    return file->ring.bytes;
  }
  for (;;) {
    std::size_t at =
        FindRingRoom(file->ring, RingStart(file), RingEnd(file), room);
    if (at != kNoRingRoom) {
      return file->ring.bytes + at;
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
// line as runState.keptText says. A line longer than the heap could still
// hold is never held: the record it needs stops the run.
LineNode* ReadWholeLineNode(FileState* file) {
  int64_t most = LargestFreeBlock() + 1;
  if (freeNodes != nullptr) {
    most += freeNodes->room;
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
  node->text = PlaceText(file, RingRoom(stored));
  std::memcpy(node->text, wholeLine.data(), stored);
  node->stored = static_cast<uint32_t>(stored);
  if (runState.keptText == KeptText::Compared) {
    node->length = static_cast<uint32_t>(
        runState.stripTrailingBlanks ? line.stripped : line.length);
  } else if (runState.compareLineEnds) {
    node->length = node->stored;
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

// Gives "node", whose text has just been read, its compared form, placed
// after its stored bytes when a rule changes it, and its hash. Lines
// compared with their line ends keep the line end out of the rules and in
// the form.
void SetComparedForm(LineNode* node) {
  node->form = node->length;
  if (FormsDiffer()) {
    std::string_view compared(node->text, node->length);
    const bool lineEnd = runState.compareLineEnds && compared.ends_with('\n');
    if (lineEnd) {
      compared.remove_suffix(1);
    }
    char* const form = node->text + node->stored;
    std::size_t length = WriteComparedForm(compared, form);
    if (length != kSameForm) {
      if (lineEnd) {
        form[length++] = '\n';
      }
      node->form = static_cast<uint32_t>(length) | kFormAfterText;
    }
  }
}

// Appends the next line of the input to the buffer, unless the input has
// no further line.
void ReadLine(FileState* file) {
  if (file->endOfInput) {
    return;
  }
  const int width = runState.comparedWidth;
  LineNode* node;
  if (width == 0 || runState.keptText != KeptText::Compared) {
    node = ReadWholeLineNode(file);
  } else {
    const std::size_t most =
        MostBytesOf(static_cast<std::size_t>(width), runState.characterSet);
    node = TakeLineNode(CountedRoom(static_cast<std::size_t>(width)));
    node->text = PlaceText(file, RingRoom(most));
    std::size_t length = ReadCutLine(&file->input, node->text, width);
    // The blanks stay after the compared text, in the room the text has
    // anyway, so that a pair held equal without them can be told apart.
    node->stored = static_cast<uint32_t>(length);
    if (runState.stripTrailingBlanks) {
      while (length > 0 && node->text[length - 1] == ' ') {
        --length;
      }
    }
    node->length = static_cast<uint32_t>(length);
  }
  SetComparedForm(node);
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
  ResetEqualStretch();
  runState.binaryFiles =
      !runState.textAlways && (HoldsNul(fileA.input) || HoldsNul(fileB.input));
  for (FileState* file : {&fileA, &fileB}) {
    file->endOfInput = runState.binaryFiles ? ProbedBytes(file->input).empty()
                                            : InputAtEnd(&file->input);
  }
  stretchesRefused = false;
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
  int64_t count = file->cursorLine + 1 - file->headLine;
  file->cursor = file->head;
  file->cursorLine = file->headLine;
  runState.endReached = AtEnd(&fileA) || AtEnd(&fileB);
  return count;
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

// The rooms of the four records the walk in step turns over, in the
// order it leaves them after "steps" steps from the steady state: file a's
// cursor, file b's, the first free record, the second. Records that take
// odd lines ("odd") and those that take even ones ("even") trade places as
// each step takes the two free records and gives back the two left.
void TurnRooms(LineNode* const records[4], const uint32_t odd[2],
               const uint32_t even[2], int64_t steps) {
  // even[0] belonged to file a's cursor, even[1] to file b's; odd[0] and
  // odd[1] to the first and second free record.
  const uint32_t* order[4][4] = {
      {&even[0], &even[1], &odd[0], &odd[1]},
      {&odd[0], &odd[1], &even[1], &even[0]},
      {&even[1], &even[0], &odd[1], &odd[0]},
      {&odd[1], &odd[0], &even[0], &even[1]},
  };
  const uint32_t* const* rooms = order[steps % 4];
  uint32_t turned[4] = {*rooms[0], *rooms[1], *rooms[2], *rooms[3]};
  for (int i = 0; i < 4; ++i) {
    records[i]->room = turned[i];
  }
}

}  // namespace

int64_t SkipEqualStretch() {
  // Each step of the walk takes two records from freeNodes and gives back
  // the two its cursors leave: with two waiting it never asks the heap
  // for a record, so lines passed without records change no heap figure
  // but the rooms that whole lines make grow.
  if (stretchesRefused || runState.endReached || !OnlyCursorLine(&fileA) ||
      !OnlyCursorLine(&fileB) || freeNodes == nullptr ||
      freeNodes->next == nullptr) {
    return 0;
  }
  // The first lines after a block are kept from their records.
  const bool keepsContext = runState.contextLines > 0;
  if (keepsContext && StretchWantsHead()) {
    return 0;
  }
  LineNode* const records[4] = {fileA.cursor, fileB.cursor, freeNodes,
                                freeNodes->next};
  LineWatch watch;
  watch.width = runState.comparedWidth;
  watch.set = runState.characterSet;
  watch.wholeLines = runState.keptText != KeptText::Compared;
  watch.stripTrailingBlanks = runState.stripTrailingBlanks &&
                              runState.keptText == KeptText::Compared &&
                              !runState.noteHiddenChanges;
  watch.withLineEnd = runState.keptText == KeptText::WithLineEnd;
  // The first free records take the odd lines, the cursors' the even
  // ones; a line no longer than the smaller room of its pair grows none.
  // Rooms that count a form beside the text are twice the text's.
  const uint32_t factor = static_cast<uint32_t>(CountedRoom(1));
  watch.longest[0] = std::min(records[2]->room, records[3]->room) / factor;
  watch.longest[1] = std::min(records[0]->room, records[1]->room) / factor;
  EqualLines skipped = FindSkippableLines(&fileA.input, &fileB.input, &watch);
  if (skipped.count == 0) {
    return 0;
  }
  if (watch.width == 0 || watch.wholeLines) {
    const uint32_t odd[2] = {
        std::max(records[2]->room,
                 factor * static_cast<uint32_t>(watch.longest[0])),
        std::max(records[3]->room,
                 factor * static_cast<uint32_t>(watch.longest[0]))};
    const uint32_t even[2] = {
        std::max(records[0]->room,
                 factor * static_cast<uint32_t>(watch.longest[1])),
        std::max(records[1]->room,
                 factor * static_cast<uint32_t>(watch.longest[1]))};
    int64_t more = int64_t{odd[0]} + odd[1] + even[0] + even[1];
    for (LineNode* record : records) {
      more -= record->room;
    }
    if (more > 0 && LargestFreeBlock() <= more) {
      // The walk runs out of heap among these lines.
      stretchesRefused = true;
      return 0;
    }
    CountMoreBytes(more);
    TurnRooms(records, odd, even, skipped.count);
  }
  const char* const fromA = InputWindow(fileA.input).data();
  const char* const fromB = InputWindow(fileB.input).data();
  PassSkippableLines(&fileA.input, &fileB.input, skipped);
  if (skipped.longLine) {
    runState.longLineSeen = true;
  }
  if (keepsContext) {
    // The cursors' lines are passed with the others; their records go
    // back to freeNodes with the last line's number.
    NoteEqualLine(&fileA, fileA.cursor, fileA.cursorLine);
    NoteEqualLine(&fileB, fileB.cursor, fileB.cursorLine);
    NoteEqualBytes(
        &fileA,
        std::string_view(fromA, InputWindow(fileA.input).data() - fromA),
        fileA.cursorLine + 1, skipped.count);
    NoteEqualBytes(
        &fileB,
        std::string_view(fromB, InputWindow(fileB.input).data() - fromB),
        fileB.cursorLine + 1, skipped.count);
  }
  PassLines(&fileA, skipped.count);
  PassLines(&fileB, skipped.count);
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
  wholeLine = std::string();
  stretchesRefused = false;
}

}  // namespace duotext
