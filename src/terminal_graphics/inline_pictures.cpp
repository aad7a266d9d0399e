/*
 * Turns a screen into byte strings that a terminal can take one part at a time. inline_canvas and
 * inline_symbol_size fit the picture to the window. inline_pixel_pieces scales the whole screen
 * once and cuts it into strips, while inline_symbol_pieces takes a ready symbol frame row by row.
 * Pieces must go out in order, since each starts where the one before left the cursor. A pixel
 * piece also needs the cursor position saved by its lead until its body or cleanup restores it.
 */
#include "terminal_graphics/inline_pictures.h"

#include <algorithm>
#include <string_view>

#include "host_base/cp437.h"

namespace pc::host {

namespace {

// An octal escape takes at most three digits, so this is ESC followed by the character 7.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kResetAttributes = "\033[0m";
// Through SGR every foreground and background can be had together: no pairs to run out of.
constexpr int kSgrPairs = 65536;

std::string cursor_move(int count, char direction) { return "\033[" + std::to_string(count) + direction; }

int rounded_ratio(int64_t numerator, int64_t denominator) {
  return denominator <= 0 ? 0 : int((2 * numerator + denominator) / (2 * denominator));
}

// 30-37 and 90-97 for a foreground, 40-47 and 100-107 for a background.
int sgr_colour(short ansi, bool background) { return (ansi < 8 ? 30 : 90) + (ansi & 7) + (background ? 10 : 0); }

// The style's colours as they are, without the pairs curses needs.
std::string sgr_of(const CellStyle& style) {
  // The leading 0 clears what earlier cells set, so each string stands alone and can be compared
  // with the one before.
  std::string sgr = "\033[0";
  if (style.bold) sgr += ";1";
  if (style.underline) sgr += ";4";
  if (style.blink) sgr += ";5";
  if (style.reverse) sgr += ";7";
  if (style.foreground >= 0 && style.background >= 0) {
    sgr += ";" + std::to_string(sgr_colour(style.foreground, false)) + ";" +
           std::to_string(sgr_colour(style.background, true));
  }
  return sgr + "m";
}

// The position is saved last, once any scrolling is over, so that restoring it finds the strip's
// first row.
std::string reserve_rows(int rows) {
  // Line feeds scroll the terminal where the rows are not free yet; the cursor goes back
  // up to the first of them, which is the line it was on where they were.
  return "\r" + std::string(size_t(rows), '\n') + cursor_move(rows, 'A') + std::string(kSaveCursor);
}

// The rows `top` to `top + lines` of a frame, in its palette.
IndexedFrame frame_rows(const IndexedFrame& frame, int top, int lines) {
  IndexedFrame part;
  part.width = frame.width;
  // The last strip may be shorter, so the height is clamped to what is left. The palette is kept
  // whole because the pixel numbers still refer to it.
  part.height = std::clamp(lines, 0, std::max(frame.height - top, 0));
  part.palette = frame.palette;
  const auto first = frame.pixels.begin() + ptrdiff_t(top) * frame.width;
  part.pixels.assign(first, first + ptrdiff_t(part.height) * frame.width);
  return part;
}

}  // namespace

const PixelProtocol* inline_pixels(const InlineWindow& window) { return window.cell.known() ? window.pixels : nullptr; }

PixelCanvas inline_canvas(int screen_width, int screen_height, const InlineWindow& window) {
  if (screen_width <= 0 || screen_height <= 0) return {};
  int64_t window_width = int64_t(std::max(window.cells_across, 1)) * std::max(window.cell.width, 1);
  if (const PixelProtocol* pixels = inline_pixels(window)) {
    const PixelLimit most = largest_image(*pixels, window.largest_image);
    if (most.width > 0) window_width = std::min<int64_t>(window_width, most.width);
  }
  // For 320 x 200 in 80 cells of 8 pixels, 640 is below the cap of 1280, so the canvas is 640 x
  // 400.
  const int width = int(std::min(window_width, int64_t(screen_width) * kMostEnlargement));
  const int height = std::max(rounded_ratio(int64_t(screen_height) * width, screen_width), 1);
  return filled_canvas(width, height);
}

SymbolSize inline_symbol_size(int screen_width, int screen_height, const InlineWindow& window) {
  if (screen_width <= 0 || screen_height <= 0) return {};
  const int64_t most = (int64_t(screen_width) * kMostEnlargement + kSymbolPixels - 1) / kSymbolPixels;
  const int columns = int(std::clamp<int64_t>(most, 1, std::max(window.cells_across, 1)));
  const int cell_width = window.cell.known() ? window.cell.width : kAssumedCellWidth;
  const int cell_height = window.cell.known() ? window.cell.height : kAssumedCellHeight;
  // The cell's shape enters here: 320 x 200 at 80 columns of 1 x 2 cells gives 200 * 80 / (320 *
  // 2) = 25 rows.
  const int rows = rounded_ratio(int64_t(screen_height) * columns * cell_width, int64_t(screen_width) * cell_height);
  return {columns, std::max(rows, 1)};
}

int inline_strip_rows(const InlineWindow& window) {
  int rows = std::max(window.cell_rows - 1, 1);
  const PixelProtocol* pixels = inline_pixels(window);
  const int most_lines = pixels != nullptr ? largest_image(*pixels, window.largest_image).height : 0;
  // A limit of 200 lines with 16-line cells gives 12 rows; a limit below one cell still gives one
  // row, so the loop over strips advances.
  if (most_lines > 0) rows = std::min(rows, std::max(most_lines / window.cell.height, 1));
  return rows;
}

std::vector<InlinePiece> inline_pixel_pieces(const GraphicsScreen& screen, const InlineWindow& window) {
  std::vector<InlinePiece> pieces;
  const PixelProtocol* pixels = inline_pixels(window);
  const PixelCanvas canvas = inline_canvas(screen.width, screen.height, window);
  if (canvas.height <= 0 || pixels == nullptr) return pieces;
  const IndexedFrame whole = scale_screen(screen, canvas);
  const int strip_lines = inline_strip_rows(window) * window.cell.height;
  for (int top = 0; top < whole.height; top += strip_lines) {
    const IndexedFrame strip = frame_rows(whole, top, strip_lines);
    // 400 lines in strips of 23 rows of 16 make 368 and 32, which is 23 rows and 2; a part-filled
    // last row must be reserved too.
    const int rows = (strip.height + window.cell.height - 1) / window.cell.height;
    InlinePiece piece;
    piece.lead = reserve_rows(rows);
    // Restoring first makes the end position independent of where the image left the cursor; the
    // line feeds then lead from the strip's first row to the line below it.
    piece.body = pixels->image(strip, 0) + std::string(kRestoreCursor) + std::string(size_t(rows), '\n');
    piece.cleanup = pixels->cut_end() + std::string(kRestoreCursor) + cursor_move(rows, 'B') + "\r";
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<InlinePiece> inline_symbol_pieces(const SymbolFrame& frame, const InlineWindow& window) {
  ColourSupport support = window.colours;
  support.pairs = kSgrPairs;
  std::vector<InlinePiece> pieces;
  for (int row = 0; row < frame.cell_rows; ++row) {
    InlinePiece piece;
    piece.lead = "\r";
    std::string last_sgr;
    for (int column = 0; column < frame.cells_across; ++column) {
      const SymbolCell& cell = frame.at(column, row);
      const CellStyle style = symbol_style(cell, support);
      if (window.attributes) {
        std::string sgr = sgr_of(style);
        // Colours are sent only on a change. last_sgr starts empty in each row, so the first cell
        // sends its own, as it must after the reset that ended the row before.
        if (sgr != last_sgr) piece.body += sgr;
        last_sgr = std::move(sgr);
      }
      append_utf8(piece.body, style.blank ? U' ' : cell.glyph);
    }
    // Reset before the line feed, so that a background colour does not run on into the next line.
    if (window.attributes) piece.body += kResetAttributes;
    piece.body += "\n";
    piece.cleanup = std::string(window.attributes ? kResetAttributes : "") + "\r\n";
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace pc::host
