#include "platform/record_heap.h"

#include <utility>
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
void GiveSlab(const Slab& slab);

// The slabs of this thread's heap, and the size of the next. They are the
// thread's until it resets the heap or ends, the last run's until the
// program ends: then they are given back, so that a leak check finds
// none lost. The records of a slab on a mapping of its own are not seen by
// such a check, so what they point to cannot stand in for this list.
struct HeapSlabs {
  std::vector<Slab> taken;
  std::size_t nextBytes = kFirstSlabBytes;
  HeapSlabs() = default;
  HeapSlabs(const HeapSlabs&) = delete;
  HeapSlabs& operator=(const HeapSlabs&) = delete;
  HeapSlabs& operator=(HeapSlabs&& fresh) noexcept {
    GiveAll();
    taken = std::move(fresh.taken);
    nextBytes = fresh.nextBytes;
    return *this;
  }
  ~HeapSlabs() { GiveAll(); }
  void GiveAll() {
    for (const Slab& slab : taken) {
      GiveSlab(slab);
    }
    taken.clear();
  }
};
constinit thread_local HeapSlabs slabs;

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

constinit thread_local RecordHeap recordHeap;

void SetHeapCapacity(int64_t bytes) { recordHeap.capacity = bytes; }

void* TakeRecordFromNewSlab(std::size_t size, int64_t countedBytes) {
  // Slabs grow as the run needs more records, so a small comparison
  // takes little memory and a large one few slabs. A slab starts at the
  // widest alignment.
  std::size_t bytes = slabs.nextBytes < size ? size : slabs.nextBytes;
  char* slab = TakeSlab(bytes);
  if (slab == nullptr) {
    return nullptr;
  }
  slabs.taken.push_back(Slab{slab, bytes});
  recordHeap.slabNext = slab + size;
  recordHeap.slabLeft = bytes - size;
  if (slabs.nextBytes < kLargestSlabBytes) {
    slabs.nextBytes *= 2;
  }
  ++recordHeap.recordsTaken;
  recordHeap.bytesCounted += countedBytes;
  return slab;
}

void ResetRecordHeap() {
  slabs = HeapSlabs{};
  recordHeap = RecordHeap{};
}

}  // namespace duotext
