// How a PC attribute looks on a terminal: a style of ANSI colour numbers and attributes, and
// the curses pair of those colours. Pure, for the presenter's text screen, its symbols and
// the pictures in a terminal's output alike.
#pragma once
#include <cstdint>
#include <vector>

namespace pc::host {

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

}  // namespace pc::host
