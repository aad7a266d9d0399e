#include "pc/host/graphics_face.h"

#include <unistd.h>

#include <cstdio>

#include "host_base/descriptor_write.h"
#include "pc/host/terminal_session.h"
#include "terminal_graphics/frame_scaler.h"

namespace pc::host {

namespace {

// Two ids taken in turn: where the terminal keeps images, the new frame is placed before
// the old one is removed, so the terminal never shows neither.
constexpr uint32_t kImageIds[2] = {7301, 7302};
constexpr std::string_view kHome = "\033[H";

void write_all(std::string_view bytes) { write_fully(STDOUT_FILENO, bytes); }

attr_t attributes_of(const CellStyle& style) {
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  if (style.underline) attributes |= A_UNDERLINE;
  return attributes;
}

}  // namespace

std::string pixels_cleanup(const PixelProtocol& pixels) { return pixels.cut_end() + pixels.clear(kImageIds); }

GraphicsFace::GraphicsFace(GraphicsKind kind, const ColourSupport& colours, SymbolSet symbols,
                           std::optional<PixelLimit> largest_image)
    : pixels_(pixel_protocol(kind)), largest_image_(largest_image), colours_(colours), symbols_(symbols) {
  for (const PairColours& entry : symbol_pair_table(colours_))
    init_pair(entry.pair, entry.foreground, entry.background);
}

GraphicsFace::~GraphicsFace() {
  if (active_) leave();
}

const PixelProtocol* GraphicsFace::pixels_for(const CellPixels& cell) const { return cell.known() ? pixels_ : nullptr; }

void GraphicsFace::enter() {
  active_ = true;
  // An empty record makes the first show() treat the terminal as new and blank it.
  shown_ = {};
  curs_set(0);
}

void GraphicsFace::leave() {
  if (!active_) return;
  remove_image();
  terminal_set_graphics_cleanup({});
  if (window_ != nullptr) {
    delwin(window_);
    window_ = nullptr;
  }
  // curses cannot see pixels: it clears the screen and sends every cell again.
  clearok(curscr, TRUE);
  touchwin(stdscr);
  active_ = false;
  shown_ = {};
}

void GraphicsFace::forget() {
  if (!active_) return;
  remove_image();
  clearok(curscr, TRUE);
  shown_.drawn = false;
}

void GraphicsFace::remove_image() {
  if (shown_image_ == 0) return;
  write_pixels(pixels_->delete_image(shown_image_));
  shown_image_ = 0;
}

void GraphicsFace::write_pixels(const std::string& bytes) {
  if (bytes.empty()) return;
  // curses' own output goes first, so nothing of it lands inside an image.
  std::fflush(stdout);
  write_all(bytes);
}

ColourSupport GraphicsFace::support(bool monochrome) const {
  ColourSupport support = colours_;
  if (monochrome) support.colour = false;
  return support;
}

// The window over the whole terminal, its blank the bars' colour.
void GraphicsFace::prepare_window(bool monochrome, uint8_t bars) {
  if (window_ != nullptr && (getmaxy(window_) != LINES || getmaxx(window_) != COLS)) {
    delwin(window_);
    window_ = nullptr;
  }
  if (window_ == nullptr) window_ = newwin(LINES, COLS, 0, 0);
  if (window_ == nullptr) return;
  const ColourSupport shown = support(monochrome);
  const CellStyle blank = symbol_style({U' ', bars, bars}, shown);
  wbkgdset(window_, chtype(' ') | attributes_of(blank) | COLOR_PAIR(symbol_pair(blank, shown)));
}

// The window over the whole terminal, refreshed on top of stdscr; stdscr is refreshed
// first so that reading a key does not repaint it over the graphics.
void GraphicsFace::refresh_window() {
  if (is_wintouched(stdscr)) {
    wnoutrefresh(stdscr);
    // The stdscr refresh has just put its cells over the window's area, so the whole window must
    // count as changed to come out on top. doupdate() then sends the combined result, and stdscr
    // itself is not seen in between.
    touchwin(window_);
  }
  wnoutrefresh(window_);
  doupdate();
  std::fflush(stdout);
}

void GraphicsFace::blank_terminal(bool monochrome, uint8_t bars) {
  prepare_window(monochrome, bars);
  if (window_ == nullptr) return;
  werase(window_);
  clearok(curscr, TRUE);
  touchwin(window_);
  refresh_window();
}

void GraphicsFace::show(const GraphicsScreen& screen, bool monochrome) {
  if (!active_) return;
  const CellPixels cell = cell_pixels(STDOUT_FILENO);
  const PixelProtocol* pixels = pixels_for(cell);
  const uint8_t bars = nearest_pc_colour(screen.palette[0]);
  const bool same_terminal = shown_.drawn && shown_.pixels == pixels && shown_.cell.width == cell.width &&
                             shown_.cell.height == cell.height && shown_.terminal_rows == LINES &&
                             shown_.terminal_columns == COLS && shown_.monochrome == monochrome && shown_.bars == bars;
  if (same_terminal && shown_.version == screen.version) return;
  if (!same_terminal) {
    remove_image();
    blank_terminal(monochrome, bars);
  }
  if (pixels == nullptr) {
    show_symbols(screen, monochrome, bars);
  } else {
    show_pixels(screen, *pixels, cell);
  }
  shown_ = {true, screen.version, pixels, cell, LINES, COLS, monochrome, bars};
}

void GraphicsFace::show_pixels(const GraphicsScreen& screen, const PixelProtocol& pixels, const CellPixels& cell) {
  const WindowCanvas placed = window_canvas(COLS, std::max(LINES - kRowsLeftBelowPixels, 1), cell.width, cell.height,
                                            pixels.band_lines(), largest_image(pixels, largest_image_));
  const IndexedFrame frame = scale_screen(screen, placed.canvas);
  const uint32_t next = shown_image_ == kImageIds[0] ? kImageIds[1] : kImageIds[0];
  std::string bytes = placed.column == 0 && placed.row == 0
                          ? std::string(kHome)
                          : "\033[" + std::to_string(placed.row + 1) + ";" + std::to_string(placed.column + 1) + "H";
  bytes += pixels.image(frame, next);
  if (shown_image_ != 0) bytes += pixels.delete_image(shown_image_);
  shown_image_ = next;
  // A way out before the next frame ends what was cut short, then takes the pixels off
  // (the cleanup of every protocol fits the handlers' buffer: a test).
  terminal_set_graphics_cleanup(pixels_cleanup(pixels));
  last_frame_bytes_ = bytes.size();
  write_pixels(bytes);
}

void GraphicsFace::show_symbols(const GraphicsScreen& screen, bool monochrome, uint8_t bars) {
  prepare_window(monochrome, bars);
  if (window_ == nullptr) return;
  const ColourSupport shown = support(monochrome);
  const CellBox box = symbol_box(COLS, LINES);
  const SymbolFrame frame = symbols_.render(screen, box.columns, box.rows);
  for (int row = 0; row < LINES; ++row) {
    for (int column = 0; column < COLS; ++column) {
      const bool inside =
          row >= box.row && row < box.row + box.rows && column >= box.column && column < box.column + box.columns;
      const SymbolCell symbol = inside ? frame.at(column - box.column, row - box.row) : SymbolCell{U' ', bars, bars};
      const CellStyle style = symbol_style(symbol, shown);
      const wchar_t glyph[2] = {style.blank ? L' ' : wchar_t(symbol.glyph), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, attributes_of(style), symbol_pair(style, shown), nullptr);
      // The bottom-right cell reports ERR (the cursor cannot advance) yet shows.
      mvwadd_wch(window_, row, column, &cell);
    }
  }
  refresh_window();
}

}  // namespace pc::host
