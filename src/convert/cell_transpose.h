// Eight cells as eight words (line k in byte k) and eight pixel lines as words (cell j in byte j)
// are one byte transpose apart, done in registers with three rounds of masked swaps.
#pragma once
#include <cstdint>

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

}  // namespace convert
