#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace duotext {
namespace {

// Blocks below, at and above the size where they become mappings of their
// own are aligned for any type and usable to their last byte.
TEST(LargeMemoryTest, BlocksOfEverySizeAreUsableWhole) {
  static const std::size_t kSizes[] = {1,
                                       4096,
                                       kLargeBlockBytes - 1,
                                       kLargeBlockBytes,
                                       kLargeBlockBytes + 1,
                                       3 * kLargeBlockBytes + 12345};
  for (std::size_t size : kSizes) {
    char* block = static_cast<char*>(TakeLargeBlock(size));
    ASSERT_NE(nullptr, block) << size;
    EXPECT_EQ(0u,
              reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t))
        << size;
    std::memset(block, 0x5a, size);
    EXPECT_EQ(0x5a, block[0]);
    EXPECT_EQ(0x5a, block[size - 1]);
    GiveLargeBlock(block, size);
  }
  GiveLargeBlock(nullptr, kLargeBlockBytes);
}

// An array that grows past the size of a mapping of its own keeps every
// value, and so does a copy of it.
TEST(LargeMemoryTest, ArraysKeepTheirValuesAsTheyGrow) {
  LargeArray<uint32_t> values;
  const uint32_t count = 3 * kLargeBlockBytes / sizeof(uint32_t);
  for (uint32_t i = 0; i < count; ++i) {
    values.push_back(i * 2654435761u);
  }
  LargeArray<uint32_t> copy = values;
  values = LargeArray<uint32_t>();
  ASSERT_EQ(count, copy.size());
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(i * 2654435761u, copy[i]) << i;
  }
}

// The rest of what the search asks of an array: filling, growing with a
// value, emptying without giving the memory back, and moving.
TEST(LargeMemoryTest, ArraysFillGrowEmptyAndMove) {
  LargeArray<int32_t> values{1, 2, 3};
  values.assign(5, -1);
  EXPECT_EQ(5u, values.size());
  for (int32_t value : values) {
    EXPECT_EQ(-1, value);
  }
  values.resize(7, 4);
  EXPECT_EQ(-1, values[4]);
  EXPECT_EQ(4, values.back());
  const std::size_t large = kLargeBlockBytes / sizeof(int32_t) + 1;
  values.resize(large, 9);
  EXPECT_EQ(4, values[6]);
  EXPECT_EQ(9, values[large - 1]);
  const std::size_t capacity = values.capacity();
  values.clear();
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(capacity, values.capacity());
  values.push_back(5);
  LargeArray<int32_t> moved = std::move(values);
  EXPECT_EQ(1u, moved.size());
  EXPECT_EQ(5, moved[0]);
  // What a move leaves behind is the point here: an empty array.
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_EQ(0u, values.size());
}

}  // namespace
}  // namespace duotext
