// The equal-line scans with the vectors of x86 processors: SSE2, which
// every x86-64 processor has, and AVX2, taken where the processor has it.
#include "differencing/equal_lines_scan.h"

#if DUOTEXT_EQUAL_LINES_X86

#include <immintrin.h>

namespace duotext {
namespace equal_lines_scan {
namespace {

// Sixteen bytes at a time, with the vectors every x86-64 processor has.
class Sse2Blocks {
 public:
  static constexpr int kBytes = 16;

  Sse2Blocks()
      : lineFeeds_(_mm_set1_epi8(kLineFeed)),
        carriageReturns_(_mm_set1_epi8(kCarriageReturn)) {}

  BlockMasks Read(const char* a, const char* b) const {
    __m128i blockA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i blockB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    auto mask = [](__m128i bytes) {
      return static_cast<unsigned>(_mm_movemask_epi8(bytes));
    };
    return BlockMasks{mask(_mm_cmpeq_epi8(blockA, blockB)),
                      mask(_mm_cmpeq_epi8(blockA, lineFeeds_)),
                      mask(_mm_cmpeq_epi8(blockA, carriageReturns_))};
  }

 private:
  __m128i lineFeeds_;
  __m128i carriageReturns_;
};

// The bit mask of the bytes set in "low" (bits 0 to 31) and "high".
__attribute__((target("avx2"))) inline uint64_t Mask64(__m256i low,
                                                       __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(
             static_cast<uint32_t>(_mm256_movemask_epi8(high)))
             << 32;
}

// Sixty-four bytes at a time with the widest vectors, then the narrow scan
// for the rest and for the block where the ranges part.
template <bool kLfEnds>
__attribute__((target("avx2,popcnt"))) std::ptrdiff_t ScanAvx2Of(
    Scan* scan, const char* b, std::ptrdiff_t at, std::ptrdiff_t size) {
  const char* a = scan->text;
  const __m256i lineFeeds = _mm256_set1_epi8(kLineFeed);
  const __m256i carriageReturns = _mm256_set1_epi8(kCarriageReturn);
  const __m256i allSet = _mm256_set1_epi8(-1);
  Tally tally = TallyOf(*scan);
  bool crBefore = at > 0 && a[at - 1] == kCarriageReturn;
  // Sixty-four bytes a step while both agree; only a block with a line
  // end goes further.
  for (; at + 64 <= size; at += 64) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
    __m256i a1 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at + 32));
    __m256i same = _mm256_and_si256(
        _mm256_cmpeq_epi8(
            a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at))),
        _mm256_cmpeq_epi8(
            a1,
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32))));
    if (!_mm256_testc_si256(same, allSet)) {
      break;
    }
    uint64_t lf = Mask64(_mm256_cmpeq_epi8(a0, lineFeeds),
                         _mm256_cmpeq_epi8(a1, lineFeeds));
    uint64_t ends;
    if constexpr (kLfEnds) {
      ends = lf;
    } else {
      uint64_t cr = Mask64(_mm256_cmpeq_epi8(a0, carriageReturns),
                           _mm256_cmpeq_epi8(a1, carriageReturns));
      ends = EndsOf<false>(lf, cr, crBefore);
      crBefore = (cr >> 63) != 0;
    }
    if (ends != 0) {
      NoteBlockEnds(scan, &tally, at, ends, 64);
    }
  }
  Store(tally, scan);
  return ScanSse2(scan, b, at, size);
}

__attribute__((target("avx2,popcnt"))) std::ptrdiff_t ScanAvx2(
    Scan* scan, const char* b, std::ptrdiff_t at, std::ptrdiff_t size) {
  return scan->lfLineEnds ? ScanAvx2Of<true>(scan, b, at, size)
                          : ScanAvx2Of<false>(scan, b, at, size);
}

}  // namespace

std::ptrdiff_t ScanSse2(Scan* scan, const char* b, std::ptrdiff_t at,
                        std::ptrdiff_t size) {
  at = ScanBlocks<Sse2Blocks>(scan, b, at, size);
  return ScanWords(scan, b, at, size);
}

ScanRoutine WidestX86Scan() {
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    return ScanAvx2;
  }
  return ScanSse2;
}

}  // namespace equal_lines_scan
}  // namespace duotext

#endif
