#include "platform/record_heap.h"

#include <new>
#include <vector>

#include "platform/large_memory.h"

namespace duotext {
namespace {

constexpr std::size_t kFirstSlabBytes = 64 * 1024;
constexpr std::size_t kLargestSlabBytes = 8 * 1024 * 1024;

struct Slab {
  char* bytes;
  std::size_t size;
};
// Never destroyed: the slabs of the last run are the program's until it
// ends, and stay reachable from here through the destructors at exit,
// where a leak check looks for them. The records of a slab on a mapping
// of its own are not seen by such a check, so what they point to cannot
// stand in for this list. Built in static room rather than on the free
// store, so that starting the program takes no memory it could lack.
alignas(std::vector<Slab>) unsigned char slabsRoom[sizeof(std::vector<Slab>)];
std::vector<Slab>& slabs = *new (slabsRoom) std::vector<Slab>;
std::size_t nextSlabBytes = kFirstSlabBytes;

// The small slabs of a small comparison come from malloc; from
// kLargeBlockBytes on a slab is a mapping on huge pages, made resident
// 2 MiB at a time, so that a large search's records fault in a
// five-hundredth as often and the last slab leaves at most one huge page
// unused.
char* TakeSlab(std::size_t bytes) {
  return static_cast<char*>(TakeLargeBlock(bytes));
}

void GiveSlab(const Slab& slab) { GiveLargeBlock(slab.bytes, slab.size); }

}  // namespace

RecordHeap recordHeap;

void SetHeapCapacity(int64_t bytes) { recordHeap.capacity = bytes; }

void* TakeRecordFromNewSlab(std::size_t size, int64_t countedBytes) {
  // Slabs grow as the run needs more records, so a small comparison
  // takes little memory and a large one few slabs. A slab starts at the
  // widest alignment.
  std::size_t bytes = nextSlabBytes < size ? size : nextSlabBytes;
  char* slab = TakeSlab(bytes);
  if (slab == nullptr) {
    return nullptr;
  }
  slabs.push_back(Slab{slab, bytes});
  recordHeap.slabNext = slab + size;
  recordHeap.slabLeft = bytes - size;
  if (nextSlabBytes < kLargestSlabBytes) {
    nextSlabBytes *= 2;
  }
  ++recordHeap.recordsTaken;
  recordHeap.bytesCounted += countedBytes;
  return slab;
}

void ResetRecordHeap() {
  for (const Slab& slab : slabs) {
    GiveSlab(slab);
  }
  slabs.clear();
  nextSlabBytes = kFirstSlabBytes;
  recordHeap = RecordHeap{};
}

}  // namespace duotext
