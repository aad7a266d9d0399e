// The symbols kind of the graphics face: chafa's cells held to the screen's colours, line
// art kept, and the texts drawn at pixel positions shown as text at their place.
#include "terminal_graphics/symbols_output.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "graphics_fixtures.h"
#include "host_base/cp437.h"

namespace {

using graphics_fixtures::draw_text;
using pc::GraphicsScreen;
using pc::host::SymbolFrame;
using pc::host::SymbolSet;
using pc::host::SymbolsRenderer;

// Takes the row first, while frame.at takes the column first. The caller keeps column + length
// within the frame's width. The result is UTF-8, so for ASCII texts it can be compared with a
// plain literal.
std::string row_text(const SymbolFrame& frame, int row, int column, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) pc::host::append_utf8(out, frame.at(column + i, row).glyph);
  return out;
}

// The viewer's screen: the image in the window at the top, the three hint texts below.
GraphicsScreen viewer_screen(int width, int height, const std::vector<uint32_t>& palette, int window_height,
                             bool window_last) {
  // The art is drawn on a screen of its own, so that only the rows of the window are copied and
  // the rest of the viewer's screen stays blank.
  GraphicsScreen art = graphics_fixtures::line_art(width, height, palette);
  GraphicsScreen screen = graphics_fixtures::blank_screen(width, height, palette);
  auto draw_window = [&] {
    for (int y = 0; y < window_height; ++y) {
      for (int x = 0; x < width; ++x) screen.at(x, y) = art.at(x, y);
    }
    // Writing through at() changes single pixels; this call reports the whole rectangle as drawn
    // over, with both corners included. The texts under it are expected to vanish only when it
    // comes after them.
    screen.cover(0, 0, width - 1, window_height - 1);  // as the toolkit's view does
  };
  // The order decides what is on top: drawn first, the window leaves the texts standing; drawn
  // last, it covers those it reaches.
  if (!window_last) draw_window();
  // The last palette entry is taken as white, so a palette passed in has to end with it: index 1
  // of two colours, 15 of sixteen.
  const uint8_t white = uint8_t(palette.size() - 1);
  draw_text(screen, 0, 175, "DEMO.DGX", white);
  draw_text(screen, 120, 175, "Press ESC to continue...", white);
  draw_text(screen, 0, 187, "Press cursor keys, page keys to scroll", white);
  if (window_last) draw_window();
  return screen;
}

// A text's row comes from its middle line, 4 below its top. With 350 lines a row is 14 high: 179 /
// 14 gives 12 and 191 / 14 gives 13. With 480 lines it is 19.2 high and both fall in row 9, so the
// second text moves to row 10. The column is x scaled: 120 is column 15 of 640 pixels, but 30 of
// 320.
TEST(SymbolsTexts, HintTextsShowAsTextOnTheirRowsInEachMode) {
  const struct {
    const char* mode;
    int width, height;
    const std::vector<uint32_t>* palette;
    int name_row, scroll_row, press_column;
  } cases[] = {
      {"CGA 640x200", 640, 200, &graphics_fixtures::kTwoColours, 22, 23, 15},
      {"CGA 320x200", 320, 200, &graphics_fixtures::kCgaPalette1, 22, 23, 30},
      {"EGA 640x350", 640, 350, &graphics_fixtures::kSixteen, 12, 13, 15},
      {"VGA 640x480", 640, 480, &graphics_fixtures::kTwoColours, 9, 10, 15},  // one row would hold both
  };
  // One renderer draws screens of different sizes and palettes in turn, so a frame must not depend
  // on the one before it.
  SymbolsRenderer renderer(SymbolSet::blocks_and_borders);
  for (const auto& c : cases) {
    const GraphicsScreen screen = viewer_screen(c.width, c.height, *c.palette, 170, false);
    const SymbolFrame frame = renderer.render(screen, 80, 25);
    EXPECT_EQ(row_text(frame, c.name_row, 0, 8), "DEMO.DGX") << c.mode;
    EXPECT_EQ(row_text(frame, c.name_row, c.press_column, 24), "Press ESC to continue...") << c.mode;
    EXPECT_EQ(row_text(frame, c.scroll_row, 0, 38), "Press cursor keys, page keys to scroll") << c.mode;
    // Cells carry the numbers of the 16 PC colours, not palette indexes: white is entry 1 of the
    // two-colour palette and still reads 15 here.
    const pc::host::SymbolCell& letter = frame.at(0, c.name_row);
    EXPECT_EQ(int(letter.foreground), 15) << c.mode;
    EXPECT_EQ(int(letter.background), 0) << c.mode;
  }
}

// In a larger window the texts stay one cell a character, at the cells their places scale to.
TEST(SymbolsTexts, AtTwiceTheSizeTheTextsStandAtTheirScaledCells) {
  SymbolsRenderer renderer(SymbolSet::blocks_and_borders);
  const GraphicsScreen screen = viewer_screen(640, 200, graphics_fixtures::kTwoColours, 170, false);
  // Twice the cells each way: a cell is 4 by 4 pixels, so 179 / 4 gives row 44, 191 / 4 row 47 and
  // x = 120 column 30.
  const SymbolFrame frame = renderer.render(screen, 160, 50);
  EXPECT_EQ(row_text(frame, 44, 0, 8), "DEMO.DGX");  // line 179 of 200, the texts' middle
  EXPECT_EQ(row_text(frame, 44, 30, 24), "Press ESC to continue...");
  EXPECT_EQ(row_text(frame, 47, 0, 38), "Press cursor keys, page keys to scroll");
  // The eight letters cover 64 pixels, 16 cells at this size, but take only 8 as text. Columns 8
  // to 15 would show the rest of their drawing if it were not removed from the image.
  EXPECT_EQ(row_text(frame, 44, 8, 22), std::string(22, ' ')) << "no trace of the texts' pixels between them";
}

TEST(SymbolsTexts, TextsTheImageWasDrawnOverStayHidden) {
  // In VGA the window reaches line 420 and is drawn after the texts.
  SymbolsRenderer renderer(SymbolSet::blocks_and_borders);
  const SymbolFrame frame = renderer.render(viewer_screen(640, 480, graphics_fixtures::kTwoColours, 420, true), 80, 25);
  // The row of a text can shift when two would collide, so the start of each row is searched, for
  // the two texts that begin at x = 0.
  for (int row = 0; row < frame.cell_rows; ++row) {
    EXPECT_EQ(row_text(frame, row, 0, 4).find("DEMO"), std::string::npos) << "row " << row;
    EXPECT_EQ(row_text(frame, row, 0, 5).find("Press"), std::string::npos) << "row " << row;
  }
}

// At x = 16 and y = 80 the six letters take columns 2 to 7 of row 10. The C is the third, pixels
// 32 to 39, which is column 4.
TEST(SymbolsTexts, OnlyTheCharactersDrawnOverAreLeftOut) {
  GraphicsScreen screen = graphics_fixtures::blank_screen(640, 200, graphics_fixtures::kTwoColours);
  draw_text(screen, 16, 80, "ABCDEF", 1);
  for (int y = 80; y < 88; ++y) {
    for (int x = 32; x < 40; ++x) screen.at(x, y) = (x + y) % 2;  // over the C
  }
  // Exactly the C's 8 by 8 pixels, both corners included. One pixel more to either side would
  // touch the B or the D, which must stay.
  screen.cover(32, 80, 39, 87);
  SymbolsRenderer renderer(SymbolSet::blocks_and_borders);
  const SymbolFrame frame = renderer.render(screen, 80, 25);
  EXPECT_EQ(row_text(frame, 10, 2, 2), "AB");
  // The cell now belongs to the image. Which symbol the checkerboard gets is left open; it just
  // may not be the letter.
  EXPECT_NE(row_text(frame, 10, 4, 1), "C");
  EXPECT_EQ(row_text(frame, 10, 5, 3), "DEF");
}

TEST(SymbolsTexts, NoTraceOfATextsPixelsAroundIt) {
  GraphicsScreen screen = graphics_fixtures::blank_screen(640, 200, graphics_fixtures::kTwoColours);
  draw_text(screen, 3, 175, "OFF THE CELLS", 1);  // between cell rows and columns
  SymbolsRenderer renderer(SymbolSet::blocks_and_borders);
  const SymbolFrame frame = renderer.render(screen, 80, 25);
  for (int row = 0; row < frame.cell_rows; ++row) {
    for (int column = 0; column < frame.cells_across; ++column) {
      const bool text = row == 22 && column < 13;
      if (!text) {
        EXPECT_EQ(frame.at(column, row).glyph, U' ') << "row " << row << " column " << column;
      }
    }
  }
  EXPECT_EQ(row_text(frame, 22, 0, 13), "OFF THE CELLS");
}

TEST(SymbolsImage, OnePixelLinesShowInTheScreensOwnColours) {
  for (SymbolSet set : {SymbolSet::blocks_and_borders, SymbolSet::code_page_437}) {
    // The last argument fills the screen with palette entry 1, white, on which the lines are drawn
    // with entry 0.
    GraphicsScreen screen = graphics_fixtures::blank_screen(640, 200, graphics_fixtures::kTwoColours, 1);
    for (int x = 0; x < 640; ++x) screen.at(x, 100) = 0;  // black on white
    for (int y = 0; y < 200; ++y) screen.at(323, y) = 0;
    SymbolsRenderer renderer(set);
    const SymbolFrame frame = renderer.render(screen, 80, 25);
    const char* name = set == SymbolSet::code_page_437 ? "code page 437" : "blocks and borders";
    for (int column = 0; column < 80; ++column) {
      const auto& cell = frame.at(column, 12);
      // A plain black cell also counts as showing the line; lost means a blank on white. The exact
      // symbol is left to the matcher.
      EXPECT_TRUE(cell.glyph != U' ' || cell.background == 0) << name << ": line lost at column " << column;
    }
    for (int row = 0; row < 25; ++row) {
      const auto& cell = frame.at(40, row);
      EXPECT_TRUE(cell.glyph != U' ' || cell.background == 0) << name << ": line lost at row " << row;
    }
    std::set<int> colours;
    for (const auto& cell : frame.cells) {
      colours.insert(cell.background);
      // A blank's foreground cannot be seen, so it is not counted among the colours.
      if (cell.glyph != U' ') colours.insert(cell.foreground);
      EXPECT_TRUE(cell.glyph == U' ' || cell.foreground != cell.background) << name << ": a glyph that cannot be seen";
      if (set == SymbolSet::code_page_437) {
        EXPECT_GE(pc::host::cp437_from_unicode(cell.glyph), 0) << "U+" << std::hex << int(cell.glyph);
      }
    }
    // Equality works both ways: black and white must each appear, and no third colour may slip in.
    EXPECT_EQ(colours, (std::set<int>{0, 15})) << name << ": black and white only";
  }
}

TEST(SymbolsImage, AScreenWithoutPixelsIsBlank) {
  GraphicsScreen screen;
  SymbolsRenderer renderer(SymbolSet::blocks_and_borders);
  const SymbolFrame frame = renderer.render(screen, 80, 25);
  // 80 * 25 cells. It has to stop the test here, because the loop below would pass on an empty
  // frame without checking anything.
  ASSERT_EQ(frame.cells.size(), 2000u);
  for (const auto& cell : frame.cells) EXPECT_EQ(cell.glyph, U' ');
}

// With 256 colours the pair is 129 + foreground * 16 + background, so 14 on 1 gives 354. With 8 it
// is 1 + foreground * 8 + background after folding to 0 to 7: 15 on 0 becomes 7 on 0, pair 57,
// with bold for the brightness. Bold does not lighten a background, so white paper stays light
// grey. Without colour the pair is 0, and dark on light is told by reverse, for a blank too.
TEST(SymbolStyle, CellColoursOnEachKindOfTerminal) {
  using pc::host::CellStyle;
  using pc::host::ColourSupport;
  const ColourSupport colour256{true, 256, 65536};
  const ColourSupport colour8{true, 8, 64};
  const ColourSupport mono{false, 0, 0};
  const struct {
    pc::host::SymbolCell cell;
    ColourSupport support;
    const char* terminal;
    short pair;
    bool bold, reverse;
  } cases[] = {
      {{U'\u2580', 0, 15}, colour256, "256", short(129 + 0 * 16 + 15), false, false},
      {{U'\u2580', 14, 1}, colour256, "256", short(129 + 14 * 16 + 1), false, false},
      {{U'\u2580', 0, 15}, colour8, "8", short(1 + 0 * 8 + 7), false, false},  // white paper as light grey
      {{U'\u2580', 15, 0}, colour8, "8", short(1 + 7 * 8 + 0), true, false},
      {{U'\u2580', 15, 0}, mono, "mono", 0, false, false},
      {{U'\u2580', 0, 15}, mono, "mono", 0, false, true},  // a dark line on light paper
      {{U' ', 0, 15}, mono, "mono", 0, false, true},
      {{U' ', 15, 0}, mono, "mono", 0, false, false},
  };
  for (const auto& c : cases) {
    const CellStyle got = pc::host::symbol_style(c.cell, c.support);
    EXPECT_EQ(pc::host::symbol_pair(got, c.support), c.pair)
        << int(c.cell.foreground) << " on " << int(c.cell.background) << ", " << c.terminal;
    EXPECT_EQ(got.bold, c.bold) << int(c.cell.foreground) << " on " << int(c.cell.background) << ", " << c.terminal;
    EXPECT_EQ(got.reverse, c.reverse) << int(c.cell.foreground) << " on " << int(c.cell.background) << ", "
                                      << c.terminal;
  }
  // The 16 by 16 combinations need a table of their own. With 8 colours the symbols use pairs that
  // are already in pair_table, so nothing is added.
  EXPECT_EQ(pc::host::symbol_pair_table(colour256).size(), 256u);
  EXPECT_TRUE(pc::host::symbol_pair_table(colour8).empty());
}

// The pair curses draws a symbol in is defined in the colours the style carries, which is
// what SGR sends without curses.
TEST(SymbolStyle, EveryCellsPairIsDefinedInItsColours) {
  for (const pc::host::ColourSupport& support :
       {pc::host::ColourSupport{true, 256, 65536}, {true, 16, 64}, {true, 8, 64}}) {
    // Both tables go into one map because they share the pair numbers. A number in both would fail
    // the insertion: in curses the later definition would replace the earlier one.
    std::map<short, pc::host::PairColours> defined;
    for (const auto& table : {pc::host::pair_table(support), pc::host::symbol_pair_table(support)}) {
      for (const auto& entry : table) EXPECT_TRUE(defined.emplace(entry.pair, entry).second) << entry.pair;
    }
    for (uint8_t fg = 0; fg < 16; ++fg) {
      for (uint8_t bg = 0; bg < 16; ++bg) {
        const pc::host::CellStyle style = pc::host::symbol_style({U'\u2580', fg, bg}, support);
        const auto entry = defined.find(pc::host::symbol_pair(style, support));
        // Stops the test before the end iterator would be read below.
        ASSERT_NE(entry, defined.end()) << int(fg) << " on " << int(bg) << " with " << support.colors;
        // Compared with the style and not with fg and bg, since a terminal of 8 colours gets
        // folded ones: 15 arrives as 7.
        EXPECT_EQ(entry->second.foreground, style.foreground) << int(fg) << " on " << int(bg) << ", " << support.colors;
        EXPECT_EQ(entry->second.background, style.background) << int(fg) << " on " << int(bg) << ", " << support.colors;
      }
    }
  }
}

// The values between the adapter's colours go to the closest one. 0x00CDCD is 35 a channel from
// cyan 0x00AAAA, but 50 to 85 from light cyan 0x55FFFF. 0x101010 is 16 a channel from black and 69
// from dark grey 0x555555.
TEST(NearestPcColour, TheAdaptersColoursAndBetween) {
  const struct {
    uint32_t rgb;
    int expected;
  } cases[] = {{0x000000, 0}, {0xFFFFFF, 15}, {0x55FFFF, 11}, {0xFF55FF, 13},
               {0xAA5500, 6}, {0x00CDCD, 3},  {0x101010, 0}};
  for (const auto& c : cases) EXPECT_EQ(pc::host::nearest_pc_colour(c.rgb), c.expected) << std::hex << c.rgb;
}

}  // namespace
