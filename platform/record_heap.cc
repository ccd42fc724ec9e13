#include "platform/record_heap.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/io_stop.h"

namespace duotext {
namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kFirstSlabBytes = 64 * 1024;
constexpr std::size_t kLargestSlabBytes = 8 * 1024 * 1024;

int64_t heapCapacity = kDefaultHeapCapacity;
int64_t recordsTaken = 0;
std::vector<char*> slabs;
char* slabNext = nullptr;
std::size_t slabLeft = 0;
std::size_t nextSlabBytes = kFirstSlabBytes;

// Large slabs are aligned to huge pages and offered to the kernel as such:
// a search over a large changed region fills them quickly, and a huge page
// costs one fault where small pages cost 512.
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

char* TakeSlab(std::size_t bytes) {
  void* slab = nullptr;
  if (bytes >= kHugePageBytes) {
    if (posix_memalign(&slab, kHugePageBytes, bytes) != 0) {
      slab = nullptr;
    } else {
      madvise(slab, bytes, MADV_HUGEPAGE);
    }
  } else {
    slab = std::malloc(bytes);
  }
  if (slab == nullptr) {
    IoErrorStop(ENOMEM, "(record heap)");
  }
  return static_cast<char*>(slab);
}

}  // namespace

void SetHeapCapacity(int64_t bytes) { heapCapacity = bytes; }

int64_t LargestFreeBlock() {
  return heapCapacity - kRecordBytes * recordsTaken;
}

void* TakeRecord(std::size_t size) {
  size = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (slabLeft < size) {
    // Slabs grow as the run needs more records, so a small comparison
    // takes little memory and a large one few slabs.
    std::size_t bytes = nextSlabBytes < size ? size : nextSlabBytes;
    char* slab = TakeSlab(bytes);
    slabs.push_back(slab);
    slabNext = slab;
    slabLeft = bytes;
    if (nextSlabBytes < kLargestSlabBytes) {
      nextSlabBytes *= 2;
    }
  }
  void* record = slabNext;
  slabNext += size;
  slabLeft -= size;
  ++recordsTaken;
  return record;
}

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
  heapCapacity = kDefaultHeapCapacity;
}

}  // namespace duotext
