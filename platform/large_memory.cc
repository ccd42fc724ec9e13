#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/io_stop.h"

namespace duotext {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The bytes a large block's mapping covers: whole huge pages.
std::size_t MappedBytes(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

}  // namespace

void* TakeLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlockBytes) {
    return ::operator new(bytes);
  }
  const std::size_t mapped = MappedBytes(bytes);
  // One huge page more than needed, so that a part of it starts on a huge
  // page's boundary; the rest is given back at once.
  void* area = mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) {
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned =
      (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) {
    munmap(area, aligned - start);
  }
  const uintptr_t end = start + mapped + kHugePageBytes;
  if (end > aligned + mapped) {
    munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
  }
  void* block = reinterpret_cast<void*>(aligned);
  // Only advice: where the system has no huge pages to give, the block
  // works as well in small ones.
  madvise(block, mapped, MADV_HUGEPAGE);
  return block;
}

void GiveLargeBlock(void* block, std::size_t bytes) {
  if (block == nullptr) {
    return;
  }
  if (bytes < kLargeBlockBytes) {
    ::operator delete(block);
    return;
  }
  munmap(block, MappedBytes(bytes));
}

void LargeBlockRefused() { IoErrorStop(ENOMEM, kMemoryName); }

}  // namespace duotext
