// A frame for the kitty graphics protocol: sent as PNG (a few kilobytes where raw pixels
// take megabytes), in base64 chunks, shown at the cursor without moving it, with the
// terminal's replies turned off so none arrive as keys.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/host/frame_scaler.h"

namespace pc::host {

inline constexpr size_t kKittyChunkBytes = 4096;  // base64 characters per escape sequence

// Transmits and shows the frame as image `image_id` (replacing an image of that id).
std::string kitty_image(const IndexedFrame& frame, uint32_t image_id);
// Removes image `image_id`, its placements and its data.
std::string kitty_delete(uint32_t image_id);

std::string base64(std::string_view bytes);

}  // namespace pc::host
