#include "platform/text_ring.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/io_stop.h"
#include "platform/large_memory.h"

namespace duotext {
namespace {

// One page.
constexpr std::size_t kFirstRingBytes = 4096;

// The address space a ring reserves when it is first mapped: room to
// double in place up to 16 GiB. Reserved space costs no memory, and 47
// bits of addresses hold thousands of such rings; where the system
// refuses it (a limit on the address space, say) the ring maps just its
// first page and moves as it grows.
constexpr std::size_t kReservedRingBytes = std::size_t{16} << 30;

// The rings hold the texts of the buffered lines: a refused mapping is
// the line buffer running out of memory.
constexpr std::string_view kRingName = "(line buffer)";

}  // namespace

void MapTextRing(TextRing* ring) {
  if (ring->bytes != nullptr) {
    return;
  }
  // On a huge page's boundary, so that a large ring's pages can be huge.
  char* reserved = static_cast<char*>(
      MapOnHugePage(kReservedRingBytes, PROT_NONE, MAP_NORESERVE));
  if (reserved != nullptr) {
    if (mprotect(reserved, kFirstRingBytes, PROT_READ | PROT_WRITE) != 0) {
      munmap(reserved, kReservedRingBytes);
      IoErrorStop(ENOMEM, kRingName);
    }
    ring->bytes = reserved;
    ring->reserved = kReservedRingBytes;
  } else {
    void* bytes = mmap(nullptr, kFirstRingBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
      IoErrorStop(ENOMEM, kRingName);
    }
    ring->bytes = static_cast<char*>(bytes);
    ring->reserved = kFirstRingBytes;
  }
  ring->size = kFirstRingBytes;
}

bool GrowTextRing(TextRing* ring, std::size_t start, std::size_t end) {
  const std::size_t oldSize = ring->size;
  const uintptr_t old = reinterpret_cast<uintptr_t>(ring->bytes);
  if (ring->reserved < 2 * oldSize) {
    // The reserved span is used up, the whole mapping usable: it grows
    // where it lies if it can, or its pages move to where it can.
    void* moved = mremap(ring->bytes, oldSize, 2 * oldSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
      IoErrorStop(ENOMEM, kRingName);
    }
    ring->bytes = static_cast<char*>(moved);
    ring->reserved = 2 * oldSize;
  } else if (mprotect(ring->bytes + oldSize, oldSize, PROT_READ | PROT_WRITE) !=
             0) {
    IoErrorStop(ENOMEM, kRingName);
  }
  ring->size = 2 * oldSize;
  if (ring->size >= kLargeBlockBytes) {
    // Only advice, as for the other large blocks (platform/large_memory).
    madvise(ring->bytes, ring->size, MADV_HUGEPAGE);
  }
  if (end < start) {
    std::memcpy(ring->bytes + oldSize, ring->bytes, end);
  }
  return reinterpret_cast<uintptr_t>(ring->bytes) != old;
}

void UnmapTextRing(TextRing* ring) {
  if (ring->bytes != nullptr) {
    munmap(ring->bytes, ring->reserved);
  }
  *ring = TextRing{};
}

}  // namespace duotext
