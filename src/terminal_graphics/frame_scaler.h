// The graphics screen scaled to the pixels a terminal shows, in the screen's own colours
// only: nothing blended, so 1-bit line art stays two colours.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/graphics_screen.h"
#include "terminal_graphics/indexed_frame.h"

namespace pc::host {

// A canvas in pixels and the place of the screen on it.
struct PixelCanvas {
  int width = 0;
  int height = 0;
  int image_x = 0;
  int image_y = 0;
  int image_width = 0;
  int image_height = 0;
};

// columns x rows cells of cell_width x cell_height pixels, the height cut down to a
// multiple of `line_multiple` (6 for sixel bands); the screen goes in the middle at the
// display's 4:3, the rest is bars.
PixelCanvas letterboxed_canvas(int columns, int rows, int cell_width, int cell_height, int line_multiple = 1);
// The screen stretched over the whole canvas (symbols fill the text screen's cells).
PixelCanvas filled_canvas(int width, int height);

// The screen drawn on the canvas. Enlarging takes the nearest pixel; where a canvas pixel
// covers several screen pixels it takes the colour among them that is rarest on the whole
// screen, so a line one pixel wide survives a reduction in either colour. Bars, and a
// screen without pixels, are screen colour 0.
IndexedFrame scale_screen(const GraphicsScreen& screen, const PixelCanvas& canvas);

// The frame as opaque RGBA bytes, four a pixel, for encoders that take no palette.
std::vector<uint8_t> rgba_pixels(const IndexedFrame& frame);

}  // namespace pc::host
