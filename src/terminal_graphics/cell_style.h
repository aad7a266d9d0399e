// The last frame the terminal was sent, and how a PC attribute looks on a terminal: the
// pure half of the terminal presenter, kept apart from curses so it can be tested.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::host {

inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextCells = kTextRows * kTextColumns;

// What the terminal can show.
struct ColourSupport {
  bool colour = true;  // false: a monochrome display (NO_COLOR) or a terminal without colour
  int colors = 256;    // COLORS
  int pairs = 65536;   // COLOR_PAIRS
};

// How a cell looks: its colours as ANSI numbers (0-15), which SGR sends as they are and
// curses draws through the pair defined for them (text_pair, symbol_pair), and attributes.
struct CellStyle {
  short foreground = -1;  // -1 for both: the terminal's default colours
  short background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool blank = false;  // draw a space: the glyph cannot be seen in these colours
  bool operator==(const CellStyle&) const = default;
};

// PC colour number (0-15) to the ANSI one: the PC puts blue in bit 0, ANSI red. The swap
// is its own inverse, so it turns ANSI numbers back into the PC's too.
constexpr short ansi_colour(int pc_colour) {
  constexpr short kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return short(kAnsi[pc_colour & 7] + ((pc_colour & 8) ? 8 : 0));
}

// The terminal can give every bright foreground a pair of its own.
bool has_bright_pairs(const ColourSupport& support);

// The pair that shows foreground fg (0-15) on background bg (0-7): 1 + fg*8 + bg, with
// the bright half folded onto the dark one (and shown bold) when the terminal has fewer
// than 16 colours or 129 pairs.
short colour_pair(int fg, int bg, const ColourSupport& support);

// Foreground and background of every pair the presenter defines, as ANSI colours.
struct PairColours {
  short pair, foreground, background;
};
std::vector<PairColours> pair_table(const ColourSupport& support);

CellStyle style_for_attribute(uint8_t attribute, const ColourSupport& support);
// The pair of pair_table() in the style's colours; 0, the default colours, for none.
short text_pair(const CellStyle& style);

// Keeps the character and attribute of every cell last sent; tells which differ now.
class ScreenShadow {
 public:
  ScreenShadow() { invalidate(); }

  // The terminal lost its contents (resize, first frame): every cell is sent again.
  void invalidate() { valid_.fill(false); }

  // Indexes (row * 80 + column) of the cells in `cells` (80x25 character/attribute pairs)
  // that differ from the copy; the copy then holds `cells`.
  std::vector<int> update(std::span<const uint8_t> cells);

 private:
  std::array<uint16_t, kTextCells> cells_{};
  std::array<bool, kTextCells> valid_{};
};

}  // namespace pc::host
