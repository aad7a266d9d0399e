// Symbols chosen for what they show of a screen of few colours: each cell's 8x8 canvas
// pixels against the picture each symbol of a set gives, the fewest pixels wrong, and never
// a line one pixel wide dropped where a symbol of the set can show it. Pure.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "terminal_graphics/indexed_frame.h"

namespace pc::host {

enum class SymbolSet {
  blocks_and_borders,  // block elements (halves, eighths, quadrants) and box drawing: the common fonts'
  sextants,            // sextants with the block elements and box drawing, for fonts that have them
  braille,             // braille patterns
  code_page_437,       // the blocks and single lines the Linux console's font has
};

// TRAXIM_SYMBOLS: "block", "sextant" or "braille"; anything else chooses nothing.
std::optional<SymbolSet> symbol_set_override(const char* value);
// The symbols for this terminal: TRAXIM_SYMBOLS where it names a set, else code page 437 on
// the Linux console (TERM=linux...), else blocks and borders.
SymbolSet symbol_set_for(const char* symbols_setting, const char* term);

// A symbol as the matcher sees it: the pixels of an 8x8 cell it shows in its foreground,
// bit y * 8 + x.
struct SymbolPicture {
  char32_t glyph = U' ';
  uint64_t pixels = 0;
};
std::span<const SymbolPicture> symbol_pictures(SymbolSet set);

// One matched cell: a symbol and two colour numbers of the canvas's palette.
struct MatchedCell {
  char32_t glyph = U' ';
  uint8_t foreground = 0;
  uint8_t background = 0;
};

// The cell at (column, row) of a canvas of 8x8-pixel cells. The colour most common on the
// whole canvas among the cell's is its background, the next most common in the cell its
// foreground (pixels of further colours count as foreground). A cell of one colour is a
// blank in it; a symbol may be shown in the background's colour on the foreground's.
MatchedCell match_cell(const IndexedFrame& canvas, std::span<const uint32_t> colour_totals, int column, int row,
                       SymbolSet set);
// How many pixels of each colour number the canvas has, for match_cell.
std::vector<uint32_t> colour_totals(const IndexedFrame& canvas);

}  // namespace pc::host
