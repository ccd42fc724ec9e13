#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/io_stop.h"

namespace duotext {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The bytes a large block's mapping covers: whole huge pages.
std::size_t MappedBytes(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

bool IsMapping(std::size_t bytes) { return bytes >= kLargeBlockBytes; }

// Asks for huge pages. Only advice: where the system has none to give,
// the block works as well in small ones.
void AdviseHugePages(void* block, std::size_t mapped) {
  madvise(block, mapped, MADV_HUGEPAGE);
}

}  // namespace

void* MapOnHugePage(std::size_t bytes, int protection, int flags) {
  // One huge page more than needed, so that a part of it starts on a huge
  // page's boundary; the rest is given back at once.
  void* area = mmap(nullptr, bytes + kHugePageBytes, protection,
                    MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
  if (area == MAP_FAILED) {
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned =
      (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) {
    munmap(area, aligned - start);
  }
  const uintptr_t end = start + bytes + kHugePageBytes;
  if (end > aligned + bytes) {
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  }
  return reinterpret_cast<void*>(aligned);
}

void* TakeLargeBlock(std::size_t bytes) {
  if (!IsMapping(bytes)) {
    return std::malloc(bytes == 0 ? 1 : bytes);
  }
  const std::size_t mapped = MappedBytes(bytes);
  void* block = MapOnHugePage(mapped, PROT_READ | PROT_WRITE, 0);
  if (block == nullptr) {
    return nullptr;
  }
  AdviseHugePages(block, mapped);
  return block;
}

void GiveLargeBlock(void* block, std::size_t bytes) {
  if (block == nullptr) {
    return;
  }
  if (IsMapping(bytes)) {
    munmap(block, MappedBytes(bytes));
  } else {
    std::free(block);
  }
}

void* ResizeLargeBlock(void* block, std::size_t bytes, std::size_t newBytes) {
  if (block == nullptr) {
    return TakeLargeBlock(newBytes);
  }
  if (IsMapping(bytes) && IsMapping(newBytes)) {
    const std::size_t mapped = MappedBytes(newBytes);
    void* moved = mremap(block, MappedBytes(bytes), mapped, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
      return nullptr;
    }
    AdviseHugePages(moved, mapped);
    return moved;
  }
  if (!IsMapping(bytes) && !IsMapping(newBytes)) {
    return std::realloc(block, newBytes == 0 ? 1 : newBytes);
  }
  void* resized = TakeLargeBlock(newBytes);
  if (resized == nullptr) {
    return nullptr;
  }
  std::memcpy(resized, block, bytes < newBytes ? bytes : newBytes);
  GiveLargeBlock(block, bytes);
  return resized;
}

void LargeBlockRefused() { IoErrorStop(ENOMEM, kMemoryName); }

}  // namespace duotext
