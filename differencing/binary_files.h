#ifndef DUOTEXT_DIFFERENCING_BINARY_FILES_H_
#define DUOTEXT_DIFFERENCING_BINARY_FILES_H_

#include <cstdint>

#include "platform/text_input.h"

namespace duotext {

// Returns the number (from 1) of the first byte where "a" and "b" differ,
// read as they stand from their first byte: one past the end of the
// shorter where one is a prefix of the other, 0 when both hold the same
// bytes.
// REQUIRES: both opened, nothing read since but through RefillRawInput.
uint64_t FirstDifferingByte(TextInput* a, TextInput* b);

// Compares file a and file b byte for byte: when they differ, clears
// runState.noDifferences and hands the first differing byte to the
// report's writer.
void CompareBinaryFiles();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_BINARY_FILES_H_
