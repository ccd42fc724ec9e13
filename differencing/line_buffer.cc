#include "differencing/line_buffer.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "differencing/run_state.h"
#include "platform/io_stop.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"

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

// One page: the ring is a mapping of its own, grown by doubling.
constexpr std::size_t kFirstRingBytes = 4096;

// Doubles the text ring of "file". The pages move with the mapping rather
// than being copied; texts that had wrapped round to the ring's start are
// moved after the others, so that the live texts lie in one piece again.
void GrowRing(FileState* file) {
  // Offsets are taken as integers: the old addresses are no longer valid
  // once the mapping has moved.
  const uintptr_t old = reinterpret_cast<uintptr_t>(file->ring);
  const std::size_t oldBytes = file->ringBytes;
  std::size_t start = 0;
  std::size_t end = 0;
  if (file->tail != nullptr) {
    start = reinterpret_cast<uintptr_t>(file->head->text) - old;
    end = reinterpret_cast<uintptr_t>(file->tail->text) + file->tail->length -
          old;
  }
  void* moved = mremap(file->ring, oldBytes, 2 * oldBytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) {
    IoErrorStop(ENOMEM, "(line buffer)");
  }
  char* ring = static_cast<char*>(moved);
  bool wrapped = end < start;
  if (wrapped) {
    std::memcpy(ring + oldBytes, ring, end);
  }
  for (LineNode* node = file->tail == nullptr ? nullptr : file->head;
       node != nullptr; node = node->next) {
    std::size_t at = reinterpret_cast<uintptr_t>(node->text) - old;
    node->text = ring + (wrapped && at < start ? oldBytes + at : at);
  }
  file->ring = ring;
  file->ringBytes = 2 * oldBytes;
}

// Returns where the text of the next line of "file" goes: room for the
// widest line after the tail's text, or at the ring's start when that is
// free, the ring grown when neither is.
char* PlaceText(FileState* file) {
  if (file->ring == nullptr) {
    void* ring = mmap(nullptr, kFirstRingBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ring == MAP_FAILED) {
      IoErrorStop(ENOMEM, "(line buffer)");
    }
    file->ring = static_cast<char*>(ring);
    file->ringBytes = kFirstRingBytes;
  }
  if (file->tail == nullptr) {
    return file->ring;
  }
  constexpr std::size_t kRoom = kComparedWidth;
  for (;;) {
    std::size_t start = static_cast<std::size_t>(file->head->text - file->ring);
    std::size_t end = static_cast<std::size_t>(file->tail->text +
                                               file->tail->length - file->ring);
    if (end >= start) {
      if (end + kRoom <= file->ringBytes) {
        return file->ring + end;
      }
      // Wrapping round leaves a gap before the head's text, so that a
      // wrapped ring never looks empty.
      if (kRoom < start) {
        return file->ring;
      }
    } else if (end + kRoom < start) {
      return file->ring + end;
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
  OpenInput(input);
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
  ReportText(" Run out of Heap storage. DUOTEXT aborted. ");
  ReportLineEnd();
  FlushReport();
  std::exit(2);
}

void ResetLineBuffers() {
  CloseInput(&inputA);
  CloseInput(&inputB);
  for (FileState* file : {&fileA, &fileB}) {
    if (file->ring != nullptr) {
      munmap(file->ring, file->ringBytes);
    }
  }
  // Unbound inputs, with their read buffers back at the default size.
  inputA = TextInput{};
  inputB = TextInput{};
  fileA = FileState{};
  fileB = FileState{};
  freeNodes = nullptr;
}

}  // namespace duotext
