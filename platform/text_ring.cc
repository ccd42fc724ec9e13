#include "platform/text_ring.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "platform/io_stop.h"
#include "platform/large_memory.h"

namespace duotext {
namespace {

// One page.
constexpr std::size_t kFirstRingBytes = 4096;

// The rings hold the texts of the buffered lines: a refused mapping is
// the line buffer running out of memory.
constexpr std::string_view kRingName = "(line buffer)";

}  // namespace

void MapTextRing(TextRing* ring) {
  if (ring->bytes != nullptr) {
    return;
  }
  void* bytes = mmap(nullptr, kFirstRingBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (bytes == MAP_FAILED) {
    IoErrorStop(ENOMEM, kRingName);
  }
  ring->bytes = static_cast<char*>(bytes);
  ring->size = kFirstRingBytes;
}

void GrowTextRing(TextRing* ring, std::size_t start, std::size_t end) {
  const std::size_t oldSize = ring->size;
  void* moved = mremap(ring->bytes, oldSize, 2 * oldSize, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) {
    IoErrorStop(ENOMEM, kRingName);
  }
  ring->bytes = static_cast<char*>(moved);
  ring->size = 2 * oldSize;
  if (ring->size >= kLargeBlockBytes) {
    // Only advice, as for the other large blocks (platform/large_memory).
    madvise(ring->bytes, ring->size, MADV_HUGEPAGE);
  }
  if (end < start) {
    std::memcpy(ring->bytes + oldSize, ring->bytes, end);
  }
}

void UnmapTextRing(TextRing* ring) {
  if (ring->bytes != nullptr) {
    munmap(ring->bytes, ring->size);
  }
  *ring = TextRing{};
}

}  // namespace duotext
