// The symbol matcher: cells drawn as ASCII art ('#' the ink, colour 1; '.' the paper, colour
// 0, the canvas's commonest), what each set prints for them, and the sets' code points.
#include "terminal_graphics/symbol_matcher.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host_base/cp437.h"

namespace {

using pc::host::IndexedFrame;
using pc::host::MatchedCell;
using pc::host::SymbolSet;

// The sweeping tests loop over this list, so a set added to the enum is tested there only once it
// is listed here and given a name in name_of.
constexpr SymbolSet kSets[] = {SymbolSet::blocks_and_borders, SymbolSet::sextants, SymbolSet::braille,
                               SymbolSet::code_page_437};
// With no default label, a compiler that checks switches over enums can point out an enumerator
// that has no case. The return after the switch serves a value outside the enumerators.
const char* name_of(SymbolSet set) {
  switch (set) {
    case SymbolSet::blocks_and_borders: return "block";
    case SymbolSet::sextants: return "sextant";
    case SymbolSet::braille: return "braille";
    case SymbolSet::code_page_437: return "code page 437";
  }
  return "?";
}

// One cell of 8x8 pixels; digits stand for colours beyond the ink.
IndexedFrame cell_of(const std::vector<std::string>& rows) {
  // The callers pass eight rows of eight characters. The pixels are appended row after row with no
  // check on the count, so a short row would shift all that follow it.
  IndexedFrame frame{8, 8, {}, {0xFFFFFF, 0x000000, 0xFF0000}};
  for (const std::string& row : rows) {
    // A digit becomes its own palette index: '2' - '0' is 2, the red entry. Only indexes below 3
    // have a colour in this palette.
    for (char c : row) frame.pixels.push_back(c == '#' ? 1 : c == '.' ? 0 : uint8_t(c - '0'));
  }
  return frame;
}

// Paper most common on the whole canvas, ink next, the third colour rarest.
const std::vector<uint32_t> kTotals = {10000, 500, 20};

// A char32_t would show in a failure message as a number; as UTF-8 the symbol itself can be read
// there. append_utf8 adds to the string, which is why it starts empty.
std::string glyph_text(char32_t glyph) {
  std::string text;
  pc::host::append_utf8(text, glyph);
  return text;
}

// The cell as printed: each pixel's colour number.
std::vector<uint8_t> printed(const MatchedCell& cell, SymbolSet set) {
  // Stays 0 for a glyph that has no picture in the set, such as the space, and then all 64 pixels
  // come out in the background colour.
  uint64_t pixels = 0;
  for (const pc::host::SymbolPicture& picture : pc::host::symbol_pictures(set)) {
    if (picture.glyph == cell.glyph) pixels = picture.pixels;
  }
  std::vector<uint8_t> colours;
  // Bit 0 is the top left pixel and the bits run along the rows, so bit 19 is row 2, column 3. The
  // result has the same order, and callers index it with y * 8 + x.
  for (int bit = 0; bit < 64; ++bit) colours.push_back(pixels >> bit & 1 ? cell.foreground : cell.background);
  return colours;
}

// Builds 128 cells: four sets, two directions, eight places and two colourings, each with a line
// one pixel wide. The symbol need not copy the line pixel for pixel; it only has to leave enough
// of the line's colour near its place.
TEST(SymbolMatcher, ALineAcrossACellStaysInSightAtEveryPlaceInEitherColourInEverySet) {
  for (SymbolSet set : kSets) {
    for (bool across : {true, false}) {
      for (int place = 0; place < 8; ++place) {
        for (bool dark_line : {true, false}) {
          // The cell starts filled with the colour around the line, and the loop below then
          // overwrites the eight pixels of one row or one column.
          std::vector<std::string> rows(8, std::string(8, dark_line ? '.' : '#'));
          for (int i = 0; i < 8; ++i)
            (across ? rows[size_t(place)][size_t(i)] : rows[size_t(i)][size_t(place)]) = dark_line ? '#' : '.';
          const IndexedFrame cell = cell_of(rows);
          // The same canvas totals are used for a light line on ink, so colour 0 still counts as
          // the commonest although this cell has 56 pixels of ink and 8 of paper.
          const std::vector<uint8_t> shown = printed(pc::host::match_cell(cell, kTotals, 0, 0, set), set);
          // Within a quarter cell of the line, at half of its places or more.
          const uint8_t colour = dark_line ? 1 : 0;
          int places = 0;
          for (int along = 0; along < 8; ++along) {
            bool seen = false;
            // The window is cut at the cell's edges: place 0 looks at 0 to 2, place 3 at 1 to 5
            // and place 7 at 5 to 7.
            for (int off = std::max(place - 2, 0); off <= std::min(place + 2, 7); ++off) {
              // For a line across, the offset moves over rows and the position along it is the
              // column; for a line down, the two change roles in the index.
              seen = seen || shown[size_t(across ? off * 8 + along : along * 8 + off)] == colour;
            }
            places += seen;
          }
          // The line's colour must be near at 4 of its 8 positions at least, which still passes a
          // symbol that shows the line with gaps.
          EXPECT_GE(places, 4) << name_of(set) << ": a " << (dark_line ? "dark" : "light") << " line "
                               << (across ? "across on row " : "down in column ") << place;
        }
      }
    }
  }
}

TEST(SymbolMatcher, BlockShapesComeBackExactlyTheInkAsTheGlyph) {
  const struct {
    const char* what;
    std::vector<std::string> rows;
    char32_t glyph;
    // Colour numbers as the frame has them. The foreground is compared only where the expected
    // glyph is not a blank.
    int foreground, background;
  } cases[] = {
      {"upper half",
       {"########", "########", "########", "########", "........", "........", "........", "........"},
       U'\u2580',
       1,
       0},
      {"a line on the last row",
       {"........", "........", "........", "........", "........", "........", "........", "########"},
       U'\u2581',
       1,
       0},
      {"a quarter at the left",
       {"##......", "##......", "##......", "##......", "##......", "##......", "##......", "##......"},
       U'\u258E',
       1,
       0},
      // The ink's quadrants, not the paper's inverted: the same pixels, the glyph the ink's shape.
      {"two quadrants",
       {"####....", "####....", "####....", "####....", "....####", "....####", "....####", "....####"},
       U'\u259A',
       1,
       0},
      {"more ink than paper: still ink on paper",
       {"........", "........", "########", "########", "########", "########", "########", "########"},
       U'\u2586',
       1,
       0},
      {"the light stroke of box drawing",
       {"....#...", "....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#..."},
       U'\u253C',
       1,
       0},
      {"all ink: a blank in it",
       {"########", "########", "########", "########", "########", "########", "########", "########"},
       U' ',
       1,
       1},
      {"all paper",
       {"........", "........", "........", "........", "........", "........", "........", "........"},
       U' ',
       0,
       0},
      // A third colour is shown as the foreground where the cell's ink is.
      {"a rarer colour beside the ink",
       {"........", "........", "........", "........", "........", "22222222", "########", "########"},
       U'\u2583',
       1,
       0},
  };
  for (const auto& c : cases) {
    // With kTotals, colour 0 is the background even where the cell holds more ink. In the last
    // case, 16 pixels of ink and 8 of colour 2 together fill three rows, which gives the lower
    // three eighths, U+2583, in colour 1, the more frequent of the two.
    const MatchedCell got = pc::host::match_cell(cell_of(c.rows), kTotals, 0, 0, SymbolSet::blocks_and_borders);
    EXPECT_EQ(glyph_text(got.glyph), glyph_text(c.glyph)) << c.what;
    // A blank lights no pixel of the foreground, so its value there is left open. The background
    // decides: the cell full of ink must be a blank on colour 1.
    if (c.glyph != U' ') {
      EXPECT_EQ(int(got.foreground), c.foreground) << c.what;
    }
    EXPECT_EQ(int(got.background), c.background) << c.what;
  }
}

TEST(SymbolMatcher, TheCellsOfALargerCanvas) {
  // Two cells across: ink in the right one's upper half.
  IndexedFrame canvas{16, 8, std::vector<uint8_t>(128, 0), {0xFFFFFF, 0x000000}};
  // A row of the canvas is 16 pixels, so x from 8 to 15 lies in the right cell. Four such rows
  // make 32 pixels of ink.
  for (int y = 0; y < 4; ++y) {
    for (int x = 8; x < 16; ++x) canvas.pixels[size_t(y * 16 + x)] = 1;
  }
  const std::vector<uint32_t> totals = pc::host::colour_totals(canvas);
  // One total for each palette entry, in palette order: 128 - 32 = 96 of paper, then the 32 of
  // ink.
  EXPECT_EQ(totals, (std::vector<uint32_t>{96, 32}));
  // The position is given in cells, column first: (1, 0) is the cell whose pixels start at x = 8.
  EXPECT_EQ(pc::host::match_cell(canvas, totals, 0, 0, SymbolSet::blocks_and_borders).glyph, U' ');
  EXPECT_EQ(pc::host::match_cell(canvas, totals, 1, 0, SymbolSet::blocks_and_borders).glyph, U'\u2580');
}

// Sextants and braille are numbered by their parts: a wrong part order prints another symbol.
TEST(SymbolPictures, EachPartIsTheCodePointsOwn) {
  // A braille symbol's offset from U+2800 is the sum of its dots' bits, so dot 7 gives 0x40.
  // Sextants count from the pattern 1 at U+1FB00 and leave out the left half, pattern 21. The
  // bottom right part is pattern 32: 32 - 1 - 1 = 30, hence U+1FB1E.
  const struct {
    SymbolSet set;
    int x, y;  // a pixel of the one part lit
    char32_t glyph;
  } cases[] = {
      {SymbolSet::braille, 1, 0, U'\u2801'},       // dot 1, top left
      {SymbolSet::braille, 1, 2, U'\u2802'},       // dot 2
      {SymbolSet::braille, 5, 0, U'\u2808'},       // dot 4, top right
      {SymbolSet::braille, 1, 6, U'\u2840'},       // dot 7, bottom left
      {SymbolSet::braille, 5, 6, U'\u2880'},       // dot 8, bottom right
      {SymbolSet::sextants, 0, 0, U'\U0001FB00'},  // top left
      {SymbolSet::sextants, 7, 0, U'\U0001FB01'},  // top right
      {SymbolSet::sextants, 0, 3, U'\U0001FB03'},  // middle left
      {SymbolSet::sextants, 7, 7, U'\U0001FB1E'},  // bottom right
  };
  for (const auto& c : cases) {
    bool found = false;
    for (const pc::host::SymbolPicture& picture : pc::host::symbol_pictures(c.set)) {
      if (picture.glyph != c.glyph) continue;
      found = true;
      EXPECT_TRUE(picture.pixels >> (c.y * 8 + c.x) & 1) << glyph_text(c.glyph);
      // Without an upper bound, a picture with further parts lit would pass too. A sextant's part
      // is 4 pixels wide and at most 3 rows high, 12 pixels; a braille dot's share of the cell, 4
      // by 2, is smaller.
      EXPECT_LE(__builtin_popcountll(picture.pixels), 12) << glyph_text(c.glyph) << " is one part";
    }
    // Fails when the table has no such glyph, a case in which the checks inside the loop never
    // run.
    EXPECT_TRUE(found) << glyph_text(c.glyph);
  }
}

TEST(SymbolPictures, EverySetHasItsSymbolsOnceAndTheConsolesAreInItsFont) {
  for (SymbolSet set : kSets) {
    std::set<char32_t> glyphs;
    std::set<uint64_t> shapes;
    for (const pc::host::SymbolPicture& picture : pc::host::symbol_pictures(set)) {
      // The insertion reports false for a glyph already in the set, so a repeated code point is
      // named in the failure.
      EXPECT_TRUE(glyphs.insert(picture.glyph).second) << name_of(set) << ": " << glyph_text(picture.glyph) << " twice";
      // A picture without pixels would look the same as the blank, which the matcher gives for a
      // cell of one colour.
      EXPECT_NE(picture.pixels, 0u) << name_of(set) << ": " << glyph_text(picture.glyph) << " shows nothing";
      shapes.insert(picture.pixels);
      if (set == SymbolSet::code_page_437) {
        EXPECT_GE(pc::host::cp437_from_unicode(picture.glyph), 0) << glyph_text(picture.glyph);
      }
    }
    // With the glyphs known to be distinct, fewer shapes than glyphs means that two symbols share
    // a picture, and pixels alone could not choose between them.
    EXPECT_EQ(shapes.size(), glyphs.size()) << name_of(set) << ": two symbols of one shape";
  }
  // Counted by code point range, so other symbols in the same table do not matter. U+1FB00 to
  // U+1FB3B are 60 code points, less the three named below makes 57. Braille has 256 patterns,
  // less the empty U+2800 makes 255.
  size_t sextants = 0, braille = 0;
  for (const auto& picture : pc::host::symbol_pictures(SymbolSet::sextants))
    sextants += picture.glyph >= 0x1FB00 && picture.glyph <= 0x1FB3B;
  for (const auto& picture : pc::host::symbol_pictures(SymbolSet::braille))
    braille += picture.glyph > 0x2800 && picture.glyph <= 0x28FF;
  EXPECT_EQ(sextants, 57u) << "U+1FB00 to U+1FB3B but those shaped as \u2501, \u2583 and \u2585";
  EXPECT_EQ(braille, 255u) << "U+2801 to U+28FF";
}

// An exact, lower case value of the setting wins over the terminal's name. Unset, empty and
// unknown values are treated alike: "linux" then gets code page 437, the other terminals here and
// a missing TERM get blocks.
TEST(SymbolSetting, TraximSymbolsFirstThenTheConsolesOwn) {
  const struct {
    const char* setting;
    const char* term;
    SymbolSet expected;
  } cases[] = {
      {nullptr, "xterm-256color", SymbolSet::blocks_and_borders},
      {nullptr, "linux", SymbolSet::code_page_437},
      {nullptr, nullptr, SymbolSet::blocks_and_borders},
      {"block", "linux", SymbolSet::blocks_and_borders},  // the user knows the font
      {"sextant", "xterm", SymbolSet::sextants},
      {"braille", "tmux-256color", SymbolSet::braille},
      {"Braille", "tmux-256color", SymbolSet::blocks_and_borders},  // not a value
      {"", "linux", SymbolSet::code_page_437},
      {"quadrant", "xterm", SymbolSet::blocks_and_borders},
  };
  for (const auto& c : cases) {
    // The message tells an unset variable from an empty one, which are separate cases in the
    // table.
    EXPECT_EQ(pc::host::symbol_set_for(c.setting, c.term), c.expected)
        << "TRAXIM_SYMBOLS=" << (c.setting ? c.setting : "(unset)") << " TERM=" << (c.term ? c.term : "(unset)");
  }
}

}  // namespace
