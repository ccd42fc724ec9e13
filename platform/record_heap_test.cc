#include "platform/record_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

namespace duotext {
namespace {

TEST(RecordHeapTest, EachRecordCounts146Bytes) {
  ResetRecordHeap();
  EXPECT_EQ(kDefaultHeapCapacity, LargestFreeBlock());
  SetHeapCapacity(1024);
  EXPECT_EQ(1024, LargestFreeBlock());
  std::set<char*> seen;
  for (int i = 0; i < 4; ++i) {
    char* record = static_cast<char*>(TakeRecord(160));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(record) %
                      alignof(std::max_align_t));
    std::memset(record, i, 160);
    seen.insert(record);
  }
  EXPECT_EQ(4u, seen.size());
  EXPECT_EQ(4, RecordsTaken());
  EXPECT_EQ(1024 - 4 * 146, LargestFreeBlock());
  ResetRecordHeap();
  EXPECT_EQ(0, RecordsTaken());
}

TEST(RecordHeapTest, RecordsStayApartAcrossSlabs) {
  ResetRecordHeap();
  char* previous = nullptr;
  for (int i = 0; i < 100000; ++i) {
    char* record = static_cast<char*>(TakeRecord(160));
    std::memset(record, 0x5a, 160);
    if (previous != nullptr) {
      EXPECT_EQ(0x5a, previous[159]);
    }
    previous = record;
  }
  EXPECT_EQ(kDefaultHeapCapacity - 100000 * 146, LargestFreeBlock());
  ResetRecordHeap();
}

}  // namespace
}  // namespace duotext
