// 16-bit file fields in the byte order their format fixes, whatever the host's: two bytes with no
// alignment, so a header built of them lies in memory exactly as it lies in the file.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

namespace convert {

template <std::endian order>
struct Stored16 {
  std::array<uint8_t, 2> bytes{};

  static constexpr Stored16 of(uint16_t v) {
    Stored16 stored;
    stored.set(v);
    return stored;
  }
  constexpr uint16_t value() const {
    auto [high, low] = order == std::endian::big ? bytes : std::array{bytes[1], bytes[0]};
    return uint16_t(high << 8 | low);
  }
  constexpr void set(uint16_t v) {
    uint8_t high = uint8_t(v >> 8), low = uint8_t(v);
    bytes = order == std::endian::big ? std::array{high, low} : std::array{low, high};
  }
};

// A drawing file's numbers: high byte first.
using BigEndian16 = Stored16<std::endian::big>;
// A PCX header's numbers: low byte first.
using LittleEndian16 = Stored16<std::endian::little>;

static_assert(sizeof(BigEndian16) == 2 && alignof(BigEndian16) == 1);
static_assert(sizeof(LittleEndian16) == 2 && alignof(LittleEndian16) == 1);
static_assert(BigEndian16::of(0x0150).bytes == std::array<uint8_t, 2>{0x01, 0x50});
static_assert(LittleEndian16::of(0x0150).bytes == std::array<uint8_t, 2>{0x50, 0x01});

}  // namespace convert
