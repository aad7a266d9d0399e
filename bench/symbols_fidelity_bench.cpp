// What symbols give back of a screen: for the viewer's screens of FULLPAGE, PLAN and LETTERS,
// a page of 8x8 text and one of lines one pixel wide at every place in a cell, at 80x25 and
// 160x50 cells, the share of canvas pixels the printed cells show in the right colour (over
// the whole picture, and over the cells that hold more than one colour), and how many of
// the screen's lines one pixel wide stay in sight. Ours for each symbol set beside libchafa
// in the same run: its defaults on the screen, and its own choice among the same symbols on
// our canvas (80x25 with blocks and borders is what the viewer showed before the matcher).
// Then the cells of PLAN's labels at 160x50, and the time each takes for a frame.
//
//   symbols_fidelity_bench
#include <chafa.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bgi/console_font.h"
#include "host_base/cp437.h"
#include "one_bit_page.h"
#include "pc/graphics_screen.h"
#include "terminal_graphics/frame_scaler.h"
#include "terminal_graphics/symbols_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using pc::GraphicsScreen;
using pc::host::IndexedFrame;
using pc::host::SymbolCell;
using pc::host::SymbolFrame;
using pc::host::SymbolSet;
using Mask = uint64_t;

constexpr int kCell = 8;
constexpr int kWindowLines = 170;  // the viewer's window in CGA 640x200
constexpr int kLongestThinStroke = 7;

// ---- screens ----

using bench::load_page;
using bench::Page;

GraphicsScreen cga_screen() {
  GraphicsScreen screen;
  screen.width = 640;
  screen.height = 200;
  screen.palette[0] = 0x000000;
  screen.palette[1] = 0xFFFFFF;
  screen.pixels.assign(640 * 200, 0);
  return screen;
}

// The viewer's window of the page in CGA 640x200; the hint texts are terminal text in
// symbols, so they are left out.
GraphicsScreen viewer_screen(const Page& page) {
  GraphicsScreen screen = cga_screen();
  for (int y = 0; y < kWindowLines && y < page.height; ++y) {
    for (int x = 0; x < 640 && x < page.width; ++x)
      screen.at(x, y) = page.pixels[size_t(y) * size_t(page.width) + size_t(x)];
  }
  return screen;
}

GraphicsScreen text_screen() {
  GraphicsScreen screen = cga_screen();
  const std::string words =
      "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! 0123 ";
  const bgi::Cp437Glyphs& glyphs = bgi::default_glyphs();
  size_t at = 0;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const auto character = static_cast<uint8_t>(words[at++ % words.size()]);
      for (int line = 0; line < kCell; ++line) {
        for (int x = 0; x < kCell; ++x) {
          if (glyphs[character][size_t(line)] & (0x80 >> x)) screen.at(column * kCell + x, row * kCell + line) = 1;
        }
      }
    }
  }
  return screen;
}

// Lines one pixel wide at each of the eight places in a cell, across on the left and down
// on the right, dark on light above and light on dark below.
GraphicsScreen line_screen() {
  GraphicsScreen screen = cga_screen();
  for (int y = 0; y < 200; ++y) {
    const int band = y % 100;
    for (int x = 0; x < 640; ++x) {
      const bool across = x < 320 && band < 96 && band % 12 == band / 12;
      const bool down = x >= 320 && (x - 320) % 40 == (x - 320) / 40 && band > 2 && band < 97;
      screen.at(x, y) = uint8_t(y >= 100 ? across || down : !(across || down));
    }
  }
  return screen;
}

// ---- what printed cells show ----

// A canvas of 8x8 cells in true colour on map's symbols, neither dithered nor preprocessed, so
// only the symbol choice is measured. The canvas keeps its own copy of the configuration.
ChafaCanvas* truecolor_canvas(ChafaSymbolMap* map, int columns, int rows) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  chafa_canvas_config_set_cell_geometry(config, kCell, kCell);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_symbol_map(config, map);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  return canvas;
}

// The 8x8 picture of a symbol as chafa matches it, learnt by lighting one pixel of a cell
// at a time in a canvas that may use that symbol alone: the pixel is inside where the
// symbol's colour takes it.
Mask chafa_picture(char32_t glyph) {
  ChafaSymbolMap* map = chafa_symbol_map_new();
  chafa_symbol_map_add_by_range(map, glyph, glyph);
  ChafaCanvas* canvas = truecolor_canvas(map, 64, 1);
  std::vector<uint8_t> rgba(64 * kCell * kCell * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  for (int pixel = 0; pixel < 64; ++pixel) {
    uint8_t* lit = &rgba[size_t((pixel / kCell) * 64 * kCell + pixel * kCell + pixel % kCell) * 4];
    lit[0] = lit[1] = lit[2] = 255;
  }
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), 64 * kCell, kCell, 64 * kCell * 4);
  Mask mask = 0;
  for (int pixel = 0; pixel < 64; ++pixel) {
    gint fg = 0, bg = 0;
    chafa_canvas_get_raw_colors_at(canvas, pixel, 0, &fg, &bg);
    if ((fg & 0xFF) > (bg & 0xFF)) mask |= Mask(1) << pixel;
  }
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(map);
  return mask;
}

// The matcher's pictures for its symbols, chafa's for those only chafa prints.
class Pictures {
 public:
  Pictures() {
    for (SymbolSet set : {SymbolSet::blocks_and_borders, SymbolSet::sextants, SymbolSet::braille}) {
      for (const pc::host::SymbolPicture& picture : pc::host::symbol_pictures(set))
        known_[picture.glyph] = picture.pixels;
    }
    known_[U' '] = 0;
    known_[U'\u2588'] = ~Mask(0);
  }
  Mask of(char32_t glyph) {
    const auto found = known_.find(glyph);
    if (found != known_.end()) return found->second;
    return known_[glyph] = chafa_picture(glyph);
  }

 private:
  std::map<char32_t, Mask> known_;
};

// PC colour numbers, one a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> colours;
  uint8_t at(int x, int y) const { return colours[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture canvas_picture(const IndexedFrame& frame) {
  Picture picture{frame.width, frame.height, {}};
  for (uint8_t pixel : frame.pixels) picture.colours.push_back(pc::host::nearest_pc_colour(frame.palette[pixel]));
  return picture;
}

Picture printed_picture(const SymbolFrame& frame, Pictures& pictures) {
  Picture picture{frame.cells_across * kCell, frame.cell_rows * kCell, {}};
  picture.colours.assign(size_t(picture.width) * size_t(picture.height), 0);
  for (int row = 0; row < frame.cell_rows; ++row) {
    for (int column = 0; column < frame.cells_across; ++column) {
      const SymbolCell& cell = frame.at(column, row);
      const Mask mask = pictures.of(cell.glyph);
      for (int bit = 0; bit < 64; ++bit) {
        picture
            .colours[size_t(row * kCell + bit / kCell) * size_t(picture.width) + size_t(column * kCell + bit % kCell)] =
            (mask >> bit) & 1 ? cell.foreground : cell.background;
      }
    }
  }
  return picture;
}

// ---- measures ----

// A line one pixel wide: a run of one colour longer than any stroke of the 8x8 font, its
// neighbours across it of other colours.
struct Line {
  bool across;
  int at;  // its row, or its column
  int first;
  int end;
  uint8_t colour;
};

std::vector<Line> one_pixel_lines(const GraphicsScreen& screen) {
  std::vector<Line> lines;
  auto other = [&](int x, int y, uint8_t colour) { return !screen.contains(x, y) || screen.at(x, y) != colour; };
  for (const bool across : {true, false}) {
    const int rows = across ? screen.height : screen.width;
    const int length = across ? screen.width : screen.height;
    for (int at = 0; at < rows; ++at) {
      auto pixel = [&](int along) { return across ? screen.at(along, at) : screen.at(at, along); };
      auto thin = [&](int along, uint8_t colour) {
        return across ? other(along, at - 1, colour) && other(along, at + 1, colour)
                      : other(at - 1, along, colour) && other(at + 1, along, colour);
      };
      for (int along = 0; along < length;) {
        const uint8_t colour = pixel(along);
        int end = along;
        while (end < length && pixel(end) == colour && thin(end, colour)) ++end;
        if (end - along > kLongestThinStroke) lines.push_back({across, at, along, end, colour});
        along = std::max(end, along + 1);
      }
    }
  }
  return lines;
}

struct Fidelity {
  double pixels = 0;  // share of the canvas's pixels right
  double detail = 0;  // the same in cells of more than one colour
  int lines = 0;
  int lines_kept = 0;
};

// Whether a line stays in sight: at nine in ten of its places along, the print has its
// colour within a quarter cell of it (a dotted line of braille counts, a line dropped from
// a cell does not).
bool line_kept(const Line& line, const GraphicsScreen& screen, const Picture& printed) {
  const uint8_t colour = pc::host::nearest_pc_colour(screen.palette[line.colour]);
  const int along_size = line.across ? printed.width : printed.height;
  const int across_size = line.across ? printed.height : printed.width;
  const int along_source = line.across ? screen.width : screen.height;
  const int across_source = line.across ? screen.height : screen.width;
  const int near = int(int64_t(line.at) * across_size / across_source);
  const int far = std::max(near + 1, int(int64_t(line.at + 1) * across_size / across_source));
  const int first = int(int64_t(line.first) * along_size / along_source);
  const int end = std::max(first + 1, int(int64_t(line.end) * along_size / along_source));
  constexpr int kReach = kCell / 4;
  auto shows = [&](int along, int across) {
    return along >= 0 && along < along_size && across >= 0 && across < across_size &&
           (line.across ? printed.at(along, across) : printed.at(across, along)) == colour;
  };
  int seen = 0;
  for (int place = first; place < end; ++place) {
    bool found = false;
    for (int along = place - kReach; along <= place + kReach && !found; ++along) {
      for (int across = near - kReach; across < far + kReach && !found; ++across) found = shows(along, across);
    }
    seen += found;
  }
  return 10 * seen >= 9 * (end - first);
}

Fidelity measure(const GraphicsScreen& screen, const Picture& canvas, const Picture& printed) {
  Fidelity result;
  size_t right = 0, detail_right = 0, detail_pixels = 0;
  for (int row = 0; row < canvas.height / kCell; ++row) {
    for (int column = 0; column < canvas.width / kCell; ++column) {
      const uint8_t first = canvas.at(column * kCell, row * kCell);
      bool one_colour = true;
      int cell_right = 0;
      for (int i = 0; i < kCell * kCell; ++i) {
        const int x = column * kCell + i % kCell, y = row * kCell + i / kCell;
        one_colour = one_colour && canvas.at(x, y) == first;
        cell_right += canvas.at(x, y) == printed.at(x, y);
      }
      right += size_t(cell_right);
      if (!one_colour) {
        detail_pixels += kCell * kCell;
        detail_right += size_t(cell_right);
      }
    }
  }
  result.pixels = double(right) / double(canvas.colours.size());
  result.detail = detail_pixels > 0 ? double(detail_right) / double(detail_pixels) : 1;
  for (const Line& line : one_pixel_lines(screen)) {
    ++result.lines;
    result.lines_kept += line_kept(line, screen, printed);
  }
  return result;
}

// ---- renderers ----

struct Render {
  SymbolFrame frame;
  double ms = 0;
};

std::vector<uint8_t> rgba_of(const IndexedFrame& frame) { return pc::host::rgba_pixels(frame); }

SymbolFrame frame_from_chafa(ChafaCanvas* canvas, int columns, int rows,
                             const std::function<std::pair<uint8_t, uint8_t>(gint, gint)>& colours) {
  SymbolFrame frame{columns, rows, std::vector<SymbolCell>(size_t(columns) * size_t(rows))};
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      gint fg = 0, bg = 0;
      chafa_canvas_get_raw_colors_at(canvas, column, row, &fg, &bg);
      const char32_t glyph = chafa_canvas_get_char_at(canvas, column, row);
      const auto [fore, back] = colours(fg, bg);
      frame.at(column, row) = {glyph, fore, back};
    }
  }
  return frame;
}

// libchafa as it comes: its default symbols, its own scaling of the screen to the cells.
Render chafa_defaults(const GraphicsScreen& screen, int columns, int rows) {
  const IndexedFrame whole = pc::host::scale_screen(screen, pc::host::filled_canvas(screen.width, screen.height));
  const std::vector<uint8_t> rgba = rgba_of(whole);
  const auto start = Clock::now();
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), whole.width, whole.height,
                               whole.width * 4);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  Render render{frame_from_chafa(canvas, columns, rows,
                                 [](gint fg, gint bg) {
                                   return std::pair{pc::host::nearest_pc_colour(uint32_t(fg) & 0xFFFFFF),
                                                    pc::host::nearest_pc_colour(uint32_t(bg) & 0xFFFFFF)};
                                 }),
                ms};
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return render;
}

// libchafa's choice among chafa tags' symbols on our canvas, its colours held to the
// screen's as the viewer held them (the symbol's never its background's).
Render chafa_on_canvas(const GraphicsScreen& screen, int columns, int rows, ChafaSymbolTags tags) {
  const IndexedFrame pixels = pc::host::scale_screen(screen, pc::host::filled_canvas(columns * kCell, rows * kCell));
  const std::vector<uint8_t> rgba = rgba_of(pixels);
  const auto start = Clock::now();
  ChafaSymbolMap* map = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(map, tags);
  ChafaCanvas* canvas = truecolor_canvas(map, columns, rows);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), pixels.width, pixels.height,
                               pixels.width * 4);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  auto nearest = [&](uint32_t rgb, int excluded) {
    int best = 0;
    int best_distance = -1;
    for (size_t entry = 0; entry < pixels.palette.size(); ++entry) {
      if (int(entry) == excluded && pixels.palette.size() > 1) continue;
      const uint32_t c = pixels.palette[entry];
      const int red = int(c >> 16 & 255) - int(rgb >> 16 & 255);
      const int green = int(c >> 8 & 255) - int(rgb >> 8 & 255);
      const int blue = int(c & 255) - int(rgb & 255);
      const int distance = red * red + green * green + blue * blue;
      if (best_distance < 0 || distance < best_distance) {
        best = int(entry);
        best_distance = distance;
      }
    }
    return best;
  };
  Render render{frame_from_chafa(canvas, columns, rows,
                                 [&](gint fg, gint bg) {
                                   const int back = nearest(uint32_t(bg) & 0xFFFFFF, -1);
                                   const int fore = fg < 0 ? back : nearest(uint32_t(fg) & 0xFFFFFF, back);
                                   return std::pair{pc::host::nearest_pc_colour(pixels.palette[size_t(fore)]),
                                                    pc::host::nearest_pc_colour(pixels.palette[size_t(back)])};
                                 }),
                ms};
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(map);
  return render;
}

Render ours(const GraphicsScreen& screen, int columns, int rows, SymbolSet set) {
  pc::host::SymbolsRenderer renderer(set);
  const auto start = Clock::now();
  Render render{renderer.render(screen, columns, rows), 0};
  render.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return render;
}

// ---- PLAN's labels ----

// The glyph whose foreground is the other's background, for cells the matcher drew inverted.
char32_t complement(char32_t glyph) {
  static const std::map<char32_t, char32_t> pairs = {
      {U'\u2580', U'\u2584'}, {U'\u2584', U'\u2580'}, {U'\u258C', U'\u2590'}, {U'\u2590', U'\u258C'},
      {U'\u2598', U'\u259F'}, {U'\u259F', U'\u2598'}, {U'\u259D', U'\u2599'}, {U'\u2599', U'\u259D'},
      {U'\u2596', U'\u259C'}, {U'\u259C', U'\u2596'}, {U'\u2597', U'\u259B'}, {U'\u259B', U'\u2597'},
      {U'\u259A', U'\u259E'}, {U'\u259E', U'\u259A'}, {U' ', U'\u2588'},      {U'\u2588', U' '}};
  const auto found = pairs.find(glyph);
  return found != pairs.end() ? found->second : U'?';
}

// Rows of the frame with the drawing's ink as the glyphs' shapes: how the cells read in a
// terminal with dark text on light paper.
void print_rows(const SymbolFrame& frame, int first_row, int last_row, int first_column, int last_column, uint8_t ink) {
  for (int row = first_row; row <= last_row; ++row) {
    std::string line = "    ";
    for (int column = first_column; column <= last_column; ++column) {
      const SymbolCell& cell = frame.at(column, row);
      char32_t shown = cell.glyph;
      if (cell.glyph == U' ')
        shown = cell.background == ink ? U'\u2588' : U' ';
      else if (cell.foreground != ink)
        shown = complement(cell.glyph);
      pc::host::append_utf8(line, shown);
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int main() {
  chafa_set_n_threads(4);
  const std::string samples = TRAXIM_SAMPLES_DIR;
  struct Screen {
    std::string name;
    GraphicsScreen screen;
  };
  std::vector<Screen> screens;
  for (const char* name : {"FULLPAGE", "PLAN", "LETTERS"}) {
    const Page page = load_page(samples + "/" + name + ".PCX");
    if (page.width == 0) {
      std::fprintf(stderr, "symbols_fidelity_bench: %s/%s.PCX is not a 1-bit page\n", samples.c_str(), name);
      return 1;
    }
    screens.push_back({name, viewer_screen(page)});
  }
  screens.push_back({"8x8 text", text_screen()});
  screens.push_back({"lines", line_screen()});

  using Renderer = std::function<Render(const GraphicsScreen&, int, int)>;
  const ChafaSymbolTags block_border =
      ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE);
  const struct {
    const char* name;
    Renderer render;
  } renderers[] = {
      {"ours, block (default)",
       [](const GraphicsScreen& s, int c, int r) { return ours(s, c, r, SymbolSet::blocks_and_borders); }},
      {"ours, sextant", [](const GraphicsScreen& s, int c, int r) { return ours(s, c, r, SymbolSet::sextants); }},
      {"ours, braille", [](const GraphicsScreen& s, int c, int r) { return ours(s, c, r, SymbolSet::braille); }},
      {"libchafa defaults", chafa_defaults},
      {"libchafa, block+border",
       [&](const GraphicsScreen& s, int c, int r) { return chafa_on_canvas(s, c, r, block_border); }},
      {"libchafa, block",
       [](const GraphicsScreen& s, int c, int r) {
         return chafa_on_canvas(s, c, r, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
       }},
      {"libchafa, border",
       [](const GraphicsScreen& s, int c, int r) {
         return chafa_on_canvas(s, c, r, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE));
       }},
      {"libchafa, sextant",
       [](const GraphicsScreen& s, int c, int r) {
         return chafa_on_canvas(s, c, r,
                                ChafaSymbolTags(CHAFA_SYMBOL_TAG_SEXTANT | CHAFA_SYMBOL_TAG_BLOCK |
                                                CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE));
       }},
      {"libchafa, braille",
       [](const GraphicsScreen& s, int c, int r) {
         return chafa_on_canvas(s, c, r, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BRAILLE | CHAFA_SYMBOL_TAG_SPACE));
       }},
  };

  Pictures pictures;
  std::printf("Pixels right, over the picture / in cells of more than one colour, and one-pixel lines kept\n");
  std::printf("(ms: the renderer's time for the frame). Screens: the viewer's in CGA 640x200.\n");
  double today_detail = 0;
  double default_detail = 0;
  bool default_keeps_lines = true;
  SymbolFrame plan_frame;
  for (auto [columns, rows] : {std::pair{80, 25}, std::pair{160, 50}}) {
    std::printf("\n%dx%d cells\n\n| renderer |", columns, rows);
    for (const Screen& s : screens) std::printf(" %s |", s.name.c_str());
    std::printf(" ms |\n|---|");
    for (size_t i = 0; i <= screens.size(); ++i) std::printf("---|");
    std::printf("\n");
    for (const auto& renderer : renderers) {
      std::printf("| %s |", renderer.name);
      double ms = 0;
      for (const Screen& s : screens) {
        const Render render = renderer.render(s.screen, columns, rows);
        ms = std::max(ms, render.ms);
        const IndexedFrame canvas =
            pc::host::scale_screen(s.screen, pc::host::filled_canvas(columns * kCell, rows * kCell));
        const Fidelity f = measure(s.screen, canvas_picture(canvas), printed_picture(render.frame, pictures));
        std::printf(" %.1f / %.1f %%, %d/%d |", 100 * f.pixels, 100 * f.detail, f.lines_kept, f.lines);
        const bool is_default = renderer.name == renderers[0].name;
        if (columns == 80 && is_default) {
          default_detail += f.detail;
          default_keeps_lines = default_keeps_lines && f.lines_kept == f.lines;
        }
        if (columns == 80 && std::strcmp(renderer.name, "libchafa, block+border") == 0) today_detail += f.detail;
        if (columns == 160 && is_default && s.name == "PLAN") plan_frame = render.frame;
      }
      std::printf(" %.1f |\n", ms);
    }
  }
  std::printf("\nAt 80x25 the default keeps every one-pixel line: %s; pixels right in cells of more than one colour,\n",
              default_keeps_lines ? "yes" : "NO");
  std::printf("mean over the screens: %.1f %% against %.1f %% before (libchafa, block+border): %.2f times\n",
              100 * default_detail / double(screens.size()), 100 * today_detail / double(screens.size()),
              today_detail > 0 ? default_detail / today_detail : 0);

  // PLAN's labels lie near lines 85 and 100 of the screen: 4 screen pixels a cell at 160x50.
  std::printf("\nPLAN.DGX's labels at 160x50 (default symbols, ink as the glyphs' shapes):\n\n");
  const uint8_t ink = 0;  // PLAN.PCX draws in pixel value 0: black on the white page
  print_rows(plan_frame, 19, 22, 96, 117, ink);
  std::printf("\n");
  print_rows(plan_frame, 23, 27, 12, 33, ink);
  return 0;
}
