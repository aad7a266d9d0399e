/*
 * Turns a graphics screen into character cells of a glyph and two PC colours, and maps those
 * colours to curses styles and pairs. The screen, its text pixels painted over, is scaled to 8x8
 * pixels per cell. The palette size of the scaled canvas then picks the matcher or chafa, and the
 * texts go in last, replacing the symbols under them. The chafa objects outlive a frame and are
 * rebuilt on a change of size. Styles and pairs must agree: symbol_pair() finds by arithmetic the
 * pairs that symbol_pair_table() lists, so those have to be set up in curses first.
 */
#include "terminal_graphics/symbols_output.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "host_base/cp437.h"
#include "terminal_graphics/frame_scaler.h"

namespace pc::host {

namespace {

// Symbols are matched against 8x8 pixels of each cell; given exactly that, chafa does not
// resample either, so the scaler alone decides which screen pixels survive.
constexpr int kChafaCellPixels = 8;
// The 256 symbol pairs take the numbers 129 to 384, foreground * 16 + background above this one.
// symbol_pair() and symbol_pair_table() both count from here.
constexpr short kFirstSymbolPair = 1 + 16 * 8;  // after the text screen's pairs
// chafa starts a thread per core for every frame; on a busy machine with many cores that
// took twice as long as four (15 against 6 to 10 ms a frame, measured with 15 cores).
constexpr unsigned kMostChafaThreads = 4;
// Luminance runs from 0 to 255, so this is the middle: PC colour 7 (170) counts as light, colour 8
// (85) as dark.
constexpr uint32_t kLightLuminance = 0x80;
// Up to this many colours (the viewer's 1- and 2-bit screens) the symbol matcher picks the
// symbols; chafa's colour means serve screens of more.
constexpr size_t kMostMatchedColours = 4;

// The colours of the PC's sixteen, as its adapters showed them.
constexpr std::array<uint32_t, 16> kPcColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The squared distance in RGB; without the root the order stays the same. The largest value is 3 *
// 255 * 255 = 195075, well within an int.
int distance(uint32_t a, uint32_t b) {
  const int red = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  const int green = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
  const int blue = int(a & 0xFF) - int(b & 0xFF);
  return red * red + green * green + blue * blue;
}

// The weights add up to 1000, so white gives 255 and the result stays in 0 to 255. Brown,
// 0xAA5500, gives (170 * 299 + 85 * 587) / 1000 = 100.
uint32_t luminance(uint32_t rgb) {
  return (((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000;
}

// The palette entry nearest to `rgb`, other than `excluded` where the palette has another.
size_t nearest_entry(const std::vector<uint32_t>& palette, uint32_t rgb, int excluded = -1) {
  size_t best = 0;
  int best_distance = -1;
  for (size_t entry = 0; entry < palette.size(); ++entry) {
    // A palette of one entry ignores the exclusion, since there is no other entry to give.
    if (int(entry) == excluded && palette.size() > 1) continue;
    const int d = distance(palette[entry], rgb);
    // Strictly nearer, so of two entries equally far the lower number wins. An empty palette
    // leaves the result at 0, which a caller must not use as an index into it.
    if (best_distance < 0 || d < best_distance) {
      best = entry;
      best_distance = d;
    }
  }
  return best;
}

// Curses numbers its pairs from 0, so having pair 384 takes 385 pairs, which is what 129 + 256
// asks for. Everything that uses the symbol pairs asks here, so that styles, table and pair
// numbers change over together.
bool has_symbol_pairs(const ColourSupport& support) {
  return support.colour && support.colors >= 16 && support.pairs >= kFirstSymbolPair + 256;
}

// The colour most of the character's cell shows besides the text's own.
uint8_t background_under(const GraphicsScreen& screen, const GraphicsText& text, size_t index) {
  std::array<int, 256> counts{};
  const int left = text.x + int(index) * text.cell_width;
  for (int y = std::max(text.y, 0); y < std::min(text.y + text.cell_height, screen.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(left + text.cell_width, screen.width); ++x) {
      const uint8_t pixel = screen.at(x, y);
      // The text's own colour is left out, as a dense letter can cover more of its cell than the
      // background does.
      if (pixel != text.colour) ++counts[pixel];
    }
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  // A cell off the screen, or one wholly in the text's colour, has no counts and gives colour 0.
  // On a tie the lower colour number wins.
  return *most > 0 ? uint8_t(most - counts.begin()) : uint8_t(0);
}

// Where a text went: cells `first` up to but not including `end` of a row. `y` is its top in
// screen pixels and tells lines of text apart.
struct PlacedText {
  int row;
  int first;
  int end;
  int y;
};

// Texts with the same `y` are pieces of one line and may share a row. Others clash where their
// columns overlap: 3 to 8 and 8 to 12 do not, as the end is exclusive.
bool row_taken(const std::vector<PlacedText>& placed, int row, int first, int end, int y) {
  return std::any_of(placed.begin(), placed.end(),
                     [&](const PlacedText& p) { return p.row == row && p.y != y && p.first < end && first < p.end; });
}

// The screen without the pixels of the characters place_texts() shows as text: drawn as
// symbols too, their edges would stand in the cells around the text.
GraphicsScreen without_texts(const GraphicsScreen& screen) {
  GraphicsScreen clean = screen;
  for (const GraphicsText& text : screen.texts) {
    for (size_t i = 0; i < text.text.size(); ++i) {
      // Counted on the untouched screen, not on the copy being painted, so that one character's
      // fill does not sway the background found for a neighbour that overlaps it.
      const uint8_t background = background_under(screen, text, i);
      const int left = text.x + int(i) * text.cell_width;
      for (int y = std::max(text.y, 0); y < std::min(text.y + text.cell_height, screen.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(left + text.cell_width, screen.width); ++x)
          clean.at(x, y) = background;
      }
    }
  }
  return clean;
}

}  // namespace

// Passes no setting, so TRAXIM_SYMBOLS has no say here; symbol_set_from_environment() is the one
// that reads it.
SymbolSet symbol_set_for_terminal(const char* term) { return symbol_set_for(nullptr, term); }

SymbolSet symbol_set_from_environment() { return symbol_set_for(std::getenv("TRAXIM_SYMBOLS"), std::getenv("TERM")); }

// Owns one reference to each chafa object and gives them back on destruction. `canvas` stays null
// until the first fit(), so fit() has to come before drawing.
struct SymbolsRenderer::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  int columns = 0;
  int rows = 0;

  explicit Chafa(SymbolSet set) {
    // hardware_concurrency() may return 0 where the number of cores is unknown; that counts as
    // one.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    chafa_set_n_threads(gint(std::min(cores, kMostChafaThreads)));
    symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_range(symbols, U' ', U' ');
    // The map is filled before it goes into the configuration, which keeps a copy: symbols added
    // to it later would not reach the canvas.
    for (const SymbolPicture& picture : symbol_pictures(set))
      chafa_symbol_map_add_by_range(symbols, picture.glyph, picture.glyph);
    config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    // In truecolor mode the raw colours read back in chafa_symbols() are packed RGB and not
    // palette indices, which the nearest_entry() search there relies on.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_cell_geometry(config, kChafaCellPixels, kChafaCellPixels);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_symbol_map(config, symbols);
  }
  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (config != nullptr) chafa_canvas_config_unref(config);
    if (symbols != nullptr) chafa_symbol_map_unref(symbols);
  }
  // A copy would hold the same pointers and release the references a second time.
  Chafa(const Chafa&) = delete;
  Chafa& operator=(const Chafa&) = delete;

  // A canvas takes its size from the configuration when it is made, so a new size needs a new
  // canvas. At the same size the old one is drawn over again.
  void fit(int new_columns, int new_rows) {
    if (canvas != nullptr && columns == new_columns && rows == new_rows) return;
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    chafa_canvas_config_set_geometry(config, new_columns, new_rows);
    canvas = chafa_canvas_new(config);
    columns = new_columns;
    rows = new_rows;
  }
};

SymbolsRenderer::SymbolsRenderer(SymbolSet set) : set_(set) {}

SymbolsRenderer::~SymbolsRenderer() = default;

SymbolFrame SymbolsRenderer::render(const GraphicsScreen& screen, int cells_across, int cell_rows) {
  SymbolFrame frame{std::max(cells_across, 0), std::max(cell_rows, 0), {}};
  // Starts with blank cells. Negative sizes were raised to 0 above, and a frame without cells
  // returns before anything is scaled.
  frame.cells.assign(size_t(frame.cells_across) * size_t(frame.cell_rows), SymbolCell{});
  if (frame.cells.empty()) return frame;
  // without_texts() reads pixels by position, so it runs only where the buffer holds the full
  // width times height.
  const bool has_pixels =
      screen.width > 0 && screen.height > 0 && screen.pixels.size() >= size_t(screen.width) * size_t(screen.height);
  // Eight pixels per cell in both directions: 80 by 25 cells give a canvas of 640 by 200.
  const PixelCanvas canvas = filled_canvas(frame.cells_across * kChafaCellPixels, frame.cell_rows * kChafaCellPixels);
  const IndexedFrame pixels =
      has_pixels && !screen.texts.empty() ? scale_screen(without_texts(screen), canvas) : scale_screen(screen, canvas);
  if (pixels.palette.size() <= kMostMatchedColours) {
    match(pixels, frame);
  } else {
    chafa_symbols(pixels, frame);
  }
  place_texts(screen, frame);
  return frame;
}

void SymbolsRenderer::match(const IndexedFrame& pixels, SymbolFrame& frame) const {
  // Counted once for the whole canvas: match_cell() picks a cell's background by these totals,
  // which keeps it the same from cell to cell.
  const std::vector<uint32_t> totals = colour_totals(pixels);
  std::vector<uint8_t> pc_colour;
  // Converted once per palette entry and then looked up by the colour numbers match_cell()
  // returns, instead of searching again in each cell.
  for (uint32_t rgb : pixels.palette) pc_colour.push_back(nearest_pc_colour(rgb));
  for (int row = 0; row < frame.cell_rows; ++row) {
    for (int column = 0; column < frame.cells_across; ++column) {
      const MatchedCell cell = match_cell(pixels, totals, column, row, set_);
      frame.at(column, row) = {cell.glyph, pc_colour[cell.foreground], pc_colour[cell.background]};
    }
  }
}

void SymbolsRenderer::chafa_symbols(const IndexedFrame& pixels, SymbolFrame& frame) {
  if (!chafa_) chafa_ = std::make_unique<Chafa>(set_);
  const std::vector<uint8_t> rgba = rgba_pixels(pixels);
  chafa_->fit(frame.cells_across, frame.cell_rows);
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), pixels.width, pixels.height,
                               pixels.width * 4);
  for (int row = 0; row < frame.cell_rows; ++row) {
    for (int column = 0; column < frame.cells_across; ++column) {
      gint fg = 0;
      gint bg = 0;
      chafa_canvas_get_raw_colors_at(chafa_->canvas, column, row, &fg, &bg);
      const char32_t glyph = chafa_canvas_get_char_at(chafa_->canvas, column, row);
      // chafa's colours are the means of the pixels each part covers: greys where a line
      // is thin. Each goes to the nearest of the screen's colours, the symbol's never to
      // its background's, so a thin line shows in full contrast.
      const size_t back = nearest_entry(pixels.palette, uint32_t(bg) & 0xFFFFFF);
      // A negative foreground is chafa's mark for transparent. Such a cell becomes a space with
      // the background in both colours.
      const bool blank = glyph == U' ' || fg < 0;
      const size_t fore = blank ? back : nearest_entry(pixels.palette, uint32_t(fg) & 0xFFFFFF, int(back));
      frame.at(column, row) = {blank ? U' ' : glyph, nearest_pc_colour(pixels.palette[fore]),
                               nearest_pc_colour(pixels.palette[back])};
    }
  }
}

void place_texts(const GraphicsScreen& screen, SymbolFrame& frame) {
  if (screen.width <= 0 || screen.height <= 0 || frame.cells_across <= 0 || frame.cell_rows <= 0) return;
  if (screen.pixels.size() < size_t(screen.width) * size_t(screen.height)) return;
  std::vector<PlacedText> placed;
  for (const GraphicsText& text : screen.texts) {
    const int middle = text.y + text.cell_height / 2;
    if (middle < 0 || middle >= screen.height || text.text.empty()) continue;
    // The middle line decides the row: a text at y 96, 8 pixels high, on a screen of 200 lines and
    // 25 rows gives 100 * 25 / 200 = row 12. The 64-bit product cannot overflow.
    int row = int(int64_t(middle) * frame.cell_rows / screen.height);
    // Adding half a cell rounds to the nearest column: x 100 of 640 in 80 cells is 12.5 and gives
    // 13. Division truncates towards zero, hence the one taken off left of the screen: x -8 gives
    // 0, then -1.
    const int first = int((int64_t(text.x) * frame.cells_across * 2 + screen.width) / (int64_t(screen.width) * 2)) -
                      (text.x < 0 ? 1 : 0);
    const int end = first + int(text.text.size());
    while (row < frame.cell_rows && row_taken(placed, row, first, end, text.y)) ++row;
    // A text pushed past the last row is dropped and not recorded, so it blocks no later one.
    // Texts earlier in the list keep their rows.
    if (row >= frame.cell_rows) continue;
    placed.push_back({row, first, end, text.y});
    const uint8_t foreground = nearest_pc_colour(screen.palette[text.colour]);
    for (size_t i = 0; i < text.text.size(); ++i) {
      const int column = first + int(i);
      // Characters are cut one by one, so a text that begins left of the frame still shows its
      // remainder.
      if (column < 0 || column >= frame.cells_across) continue;
      const uint8_t background = nearest_pc_colour(screen.palette[background_under(screen, text, i)]);
      uint8_t shown = foreground;
      // Two screen colours can fall on the same PC colour, which would hide the text. It then
      // turns black on a light background and white on a dark one: on colour 7 it becomes 0, on
      // colour 8 it becomes 15.
      if (shown == background) shown = luminance(kPcColours[background]) >= kLightLuminance ? 0 : 15;
      // The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
      frame.at(column, row) = {kCp437[static_cast<uint8_t>(text.text[i])], shown, background};
    }
  }
}

uint8_t nearest_pc_colour(uint32_t rgb) {
  const std::vector<uint32_t> colours(kPcColours.begin(), kPcColours.end());
  return uint8_t(nearest_entry(colours, rgb & 0xFFFFFF));
}

CellStyle symbol_style(const SymbolCell& cell, const ColourSupport& support) {
  const uint8_t fg = cell.foreground & 15;
  const uint8_t bg = cell.background & 15;
  if (!support.colour) {
    // Light shows as the terminal's foreground: reverse where the background is lighter.
    CellStyle style;
    const uint32_t back = luminance(kPcColours[bg]);
    // A space shows nothing but its background, so that is held against the fixed middle. A symbol
    // compares its two colours: 8 on 7 (85 against 170) is reversed, 7 on 8 is not.
    style.reverse = cell.glyph == U' ' ? back >= kLightLuminance : luminance(kPcColours[fg]) < back;
    return style;
  }
  if (has_symbol_pairs(support)) {
    CellStyle style;
    style.foreground = ansi_colour(fg);
    style.background = ansi_colour(bg);
    return style;
  }
  // An attribute byte as on the text screen, with three bits left for the background: 15 on 12
  // becomes 0x4F, bright red falling to red.
  return style_for_attribute(uint8_t(fg | (bg & 7) << 4), support);
}

// The style holds ANSI numbers while pairs are counted in PC colours. Applying ansi_colour() again
// turns them back, which counts on that mapping being its own inverse. PC colours 4 on 1 give 129
// + 64 + 1 = 194. A negative colour has no symbol pair and goes to text_pair().
short symbol_pair(const CellStyle& style, const ColourSupport& support) {
  if (!has_symbol_pairs(support) || style.foreground < 0 || style.background < 0) return text_pair(style);
  return short(kFirstSymbolPair + ansi_colour(style.foreground) * 16 + ansi_colour(style.background));
}

// Empty where the terminal lacks the colours or pairs, so there is nothing extra to set up. The
// numbering must stay that of symbol_pair().
std::vector<PairColours> symbol_pair_table(const ColourSupport& support) {
  std::vector<PairColours> table;
  if (!has_symbol_pairs(support)) return table;
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg)
      table.push_back({short(kFirstSymbolPair + fg * 16 + bg), ansi_colour(fg), ansi_colour(bg)});
  }
  return table;
}

}  // namespace pc::host
