// Where things live in the emulated megabyte.
#pragma once
#include <cstdint>

namespace pc::memory_map {

constexpr uint32_t kSize = 0x100000;
// The program's own data segment: strings and buffers handed to services go here.
constexpr uint16_t kDataSegment = 0x0100;
constexpr uint32_t kDataSegmentBytes = 0x10000;
// Conventional memory that DOS hands out in blocks: 524,288 bytes.
constexpr uint16_t kArenaFirstSegment = 0x1100;
constexpr uint16_t kArenaEndSegment = 0x9100;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint32_t kTextPageBytes = 4096;
constexpr int kTextPages = 8;
constexpr uint16_t kGraphicsSegment = 0xA000;

constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & (kSize - 1);
}

}  // namespace pc::memory_map
