// The graphics screen as character cells where a terminal shows no pixels: a symbol and two
// colours per cell, in the screen's own colours, and the texts drawn at pixel positions that
// are still in sight (the screen's list) laid over as text. A screen of up to four colours
// (the viewer's modes) gets the symbol matcher's choice; chafa picks for screens of more.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/graphics_screen.h"
#include "terminal_graphics/cell_style.h"
#include "terminal_graphics/symbol_matcher.h"

namespace pc::host {

// One cell: a character in PC colours (0-15).
struct SymbolCell {
  char32_t glyph = U' ';
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool operator==(const SymbolCell&) const = default;
};

// (Named apart from terminfo's `columns` and `lines`, which term.h makes macros.)
struct SymbolFrame {
  int cells_across = 0;
  int cell_rows = 0;
  std::vector<SymbolCell> cells;  // row by row
  SymbolCell& at(int column, int row) { return cells[size_t(row) * size_t(cells_across) + size_t(column)]; }
  const SymbolCell& at(int column, int row) const { return cells[size_t(row) * size_t(cells_across) + size_t(column)]; }
};

// The symbols the terminal's font has: TERM=linux is the console with its 512 glyphs.
SymbolSet symbol_set_for_terminal(const char* term);
// The symbols chosen for this terminal: TRAXIM_SYMBOLS, else as symbol_set_for_terminal().
SymbolSet symbol_set_from_environment();

class SymbolsRenderer {
 public:
  explicit SymbolsRenderer(SymbolSet set);
  ~SymbolsRenderer();
  SymbolsRenderer(const SymbolsRenderer&) = delete;
  SymbolsRenderer& operator=(const SymbolsRenderer&) = delete;

  // The screen in cells_across x cell_rows cells, its texts over it.
  SymbolFrame render(const GraphicsScreen& screen, int cells_across, int cell_rows);

 private:
  struct Chafa;
  void match(const IndexedFrame& pixels, SymbolFrame& frame) const;
  void chafa_symbols(const IndexedFrame& pixels, SymbolFrame& frame);

  SymbolSet set_;
  std::unique_ptr<Chafa> chafa_;  // made for the first screen of more than four colours
};

// Lays the screen's texts over the frame, one cell per character from the cell nearest the
// text's left edge, on the row of its middle line; a text that would share a row with one
// of another line moves below it.
void place_texts(const GraphicsScreen& screen, SymbolFrame& frame);

// The PC colour (0-15) nearest to 0xRRGGBB.
uint8_t nearest_pc_colour(uint32_t rgb);

// How a cell's colours look on this terminal: a pair of its own for each of the 256 where
// there are colours and pairs enough, the bright backgrounds folded otherwise, light on
// dark or reversed without colour.
CellStyle symbol_style(const SymbolCell& cell, const ColourSupport& support);
// The pairs symbol_style() uses beyond the text screen's.
std::vector<PairColours> symbol_pair_table(const ColourSupport& support);
// The pair curses draws a symbol style in: one of symbol_pair_table() where it has them,
// else one of the text screen's (text_pair).
short symbol_pair(const CellStyle& style, const ColourSupport& support);

}  // namespace pc::host
