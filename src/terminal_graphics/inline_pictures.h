// A graphics screen drawn into the terminal's text below the cursor, as a command's output
// that scrolls: at the window's width with square pixels, the height what that gives (the
// terminal scrolls, as for any long output), in
// strips of less than a window each in the probe's pixel protocol, or in lines of
// symbols in SGR colours. Pure: the bytes only; inline_terminal writes them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "pc/graphics_screen.h"
#include "terminal_graphics/cell_style.h"
#include "terminal_graphics/frame_scaler.h"
#include "terminal_graphics/pixel_protocol.h"
#include "terminal_graphics/symbols_output.h"
#include "terminal_graphics/terminal_probe.h"

namespace pc::host {

// The terminal window a picture goes into, as measured for it.
struct InlineWindow {
  const PixelProtocol* pixels = nullptr;  // as probed; null: symbols
  // (Named apart from terminfo's `columns` and `lines`, which term.h makes macros.)
  int cells_across = 80;
  int cell_rows = 24;
  CellPixels cell;         // 0 x 0 when the terminal does not say: symbols only
  ColourSupport colours;   // for symbols; SGR needs no pairs
  bool attributes = true;  // SGR may be sent at all (not to a dumb terminal)
  // The largest image, as the probe heard it; none: what the protocol assumes.
  std::optional<PixelLimit> largest_image;
};

// Where the cell size is unknown, symbols take cells twice as high as wide, as most fonts.
inline constexpr int kAssumedCellWidth = 1;
inline constexpr int kAssumedCellHeight = 2;
// The protocol the picture is drawn in: pixels only where the cell size is known, else null
// for symbols.
const PixelProtocol* inline_pixels(const InlineWindow& window);

// A small drawing is enlarged no more than four times (an 8x8 cell to 32x32 pixels): at the
// window's width, a few cells would be blocks a screen high, a narrow page thousands of rows.
inline constexpr int kMostEnlargement = 4;
// The pixels a symbol is matched on: a page 80 cells across is 80 symbols, unenlarged.
inline constexpr int kSymbolPixels = 8;

// The screen at the window's width in pixels (at most kMostEnlargement times its own, and
// no wider than the terminal shows an image), as high as square pixels make it.
PixelCanvas inline_canvas(int screen_width, int screen_height, const InlineWindow& window);
// The symbols across and the rows that keep the screen's aspect, by the same rule.
struct SymbolSize {
  int cells_across = 0;
  int cell_rows = 0;
};
SymbolSize inline_symbol_size(int screen_width, int screen_height, const InlineWindow& window);
// The cell rows of one pixel strip: the window but its last row, where an image would
// scroll the terminal under it (less where the strip would pass the most lines an image
// may have).
int inline_strip_rows(const InlineWindow& window);

// One part of a picture, written whole. `lead` places the cursor (the strip's rows made
// free below it); `body` draws and leaves the cursor at the start of the line after the
// part. A body cut short is followed by `cleanup`, which ends any sequence begun, resets
// the colours and leaves the cursor below the part; after a stop the part is written
// again from its lead.
struct InlinePiece {
  std::string lead;
  std::string body;
  std::string cleanup;
};

// The pixel strips of the screen in the window's protocol, as images of no id; none where
// inline_pixels() is null.
std::vector<InlinePiece> inline_pixel_pieces(const GraphicsScreen& screen, const InlineWindow& window);
// One line per row of the symbol frame: each cell's glyph in the SGR colours its style
// gives on the window's terminal (colour, 8 colours or monochrome).
std::vector<InlinePiece> inline_symbol_pieces(const SymbolFrame& frame, const InlineWindow& window);

}  // namespace pc::host
