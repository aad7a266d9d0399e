// A frame as a PNG file: its palette as the PNG's, at the fewest bits per pixel its colours
// need, through the codec's PNG writer. The kitty protocol carries it.
#pragma once
#include <string>

#include "terminal_graphics/frame_scaler.h"

namespace pc::host {

// Empty for a frame without pixels or with more than 256 colours.
std::string png_image(const IndexedFrame& frame);

// Bits per pixel for a palette of `colours` entries: 1, 2, 4 or 8.
int png_bit_depth(size_t colours);

}  // namespace pc::host
