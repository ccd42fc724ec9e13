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

// The state of the record heap: its capacity, what its records count
// against it, and the free part of its newest slab, which TakeRecord
// takes records from inline. The heap's own; each thread has a heap of
// its own.
struct RecordHeap {
  int64_t capacity = kDefaultHeapCapacity;
  int64_t bytesCounted = 0;
  int64_t recordsTaken = 0;
  char* slabNext = nullptr;
  std::size_t slabLeft = 0;
};
extern constinit thread_local RecordHeap recordHeap;

// Returns the capacity less the bytes counted for the records taken so
// far: the heap's largest free block.
inline int64_t LargestFreeBlock() {
  return recordHeap.capacity - recordHeap.bytesCounted;
}

// TakeRecord when the newest slab has no room for a record of "size"
// bytes, rounded to its alignment.
void* TakeRecordFromNewSlab(std::size_t size, int64_t countedBytes);

// Returns memory for one record of "size" bytes, aligned to "alignment"
// (a power of two no larger than that of std::max_align_t), and counts
// "countedBytes" against the capacity: what a record costs is the
// caller's rule, whatever its size in memory. Records are packed at that
// alignment, so a small record costs its own size rather than a multiple
// of the widest alignment. Memory is taken from the
// system in slabs as records are needed and is never given back during a
// run. The caller tests LargestFreeBlock first; this fails only when the
// system refuses memory, and then returns nullptr and counts nothing.
inline void* TakeRecord(std::size_t size, std::size_t alignment,
                        int64_t countedBytes) {
  // The alignment is a power of two: masks, not divisions, round to it.
  const std::size_t mask = alignment - 1;
  size = (size + mask) & ~mask;
  // Records of one kind share one size and alignment and lie packed; a
  // record of a wider alignment after narrower ones moves up to its own.
  const std::size_t pad =
      (0 - reinterpret_cast<uintptr_t>(recordHeap.slabNext)) & mask;
  if (recordHeap.slabLeft < pad + size) {
    return TakeRecordFromNewSlab(size, countedBytes);
  }
  void* record = recordHeap.slabNext + pad;
  recordHeap.slabNext += pad + size;
  recordHeap.slabLeft -= pad + size;
  ++recordHeap.recordsTaken;
  recordHeap.bytesCounted += countedBytes;
  return record;
}

// Counts "countedBytes" more against the capacity for a record taken
// before, whose room grew.
inline void CountMoreBytes(int64_t countedBytes) {
  recordHeap.bytesCounted += countedBytes;
}

// Returns how many records have been taken.
inline int64_t RecordsTaken() { return recordHeap.recordsTaken; }

// For tests: gives every slab back, counts no record taken and restores
// the default capacity. Every record taken before is invalid afterwards.
void ResetRecordHeap();

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_RECORD_HEAP_H_
