// Sixel: a frame as one image with its own palette in the colour registers, bands of six
// lines with runs, and no scrolling assumed of the terminal beyond the image's own lines.
// The terminal keeps no images: redrawn cells take the pixels off.
#pragma once
#include "terminal_graphics/pixel_protocol.h"

namespace pc::host {

const PixelProtocol& sixel_protocol();

}  // namespace pc::host
