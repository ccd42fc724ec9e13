#include "differencing/line_buffer.h"

#include <cstdlib>

#include "differencing/run_state.h"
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
  if (LargestFreeBlock() <= kRecordBytes) {
    HeapExhaustedStop();
  }
  return static_cast<LineNode*>(TakeRecord(sizeof(LineNode)));
}

// Appends the next line of the input to the buffer, unless the input has
// no further line.
void ReadLine(FileState* file) {
  if (file->endOfInput) {
    return;
  }
  LineNode* node = TakeLineNode();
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

uint32_t LineHash(const char* text, int length) {
  // FNV-1a: cheap, and spreads short lines that differ in one byte.
  uint32_t hash = 2166136261u;
  for (int i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
  }
  return hash;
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
  fileA = FileState{};
  fileB = FileState{};
  freeNodes = nullptr;
}

}  // namespace duotext
