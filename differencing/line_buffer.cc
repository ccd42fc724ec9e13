#include "differencing/line_buffer.h"

#include <cstring>

#include "differencing/line_format.h"
#include "differencing/run_state.h"
#include "platform/io_stop.h"
#include "platform/record_heap.h"

namespace duotext {

FileState fileA;
FileState fileB;
TextInput inputA;
TextInput inputB;
LineNode* freeNodes = nullptr;

namespace {

// Takes a record, the most recently released one first; the heap is
// consulted only when none waits.
LineNode* TakeLineNode() {
  if (freeNodes != nullptr) {
    LineNode* node = freeNodes;
    freeNodes = node->next;
    return node;
  }
  // A heap the system cannot back is as exhausted as a full one.
  void* record =
      LargestFreeBlock() <= kRecordBytes
          ? nullptr
          : TakeRecord(sizeof(LineNode), alignof(LineNode), kRecordBytes);
  if (record == nullptr) {
    HeapExhaustedStop();
  }
  return static_cast<LineNode*>(record);
}

// The live texts of "file" as offsets into its ring: from the head's
// text to the end of the tail's.
std::size_t RingStart(const FileState* file) {
  return static_cast<std::size_t>(file->head->text - file->ring.bytes);
}
std::size_t RingEnd(const FileState* file) {
  return static_cast<std::size_t>(file->tail->text + file->tail->length -
                                  file->ring.bytes);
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

// Returns where the text of the next line of "file" goes: room for the
// widest line after the tail's text, or at the ring's start when that is
// free, the ring grown when neither is.
char* PlaceText(FileState* file) {
  MapTextRing(&file->ring);
  if (file->tail == nullptr) {
    return file->ring.bytes;
  }
  for (;;) {
    std::size_t at = FindRingRoom(file->ring, RingStart(file), RingEnd(file),
                                  kComparedWidth);
    if (at != kNoRingRoom) {
      return file->ring.bytes + at;
    }
    GrowRing(file);
  }
}

// Appends the next line of the input to the buffer, unless the input has
// no further line.
void ReadLine(FileState* file) {
  if (file->endOfInput) {
    return;
  }
  LineNode* node = TakeLineNode();
  node->text = PlaceText(file);
  int length = ReadInputLine(file->input, node->text, kComparedWidth);
  if (length == kComparedWidth) {
    runState.longLineSeen = true;
  }
  if (runState.stripTrailingBlanks) {
    while (length > 0 && node->text[length - 1] == ' ') {
      --length;
    }
  }
  node->length = static_cast<uint8_t>(length);
  node->hash = LineHash(node->text, length);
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
  file->endOfInput = InputAtEnd(file->input);
}

}  // namespace

void OpenLineBuffer(FileState* file, TextInput* input) {
  file->input = input;
  file->cursor = file->head = file->tail = nullptr;
  file->cursorLine = file->headLine = file->tailLine = 0;
  OpenLines(input);
  file->endOfInput = InputAtEnd(input);
}

void OpenBothFiles() {
  OpenLineBuffer(&fileA, &inputA);
  OpenLineBuffer(&fileB, &inputB);
  fileA.letter = 'a';
  fileB.letter = 'b';
  runState.longLineSeen = false;
  runState.endReached = fileA.endOfInput || fileB.endOfInput;
  runState.noDifferences = true;
  freeNodes = nullptr;
  runState.heapAtStart = static_cast<int32_t>(LargestFreeBlock());
}

void AdvanceCursor(FileState* file) {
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

bool AtEnd(const FileState* file) {
  return file->cursor == nullptr && file->endOfInput;
}

void ReleaseLines(FileState* file) {
  if (file->head == nullptr) {
    return;
  }
  while (file->head != file->cursor) {
    LineNode* node = file->head;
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
  file->endOfInput = InputAtEnd(file->input);
}

}  // namespace

int64_t SkipEqualStretch() {
  // Each step of the walk takes two records from freeNodes and gives back
  // the two its cursors leave: with two waiting it never asks the heap,
  // so lines passed without records change no heap figure.
  if (runState.endReached || !OnlyCursorLine(&fileA) ||
      !OnlyCursorLine(&fileB) || freeNodes == nullptr ||
      freeNodes->next == nullptr) {
    return 0;
  }
  EqualLines skipped = SkipEqualLines(fileA.input, fileB.input, kComparedWidth);
  if (skipped.count == 0) {
    return 0;
  }
  if (skipped.longLine) {
    runState.longLineSeen = true;
  }
  PassLines(&fileA, skipped.count);
  PassLines(&fileB, skipped.count);
  return skipped.count;
}

uint32_t LineHash(const char* text, int length) {
  // Eight bytes at a time, each word mixed in by a multiply: cheap on
  // lines of any length, and short lines that differ in one byte spread.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = static_cast<uint64_t>(length) * kMultiplier;
  int at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t word;
    std::memcpy(&word, text + at, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  uint64_t rest = 0;
  for (int shift = 0; at < length; ++at, shift += 8) {
    rest |= static_cast<uint64_t>(static_cast<uint8_t>(text[at])) << shift;
  }
  hash = (hash ^ rest) * kMultiplier;
  hash ^= hash >> 32;
  return static_cast<uint32_t>(hash);
}

void HeapExhaustedStop() {
  AbortRun(" Run out of Heap storage. DUOTEXT aborted. ");
}

void ResetLineBuffers() {
  CloseInput(&inputA);
  CloseInput(&inputB);
  UnmapTextRing(&fileA.ring);
  UnmapTextRing(&fileB.ring);
  // Unbound inputs, with their read buffers back at the default size.
  inputA = TextInput{};
  inputB = TextInput{};
  fileA = FileState{};
  fileB = FileState{};
  freeNodes = nullptr;
}

}  // namespace duotext
