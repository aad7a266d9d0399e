// The kitty graphics protocol: a frame sent as PNG (a few kilobytes where raw pixels take
// megabytes), in base64 chunks, shown at the cursor without moving it, with the terminal's
// replies turned off so none arrive as keys. The terminal keeps images by id until deleted.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "terminal_graphics/pixel_protocol.h"

namespace pc::host {

const PixelProtocol& kitty_protocol();

inline constexpr size_t kKittyChunkBytes = 4096;  // base64 characters per escape sequence

std::string base64(std::string_view bytes);

}  // namespace pc::host
