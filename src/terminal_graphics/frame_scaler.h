// The graphics screen scaled to the pixels a terminal shows, in the screen's own colours
// only: nothing blended, so 1-bit line art stays two colours.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/graphics_screen.h"
#include "terminal_graphics/indexed_frame.h"
#include "terminal_graphics/terminal_probe.h"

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

// A canvas of pixels in a window of cells: drawn from the cell at (column, row).
struct WindowCanvas {
  PixelCanvas canvas;
  int column = 0;
  int row = 0;
};
// The pixels of columns x rows cells, cut to `most` where the terminal shows no more, the
// height to a multiple of `line_multiple`; the screen at 4:3 in its middle, and the canvas in
// the middle of the cells (to a cell) where it is cut.
WindowCanvas window_canvas(int columns, int rows, int cell_width, int cell_height, int line_multiple, PixelLimit most);

// Cells of a window taken by a picture in symbols.
struct CellBox {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellBox&) const = default;
};
// The PC showed its 80x25 text cells on the whole 4:3 display, so a screen in symbols takes
// the largest box of that shape the window has, in its middle; the rest is bars.
CellBox symbol_box(int window_columns, int window_rows);

// The screen drawn on the canvas. Enlarging takes the nearest pixel; where a canvas pixel
// covers several screen pixels it takes the colour among them that is rarest on the whole
// screen, so a line one pixel wide survives a reduction in either colour. Bars, and a
// screen without pixels, are screen colour 0.
IndexedFrame scale_screen(const GraphicsScreen& screen, const PixelCanvas& canvas);

// The frame as opaque RGBA bytes, four a pixel, for encoders that take no palette.
std::vector<uint8_t> rgba_pixels(const IndexedFrame& frame);

}  // namespace pc::host
