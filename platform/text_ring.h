#ifndef DUOTEXT_PLATFORM_TEXT_RING_H_
#define DUOTEXT_PLATFORM_TEXT_RING_H_

#include <cstddef>
#include <cstdint>

namespace duotext {

// A ring of bytes in an anonymous mapping of its own, one page at first
// and doubled as it needs more. Its live bytes run from offset "start" up
// to offset "end", round the ring's end when end < start; the ring does
// not keep those offsets, its user does.
//
// The mapping reserves address space for many doublings at once, without
// memory behind it: the ring grows in place over the reserved span, so
// the bytes it holds keep their addresses. Only when the span is used up
// (or the system would not reserve one) does a growth move the mapping.
struct TextRing {
  char* bytes = nullptr;
  // The bytes usable now.
  std::size_t size = 0;
  // The bytes of the mapping, "size" of them usable and the rest only
  // reserved.
  std::size_t reserved = 0;
};

// What FindRingRoom returns when the ring must grow first.
constexpr std::size_t kNoRingRoom = SIZE_MAX;

// Maps the first page of "ring" unless it has one. A refused mapping ends
// the program through IoErrorStop with ENOMEM and "(line buffer)".
void MapTextRing(TextRing* ring);

// Returns the offset where "room" bytes fit after the live bytes from
// "start" to "end": right after them, or at the ring's start when the
// bytes before "start" leave more than "room" (the gap kept there means
// a wrapped ring never looks empty); kNoRingRoom when neither fits.
inline std::size_t FindRingRoom(const TextRing& ring, std::size_t start,
                                std::size_t end, std::size_t room) {
  if (end >= start) {
    if (end + room <= ring.size) {
      return end;
    }
    if (room < start) {
      return 0;
    }
  } else if (end + room < start) {
    return end;
  }
  return kNoRingRoom;
}

// Doubles "ring", keeping the live bytes from "start" to "end" in one
// piece: bytes that had wrapped round to the ring's start are copied
// after the others, and GrownOffset tells where each live byte went.
// Returns whether the mapping moved, as it does only once its reserved
// span is used up: if it did, every live byte has a new address (its
// pages move with the mapping rather than being copied); if not, only
// the wrapped bytes have. A refused growth ends the program as
// MapTextRing does.
bool GrowTextRing(TextRing* ring, std::size_t start, std::size_t end);

// Where the live byte at offset "at" lies after GrowTextRing(ring, start,
// end) has grown a ring of "oldSize" bytes.
inline std::size_t GrownOffset(std::size_t at, std::size_t start,
                               std::size_t end, std::size_t oldSize) {
  return end < start && at < start ? oldSize + at : at;
}

// Gives the mapping of "ring" back; the ring is then unmapped and empty.
void UnmapTextRing(TextRing* ring);

}  // namespace duotext

#endif  // DUOTEXT_PLATFORM_TEXT_RING_H_
