#include "platform/record_heap.h"

#include <cstdlib>
#include <vector>

namespace duotext {
namespace {

constexpr std::size_t kFirstSlabBytes = 64 * 1024;
constexpr std::size_t kLargestSlabBytes = 8 * 1024 * 1024;

int64_t heapCapacity = kDefaultHeapCapacity;
int64_t recordsTaken = 0;
int64_t bytesCounted = 0;
std::vector<char*> slabs;
char* slabNext = nullptr;
std::size_t slabLeft = 0;
std::size_t nextSlabBytes = kFirstSlabBytes;

// Slabs come from malloc, unaligned to huge pages: a slab aligned to
// them and advised as such is made resident in 2 MiB pieces, so the last,
// partly used slab of a large search would cost memory it never uses.
char* TakeSlab(std::size_t bytes) {
  return static_cast<char*>(std::malloc(bytes));
}

}  // namespace

void SetHeapCapacity(int64_t bytes) { heapCapacity = bytes; }

int64_t LargestFreeBlock() { return heapCapacity - bytesCounted; }

void* TakeRecord(std::size_t size, std::size_t alignment,
                 int64_t countedBytes) {
  size = (size + alignment - 1) / alignment * alignment;
  // Records of one kind share one size and alignment and lie packed; a
  // record of a wider alignment after narrower ones moves up to its own.
  std::size_t pad =
      (alignment - reinterpret_cast<uintptr_t>(slabNext) % alignment) %
      alignment;
  if (slabLeft < pad + size) {
    // Slabs grow as the run needs more records, so a small comparison
    // takes little memory and a large one few slabs. A slab starts at
    // the widest alignment.
    std::size_t bytes = nextSlabBytes < size ? size : nextSlabBytes;
    char* slab = TakeSlab(bytes);
    if (slab == nullptr) {
      return nullptr;
    }
    slabs.push_back(slab);
    slabNext = slab;
    slabLeft = bytes;
    pad = 0;
    if (nextSlabBytes < kLargestSlabBytes) {
      nextSlabBytes *= 2;
    }
  }
  void* record = slabNext + pad;
  slabNext += pad + size;
  slabLeft -= pad + size;
  ++recordsTaken;
  bytesCounted += countedBytes;
  return record;
}

void CountMoreBytes(int64_t countedBytes) { bytesCounted += countedBytes; }

int64_t RecordsTaken() { return recordsTaken; }

void ResetRecordHeap() {
  for (char* slab : slabs) {
    std::free(slab);
  }
  slabs.clear();
  slabNext = nullptr;
  slabLeft = 0;
  nextSlabBytes = kFirstSlabBytes;
  recordsTaken = 0;
  bytesCounted = 0;
  heapCapacity = kDefaultHeapCapacity;
}

}  // namespace duotext
