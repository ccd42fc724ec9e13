#include "platform/record_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>

namespace duotext {
namespace {

// Each record counts what its caller says against the capacity, whatever
// its size, and the records are distinct and usable to their last byte.
TEST(RecordHeapTest, EachRecordCountsTheBytesItsCallerGives) {
  struct Take {
    std::size_t size;
    int64_t counted;
  };
  const Take takes[] = {{160, 146}, {160, 146}, {8, 146}, {200, 1}, {1, 0}};
  ResetRecordHeap();
  EXPECT_EQ(kDefaultHeapCapacity, LargestFreeBlock());
  SetHeapCapacity(1024);
  EXPECT_EQ(1024, LargestFreeBlock());
  std::set<char*> seen;
  int64_t free = 1024;
  for (const Take& take : takes) {
    char* record = static_cast<char*>(
        TakeRecord(take.size, alignof(std::max_align_t), take.counted));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(record) %
                      alignof(std::max_align_t));
    std::memset(record, static_cast<int>(seen.size()), take.size);
    seen.insert(record);
    free -= take.counted;
    EXPECT_EQ(free, LargestFreeBlock()) << take.size << "/" << take.counted;
  }
  EXPECT_EQ(std::size(takes), seen.size());
  EXPECT_EQ(static_cast<int64_t>(std::size(takes)), RecordsTaken());
  ResetRecordHeap();
  EXPECT_EQ(0, RecordsTaken());
  EXPECT_EQ(kDefaultHeapCapacity, LargestFreeBlock());
}

TEST(RecordHeapTest, RecordsStayApartAcrossSlabs) {
  ResetRecordHeap();
  char* previous = nullptr;
  for (int i = 0; i < 100000; ++i) {
    char* record =
        static_cast<char*>(TakeRecord(160, alignof(std::max_align_t), 146));
    std::memset(record, 0x5a, 160);
    if (previous != nullptr) {
      EXPECT_EQ(0x5a, previous[159]);
    }
    previous = record;
  }
  EXPECT_EQ(kDefaultHeapCapacity - 100000 * 146, LargestFreeBlock());
  ResetRecordHeap();
}

// Records of a narrow alignment lie packed at their own size, and a record
// of a wider alignment taken between them still lands on its alignment.
TEST(RecordHeapTest, RecordsKeepTheirAlignmentWhenMixed) {
  struct Take {
    std::size_t size;
    std::size_t alignment;
  };
  const Take takes[] = {{24, 8}, {24, 8}, {24, 8},  {16, 16}, {24, 8},
                        {1, 1},  {24, 8}, {40, 16}, {3, 1},   {24, 8}};
  ResetRecordHeap();
  char* previous = nullptr;
  std::size_t previousSize = 0;
  for (const Take& take : takes) {
    char* record = static_cast<char*>(TakeRecord(take.size, take.alignment, 0));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(record) % take.alignment)
        << take.size << "/" << take.alignment;
    std::memset(record, 0x33, take.size);
    if (previous != nullptr) {
      // Nothing overlaps, and a record needing no padding follows the one
      // before it directly.
      EXPECT_GE(record, previous + previousSize);
      if (reinterpret_cast<std::uintptr_t>(previous + previousSize) %
              take.alignment ==
          0) {
        EXPECT_EQ(previous + previousSize, record);
      }
    }
    previous = record;
    previousSize =
        (take.size + take.alignment - 1) / take.alignment * take.alignment;
  }
  EXPECT_EQ(10, RecordsTaken());
  ResetRecordHeap();
}

}  // namespace
}  // namespace duotext
