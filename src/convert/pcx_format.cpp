#include "convert/pcx_format.h"

#include <cstring>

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
  // Word-wise where possible: reversing a 120 KB colour page stays a small part of a conversion.
  size_t i = 0;
  for (; i + 8 <= page.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, page.data() + i, 8);
    word = ~word;
    std::memcpy(page.data() + i, &word, 8);
  }
  for (; i < page.size(); ++i) page[i] = uint8_t(~page[i]);
}

}  // namespace convert
