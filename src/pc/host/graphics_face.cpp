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
constexpr uint8_t kBlankAttribute = 0x07;  // the text screen's blank: light grey on black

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

GraphicsFace::GraphicsFace(GraphicsKind kind, const ColourSupport& colours, SymbolSet symbols)
    : pixels_(pixel_protocol(kind)), colours_(colours), symbols_(symbols) {
  for (const PairColours& entry : symbol_pair_table(colours_))
    init_pair(entry.pair, entry.foreground, entry.background);
}

GraphicsFace::~GraphicsFace() {
  if (active_) leave();
}

const PixelProtocol* GraphicsFace::pixels_for(const CellPixels& cell) const { return cell.known() ? pixels_ : nullptr; }

void GraphicsFace::enter() {
  active_ = true;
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

void GraphicsFace::prepare_window(bool monochrome) {
  if (window_ != nullptr && (getmaxy(window_) != LINES || getmaxx(window_) != COLS)) {
    delwin(window_);
    window_ = nullptr;
  }
  if (window_ == nullptr) window_ = newwin(LINES, COLS, 0, 0);
  if (window_ == nullptr) return;
  ColourSupport support = colours_;
  if (monochrome) support.colour = false;
  const CellStyle blank = style_for_attribute(kBlankAttribute, support);
  wbkgdset(window_, chtype(' ') | attributes_of(blank) | COLOR_PAIR(text_pair(blank)));
}

// The window over the whole terminal, refreshed on top of stdscr; stdscr is refreshed
// first so that reading a key does not repaint it over the graphics.
void GraphicsFace::refresh_window() {
  if (is_wintouched(stdscr)) {
    wnoutrefresh(stdscr);
    touchwin(window_);
  }
  wnoutrefresh(window_);
  doupdate();
  std::fflush(stdout);
}

void GraphicsFace::blank_terminal(bool monochrome) {
  prepare_window(monochrome);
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
  const bool same_terminal = shown_.drawn && shown_.pixels == pixels && shown_.cell.width == cell.width &&
                             shown_.cell.height == cell.height && shown_.terminal_rows == LINES &&
                             shown_.terminal_columns == COLS && shown_.monochrome == monochrome;
  if (same_terminal && shown_.version == screen.version) return;
  if (!same_terminal) {
    remove_image();
    blank_terminal(monochrome);
  }
  if (pixels == nullptr) {
    show_symbols(screen, monochrome);
  } else {
    show_pixels(screen, *pixels, cell);
  }
  shown_ = {true, screen.version, pixels, cell, LINES, COLS, monochrome};
}

void GraphicsFace::show_pixels(const GraphicsScreen& screen, const PixelProtocol& pixels, const CellPixels& cell) {
  const PixelCanvas canvas = letterboxed_canvas(kTextColumns, kPixelRows, cell.width, cell.height, pixels.band_lines());
  const IndexedFrame frame = scale_screen(screen, canvas);
  const uint32_t next = shown_image_ == kImageIds[0] ? kImageIds[1] : kImageIds[0];
  std::string bytes(kHome);
  bytes += pixels.image(frame, next);
  if (shown_image_ != 0) bytes += pixels.delete_image(shown_image_);
  shown_image_ = next;
  // A way out before the next frame ends what was cut short, then takes the pixels off
  // (the cleanup of every protocol fits the handlers' buffer: a test).
  terminal_set_graphics_cleanup(pixels_cleanup(pixels));
  last_frame_bytes_ = bytes.size();
  write_pixels(bytes);
}

void GraphicsFace::show_symbols(const GraphicsScreen& screen, bool monochrome) {
  prepare_window(monochrome);
  if (window_ == nullptr) return;
  ColourSupport support = colours_;
  if (monochrome) support.colour = false;
  const SymbolFrame frame = symbols_.render(screen, kTextColumns, kTextRows);
  for (int row = 0; row < frame.cell_rows && row < LINES; ++row) {
    for (int column = 0; column < frame.cells_across && column < COLS; ++column) {
      const SymbolCell& symbol = frame.at(column, row);
      const CellStyle style = symbol_style(symbol, support);
      const wchar_t glyph[2] = {wchar_t(symbol.glyph), L'\0'};
      cchar_t shown;
      setcchar(&shown, glyph, attributes_of(style), symbol_pair(style, support), nullptr);
      // The bottom-right cell reports ERR (the cursor cannot advance) yet shows.
      mvwadd_wch(window_, row, column, &shown);
    }
  }
  refresh_window();
}

}  // namespace pc::host
