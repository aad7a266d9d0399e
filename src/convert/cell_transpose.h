// Eight cells as eight words (line k in byte k) and eight pixel lines as words (cell j in byte j)
// are one byte transpose apart, done in registers with three rounds of masked swaps.
#pragma once
#include <cstdint>

#include "convert/simd.h"
#include "convert/unrolled.h"

namespace convert {

// Swaps the bits of a selected by mask << shift with the bits of b selected by mask.
[[gnu::always_inline]] inline void swap_bits(uint64_t& a, uint64_t& b, int shift, uint64_t mask) {
  uint64_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// words[j] byte k becomes words[k] byte j (bytes counted from the low end).
[[gnu::always_inline]] inline void transpose_bytes(uint64_t (&words)[8]) {
  unrolled<4>([&](auto j) { swap_bits(words[j], words[j + 4], 32, 0x00000000FFFFFFFFULL); });
  unrolled<4>([&](auto n) { swap_bits(words[n + n / 2 * 2], words[n + n / 2 * 2 + 2], 16, 0x0000FFFF0000FFFFULL); });
  unrolled<4>([&](auto n) { swap_bits(words[2 * n], words[2 * n + 1], 8, 0x00FF00FF00FF00FFULL); });
}

#if CONVERT_SSE2
// The same transpose on eight rows in the low halves of rows[0, 8): result n holds rows 2n and
// 2n + 1 of the transposed bytes, in its low and high half. Pairs, then fours, then all eight.
[[gnu::always_inline]] inline void transpose_bytes(const __m128i (&rows)[8], __m128i (&pairs)[4]) {
  __m128i pair01 = _mm_unpacklo_epi8(rows[0], rows[1]), pair23 = _mm_unpacklo_epi8(rows[2], rows[3]);
  __m128i pair45 = _mm_unpacklo_epi8(rows[4], rows[5]), pair67 = _mm_unpacklo_epi8(rows[6], rows[7]);
  __m128i four_low = _mm_unpacklo_epi16(pair01, pair23), four_high = _mm_unpackhi_epi16(pair01, pair23);
  __m128i more_low = _mm_unpacklo_epi16(pair45, pair67), more_high = _mm_unpackhi_epi16(pair45, pair67);
  pairs[0] = _mm_unpacklo_epi32(four_low, more_low);
  pairs[1] = _mm_unpackhi_epi32(four_low, more_low);
  pairs[2] = _mm_unpacklo_epi32(four_high, more_high);
  pairs[3] = _mm_unpackhi_epi32(four_high, more_high);
}
#endif

}  // namespace convert
