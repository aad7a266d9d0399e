// The 128-byte PCX header with its little-endian fields, and the pixel packing helpers.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "convert/byte_order.h"

namespace convert {

struct PcxHeader {
  uint8_t manufacturer;
  uint8_t version;
  uint8_t encoding;
  uint8_t bits_per_pixel;
  LittleEndian16 window_left;
  LittleEndian16 window_top;
  LittleEndian16 window_right;
  LittleEndian16 window_bottom;
  LittleEndian16 horizontal_resolution;
  LittleEndian16 vertical_resolution;
  std::array<uint8_t, 48> colour_map;
  uint8_t reserved;
  uint8_t colour_planes;
  LittleEndian16 bytes_per_line;
  LittleEndian16 palette_information;
  std::array<uint8_t, 58> filler;
};
static_assert(sizeof(PcxHeader) == 128);

constexpr uint8_t kPcxManufacturer = 10;
constexpr size_t kPcxHeaderBytes = sizeof(PcxHeader);

PcxHeader pcx_header_from_bytes(std::span<const uint8_t, kPcxHeaderBytes> bytes);
std::array<uint8_t, kPcxHeaderBytes> pcx_header_bytes(const PcxHeader& header);

// Bit j of b becomes bits 2j and 2j+1: one 1-bit pixel line byte as two 2-bit bytes (high first).
constexpr uint16_t widen_bits(uint8_t b) {
  uint16_t w = 0;
  for (int j = 0; j < 8; ++j) {
    if (b & (1 << j)) w = uint16_t(w | (3 << (2 * j)));
  }
  return w;
}

// Bit j of the result is bit 2j OR bit 2j+1 of w: a pixel is set when its 2-bit value is not 0.
constexpr uint8_t narrow_bits(uint16_t w) {
  uint8_t b = 0;
  for (int j = 0; j < 8; ++j) {
    if (w & (3 << (2 * j))) b = uint8_t(b | (1 << j));
  }
  return b;
}

// Every byte becomes its complement: black and white exchanged (2-bit values 0 and 3 too).
void reverse_page(std::span<uint8_t> page);

}  // namespace convert
