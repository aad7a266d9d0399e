// The eight bytes every PNG file starts with: what tells a PNG, and what a written one begins with.
#pragma once
#include <array>
#include <cstdint>

namespace convert {

inline constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace convert
