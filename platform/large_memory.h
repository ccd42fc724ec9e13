#ifndef DUOTEXT_PLATFORM_LARGE_MEMORY_H_
#define DUOTEXT_PLATFORM_LARGE_MEMORY_H_

#include <cstddef>
#include <vector>

namespace duotext {

// From this size on a block has a mapping of its own, aligned to the
// processor's huge pages and advised to use them: a large search's arrays
// then fault in 2 MiB at a time instead of 4 KiB, which on a search of a
// million lines saved tens of thousands of page faults, and give their
// memory back when they are freed.
constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// Returns a block of "bytes" bytes aligned for any type, or nullptr when
// the system refuses the memory. Blocks of kLargeBlockBytes or more are
// mappings of their own; smaller ones come from operator new, whose
// failure stops the program as every refused allocation does.
void* TakeLargeBlock(std::size_t bytes);

// Gives back a block of TakeLargeBlock, with the size it was taken with.
void GiveLargeBlock(void* block, std::size_t bytes);

// An allocator of TakeLargeBlock for the arrays that grow with the lines
// a search holds. A refused mapping ends the program as operator new
// does, through IoErrorStop with ENOMEM.
template <typename T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}
  T* allocate(std::size_t count);
  void deallocate(T* values, std::size_t count) {
    GiveLargeBlock(values, count * sizeof(T));
  }
  template <typename U>
  bool operator==(const LargeArrayAllocator<U>&) const {
    return true;
  }
};

// Ends the program for a refused allocation, as operator new does.
[[noreturn]] void LargeBlockRefused();

template <typename T>
T* LargeArrayAllocator<T>::allocate(std::size_t count) {
  void* block = TakeLargeBlock(count * sizeof(T));
  if (block == nullptr) {
    LargeBlockRefused();
  }
  return static_cast<T*>(block);
}

// A std::vector whose large storage is a mapping of its own.
template <typename T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_LARGE_MEMORY_H_
