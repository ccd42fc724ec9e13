#include "platform/text_ring.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/report_output.h"
#include "testing/memory_file.h"

namespace duotext {
namespace {

// The live bytes of "ring" from "start" to "end", in order.
std::string LiveBytes(const TextRing& ring, std::size_t start,
                      std::size_t end) {
  if (end >= start) {
    return std::string(ring.bytes + start, end - start);
  }
  return std::string(ring.bytes + start, ring.size - start) +
         std::string(ring.bytes, end);
}

TEST(TextRingTest, RoomFollowsTheLiveBytesOrWrapsRoundLeavingAGap) {
  static const struct {
    std::size_t start;
    std::size_t end;
    std::size_t expected;
  } kCases[] = {
      {0, 0, 0},                  // nothing live
      {0, 100, 100},              // after the live bytes
      {0, 3956, 3956},            // exactly to the ring's end
      {1000, 4000, 0},            // round to the start, before the head
      {141, 4000, 0},             // a gap of one byte stays
      {140, 4000, kNoRingRoom},   // no gap would stay
      {3000, 500, 500},           // wrapped: after the live bytes
      {1000, 859, 859},           // wrapped, a gap of one byte stays
      {1000, 860, kNoRingRoom},   // wrapped, no gap would stay
      {3000, 2900, kNoRingRoom},  // wrapped and nearly full
  };
  TextRing ring;
  MapTextRing(&ring);
  ASSERT_NE(nullptr, ring.bytes);
  ASSERT_EQ(4096u, ring.size);
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, FindRingRoom(ring, c.start, c.end, 140))
        << c.start << ".." << c.end;
  }
  char* mapped = ring.bytes;
  MapTextRing(&ring);  // a mapped ring keeps its mapping
  EXPECT_EQ(mapped, ring.bytes);
  UnmapTextRing(&ring);
  EXPECT_EQ(nullptr, ring.bytes);
  EXPECT_EQ(0u, ring.size);
}

TEST(TextRingTest, GrowthKeepsTheLiveBytesInOnePiece) {
  static const struct {
    std::size_t start;
    std::size_t end;
  } kCases[] = {
      {0, 0},        // nothing live
      {100, 3000},   // in one piece already
      {0, 4096},     // the whole ring
      {3000, 700},   // wrapped round
      {2000, 1859},  // wrapped round and nearly full
      {4000, 0},     // up to the ring's end exactly
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    TextRing ring;
    MapTextRing(&ring);
    for (std::size_t i = 0; i < ring.size; ++i) {
      ring.bytes[i] = static_cast<char>(i * 7 + i / 256);
    }
    const std::string live = LiveBytes(ring, c.start, c.end);
    const std::size_t oldSize = ring.size;
    GrowTextRing(&ring, c.start, c.end);
    ASSERT_EQ(2 * oldSize, ring.size);
    const std::size_t start = GrownOffset(c.start, c.start, c.end, oldSize);
    EXPECT_EQ(c.start, start);
    EXPECT_EQ(live, std::string(ring.bytes + start, live.size()));
    // Each live byte is where GrownOffset says it went.
    for (std::size_t k = 0; k < live.size(); ++k) {
      std::size_t at = (c.start + k) % oldSize;
      ASSERT_EQ(live[k], ring.bytes[GrownOffset(at, c.start, c.end, oldSize)])
          << at;
    }
    // The grown ring is written to its last byte and grows again.
    ring.bytes[ring.size - 1] = 'z';
    GrowTextRing(&ring, start, start + live.size());
    EXPECT_EQ(4 * oldSize, ring.size);
    EXPECT_EQ(live, std::string(ring.bytes + start, live.size()));
    EXPECT_EQ('z', ring.bytes[2 * oldSize - 1]);
    UnmapTextRing(&ring);
  }
}

// Grows "ring" from its first page to "size" bytes with every byte live
// and in one piece, checking each growth keeps them; returns how many of
// the growths moved the mapping.
int GrowWhole(TextRing* ring, std::size_t size) {
  int moves = 0;
  for (std::size_t i = 0; i < ring->size; ++i) {
    ring->bytes[i] = static_cast<char>(i * 13);
  }
  while (ring->size < size) {
    const char* before = ring->bytes;
    const std::size_t oldSize = ring->size;
    const bool moved = GrowTextRing(ring, 0, oldSize);
    EXPECT_EQ(moved, ring->bytes != before);
    moves += moved;
    for (std::size_t i = 0; i < oldSize; i += 4093) {
      if (ring->bytes[i] != static_cast<char>(i * 13)) {
        ADD_FAILURE() << "byte " << i << " lost at size " << oldSize;
        return moves;
      }
    }
    // The grown half is writable to its last byte.
    for (std::size_t i = oldSize; i < ring->size; ++i) {
      ring->bytes[i] = static_cast<char>(i * 13);
    }
  }
  return moves;
}

TEST(TextRingTest, GrowsInPlaceOverItsReservedSpan) {
  TextRing ring;
  MapTextRing(&ring);
  ASSERT_GT(ring.reserved, std::size_t{64} << 20);
  // The live bytes keep their addresses: nothing has to be pointed anew.
  EXPECT_EQ(0, GrowWhole(&ring, std::size_t{64} << 20));
  UnmapTextRing(&ring);
}

TEST(TextRingTest, WithoutAReservedSpanTheRingStillGrows) {
  // Under a limit on the address space that no span fits in, the ring
  // maps its pages as it grows and moves them when it must.
  EXPECT_EXIT(
      {
        LimitAddressSpace(std::size_t{256} << 20);
        TextRing ring;
        MapTextRing(&ring);
        if (ring.reserved != ring.size) {
          std::exit(4);
        }
        GrowWhole(&ring, std::size_t{32} << 20);
        std::exit(testing::Test::HasFailure() ? 5 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(TextRingTest, RefusedGrowthStopsAsOutOfMemory) {
  // Doubled without bound, the ring outgrows what the system will map.
  EXPECT_EXIT(
      {
        SetReportFd(2);
        TextRing ring;
        MapTextRing(&ring);
        for (;;) {
          GrowTextRing(&ring, 0, 0);
        }
      },
      testing::ExitedWithCode(12),
      "^ I/O error 12: Cannot allocate memory: \\(line buffer\\)\n$");
}

}  // namespace
}  // namespace duotext
