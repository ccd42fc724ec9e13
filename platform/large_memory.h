#ifndef DUOTEXT_PLATFORM_LARGE_MEMORY_H_
#define DUOTEXT_PLATFORM_LARGE_MEMORY_H_

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace duotext {

// From this size on a block has a mapping of its own, advised to use the
// processor's huge pages: a large search's arrays then fault in 2 MiB at
// a time instead of 4 KiB, which on a search of a million lines saved
// tens of thousands of page faults, and give their memory back when they
// are freed.
constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// Returns a block of "bytes" bytes aligned for any type, or nullptr when
// the system refuses the memory. Blocks of kLargeBlockBytes or more are
// mappings of their own, starting on a huge page; smaller ones come from
// malloc.
void* TakeLargeBlock(std::size_t bytes);

// Maps "bytes" (whole huge pages) of private anonymous memory starting on
// a huge page's boundary, with the protection and the further mmap flags
// given; nullptr when the system refuses. Not advised to use huge pages.
void* MapOnHugePage(std::size_t bytes, int protection, int flags);

// Gives back a block of TakeLargeBlock or ResizeLargeBlock, with the size
// it has.
void GiveLargeBlock(void* block, std::size_t bytes);

// Resizes "block" (of "bytes" bytes, or null) to "newBytes", keeping its
// first bytes, and returns where it now lies, or nullptr when the system
// refuses the memory (the old block then stays as it was). A mapping
// grows by moving its pages, never by copying them.
void* ResizeLargeBlock(void* block, std::size_t bytes, std::size_t newBytes);

// Ends the program for a refused allocation, as operator new does:
// through IoErrorStop with ENOMEM.
[[noreturn]] void LargeBlockRefused();

// An array of values of a trivially copyable type for the tables that
// grow with the lines a search holds: the part of std::vector they use,
// on blocks of TakeLargeBlock, so that a large array doubles without a
// copy and holds its memory in huge pages. A refused allocation ends the
// program.
template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LargeArray() = default;
  LargeArray(std::initializer_list<T> values) {
    reserve(values.size());
    for (const T& value : values) {
      values_[size_++] = value;
    }
  }
  LargeArray(const LargeArray& other) { *this = other; }
  LargeArray(LargeArray&& other) noexcept { swap(other); }
  LargeArray& operator=(const LargeArray& other) {
    if (this != &other) {
      clear();
      reserve(other.size_);
      if (other.size_ > 0) {
        std::memcpy(values_, other.values_, other.size_ * sizeof(T));
      }
      size_ = other.size_;
    }
    return *this;
  }
  LargeArray& operator=(LargeArray&& other) noexcept {
    LargeArray moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~LargeArray() { GiveLargeBlock(values_, capacity_ * sizeof(T)); }

  void swap(LargeArray& other) noexcept {
    std::swap(values_, other.values_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return values_; }
  const T* data() const { return values_; }
  T* begin() { return values_; }
  T* end() { return values_ + size_; }
  const T* begin() const { return values_; }
  const T* end() const { return values_ + size_; }
  T& operator[](std::size_t i) { return values_[i]; }
  const T& operator[](std::size_t i) const { return values_[i]; }
  T& back() { return values_[size_ - 1]; }
  const T& back() const { return values_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) {
      // The value may lie in the array itself.
      const T copy = value;
      Grow(size_ + 1);
      values_[size_++] = copy;
      return;
    }
    values_[size_++] = value;
  }
  // Keeps the memory.
  void clear() { size_ = 0; }
  void reserve(std::size_t count) {
    if (count > capacity_) {
      Reallocate(count);
    }
  }
  void resize(std::size_t count, const T& value = T()) {
    if (count > capacity_) {
      Grow(count);
    }
    for (std::size_t i = size_; i < count; ++i) {
      values_[i] = value;
    }
    size_ = count;
  }
  void assign(std::size_t count, const T& value) {
    clear();
    resize(count, value);
  }

 private:
  // Doubles the capacity until it holds "count".
  [[gnu::noinline]] void Grow(std::size_t count) {
    std::size_t capacity = capacity_ < 8 ? 8 : 2 * capacity_;
    while (capacity < count) {
      capacity *= 2;
    }
    Reallocate(capacity);
  }
  void Reallocate(std::size_t capacity) {
    void* block =
        ResizeLargeBlock(values_, capacity_ * sizeof(T), capacity * sizeof(T));
    if (block == nullptr) {
      LargeBlockRefused();
    }
    values_ = static_cast<T*>(block);
    capacity_ = capacity;
  }

  T* values_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_LARGE_MEMORY_H_
