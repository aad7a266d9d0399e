// The terminal presenter's face for graphics modes: the graphics screen over the whole
// window, as pixels in the protocol the probe chose, written past curses, or as symbols in
// a curses window of its own; the display's 4:3 kept, the rest bars in the screen's colour
// 0. It stays inside curses throughout, so leaving it is a full repaint of the text screen.
#pragma once
#include <curses.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/graphics_screen.h"
#include "pc/host/screen_shadow.h"
#include "terminal_graphics/cell_style.h"
#include "terminal_graphics/pixel_protocol.h"
#include "terminal_graphics/symbols_output.h"
#include "terminal_graphics/terminal_probe.h"

namespace pc::host {

// Pixel kinds leave the window's last row: an image reaching it would scroll xterm.
inline constexpr int kRowsLeftBelowPixels = 1;

// What a way out sends while the face shows pixels: the end of a frame cut short, then the
// clearing of the face's images (terminal_set_graphics_cleanup holds it for the handlers).
std::string pixels_cleanup(const PixelProtocol& pixels);

class GraphicsFace {
 public:
  // `largest_image`: what the terminal said of the largest image it shows, if it did.
  GraphicsFace(GraphicsKind kind, const ColourSupport& colours, SymbolSet symbols,
               std::optional<PixelLimit> largest_image = std::nullopt);
  ~GraphicsFace();
  GraphicsFace(const GraphicsFace&) = delete;
  GraphicsFace& operator=(const GraphicsFace&) = delete;

  bool active() const { return active_; }

  // A graphics mode was set: the next show() replaces the text screen.
  void enter();
  // Text returns: the pixels are taken off and curses repaints every cell at its next
  // refresh (the caller redraws its text screen).
  void leave();
  // The terminal lost what was shown (resize, a message drawn over it): the next show()
  // draws everything again.
  void forget();
  // Draws the screen when it changed since the frame shown, or the terminal did.
  void show(const GraphicsScreen& screen, bool monochrome);

  // Bytes of the last pixel frame written, for tests and the benchmark.
  size_t last_frame_bytes() const { return last_frame_bytes_; }

 private:
  struct Shown {
    bool drawn = false;
    uint64_t version = 0;
    const PixelProtocol* pixels = nullptr;  // null: symbols
    CellPixels cell;
    int terminal_rows = 0;  // LINES and COLS
    int terminal_columns = 0;
    bool monochrome = false;
    uint8_t bars = 0;  // the PC colour of the bars: the screen's colour 0
  };

  const PixelProtocol* pixels_for(const CellPixels& cell) const;
  ColourSupport support(bool monochrome) const;
  void prepare_window(bool monochrome, uint8_t bars);
  void blank_terminal(bool monochrome, uint8_t bars);
  void refresh_window();
  void show_pixels(const GraphicsScreen& screen, const PixelProtocol& pixels, const CellPixels& cell);
  void show_symbols(const GraphicsScreen& screen, bool monochrome, uint8_t bars);
  void remove_image();
  void write_pixels(const std::string& bytes);

  const PixelProtocol* pixels_;  // the probe's, null for symbols; symbols too where no cell size is told
  std::optional<PixelLimit> largest_image_;
  ColourSupport colours_;
  SymbolsRenderer symbols_;
  WINDOW* window_ = nullptr;
  bool active_ = false;
  Shown shown_;
  uint32_t shown_image_ = 0;  // the id of the image on the screen, 0 for none
  size_t last_frame_bytes_ = 0;
};

}  // namespace pc::host
