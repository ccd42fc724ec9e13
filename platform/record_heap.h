#ifndef DUOTEXT_PLATFORM_RECORD_HEAP_H_
#define DUOTEXT_PLATFORM_RECORD_HEAP_H_

#include <cstddef>
#include <cstdint>

namespace duotext {

// The capacity of the record heap unless SetHeapCapacity says otherwise:
// 1 GiB.
constexpr int64_t kDefaultHeapCapacity = 1073741824;

// Sets the capacity of the record heap to "bytes". Call it before the
// first record is taken.
void SetHeapCapacity(int64_t bytes);

// Returns the capacity less the bytes counted for the records taken so
// far: the heap's largest free block.
int64_t LargestFreeBlock();

// Returns memory for one record of "size" bytes, aligned to "alignment"
// (a power of two no larger than that of std::max_align_t), and counts
// "countedBytes" against the capacity: what a record costs is the
// caller's rule, whatever its size in memory. Records are packed at that
// alignment, so a small record costs its own size rather than a multiple
// of the widest alignment. Memory is taken from the
// system in slabs as records are needed and is never given back during a
// run. The caller tests LargestFreeBlock first; this fails only when the
// system refuses memory, and then returns nullptr and counts nothing.
void* TakeRecord(std::size_t size, std::size_t alignment, int64_t countedBytes);

// Counts "countedBytes" more against the capacity for a record taken
// before, whose room grew.
void CountMoreBytes(int64_t countedBytes);

// Returns how many records have been taken.
int64_t RecordsTaken();

// For tests: gives every slab back, counts no record taken and restores
// the default capacity. Every record taken before is invalid afterwards.
void ResetRecordHeap();

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_RECORD_HEAP_H_
