#include "convert/pcx_format.h"

#include <cstring>

#include "convert/simd.h"

namespace convert {

PcxHeader pcx_header_from_bytes(std::span<const uint8_t, kPcxHeaderBytes> bytes) {
  PcxHeader header;
  std::memcpy(&header, bytes.data(), kPcxHeaderBytes);
  return header;
}

std::array<uint8_t, kPcxHeaderBytes> pcx_header_bytes(const PcxHeader& header) {
  std::array<uint8_t, kPcxHeaderBytes> bytes;
  std::memcpy(bytes.data(), &header, kPcxHeaderBytes);
  return bytes;
}

void reverse_page(std::span<uint8_t> page) {
  // A whole pass over the page between decoding and encoding: 64 bytes a step, so that it costs
  // about what a copy of the page does.
  size_t i = 0;
#if CONVERT_SSE2
  const __m128i ones = _mm_set1_epi8(-1);
  for (; i + 64 <= page.size(); i += 64) {
    auto* at = reinterpret_cast<__m128i*>(page.data() + i);
    __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
    __m128i c = _mm_loadu_si128(at + 2), d = _mm_loadu_si128(at + 3);
    _mm_storeu_si128(at, _mm_xor_si128(a, ones));
    _mm_storeu_si128(at + 1, _mm_xor_si128(b, ones));
    _mm_storeu_si128(at + 2, _mm_xor_si128(c, ones));
    _mm_storeu_si128(at + 3, _mm_xor_si128(d, ones));
  }
#endif
  for (; i + 8 <= page.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, page.data() + i, 8);
    word = ~word;
    std::memcpy(page.data() + i, &word, 8);
  }
  for (; i < page.size(); ++i) page[i] = uint8_t(~page[i]);
}

}  // namespace convert
