#include "platform/record_heap.h"

#include <cstdlib>
#include <vector>

#include "platform/large_memory.h"

namespace duotext {
namespace {

constexpr std::size_t kFirstSlabBytes = 64 * 1024;
constexpr std::size_t kLargestSlabBytes = 8 * 1024 * 1024;

int64_t heapCapacity = kDefaultHeapCapacity;
int64_t recordsTaken = 0;
int64_t bytesCounted = 0;
struct Slab {
  char* bytes;
  std::size_t size;
};
std::vector<Slab> slabs;
char* slabNext = nullptr;
std::size_t slabLeft = 0;
std::size_t nextSlabBytes = kFirstSlabBytes;

// The small slabs of a small comparison come from malloc; from
// kLargeBlockBytes on a slab is a mapping on huge pages, made resident
// 2 MiB at a time, so that a large search's records fault in a
// five-hundredth as often and the last slab leaves at most one huge page
// unused.
char* TakeSlab(std::size_t bytes) {
  if (bytes >= kLargeBlockBytes) {
    return static_cast<char*>(TakeLargeBlock(bytes));
  }
  return static_cast<char*>(std::malloc(bytes));
}

void GiveSlab(const Slab& slab) {
  if (slab.size >= kLargeBlockBytes) {
    GiveLargeBlock(slab.bytes, slab.size);
  } else {
    std::free(slab.bytes);
  }
}

}  // namespace

void SetHeapCapacity(int64_t bytes) { heapCapacity = bytes; }

int64_t LargestFreeBlock() { return heapCapacity - bytesCounted; }

void* TakeRecord(std::size_t size, std::size_t alignment,
                 int64_t countedBytes) {
  // The alignment is a power of two: masks, not divisions, round to it.
  const std::size_t mask = alignment - 1;
  size = (size + mask) & ~mask;
  // Records of one kind share one size and alignment and lie packed; a
  // record of a wider alignment after narrower ones moves up to its own.
  std::size_t pad = (0 - reinterpret_cast<uintptr_t>(slabNext)) & mask;
  if (slabLeft < pad + size) {
    // Slabs grow as the run needs more records, so a small comparison
    // takes little memory and a large one few slabs. A slab starts at
    // the widest alignment.
    std::size_t bytes = nextSlabBytes < size ? size : nextSlabBytes;
    char* slab = TakeSlab(bytes);
    if (slab == nullptr) {
      return nullptr;
    }
    slabs.push_back(Slab{slab, bytes});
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
  for (const Slab& slab : slabs) {
    GiveSlab(slab);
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
