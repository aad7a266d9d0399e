/*
 * Turns PC attribute bytes into terminal styles and numbers the curses pairs those styles use.
 * colour_pair sets the numbering, pair_table lists it and text_pair works it out again from ANSI
 * colours, so the three must change together. style_for_attribute asks the same has_bright_pairs,
 * so a bright foreground turns bold just where its pair is folded.
 */
#include "terminal_graphics/cell_style.h"

namespace pc::host {

// Pair 0 stays with the default colours, so 16 x 8 pairs run from 1 to 128 and need a count above
// 128.
bool has_bright_pairs(const ColourSupport& support) { return support.colors >= 16 && support.pairs > 16 * 8; }

short colour_pair(int fg, int bg, const ColourSupport& support) {
  const int foreground = has_bright_pairs(support) ? (fg & 15) : (fg & 7);
  return short(1 + foreground * 8 + (bg & 7));
}

std::vector<PairColours> pair_table(const ColourSupport& support) {
  std::vector<PairColours> table;
  if (!support.colour) return table;
  const int foregrounds = has_bright_pairs(support) ? 16 : 8;
  for (int fg = 0; fg < foregrounds; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const short pair = colour_pair(fg, bg, support);
      if (pair < support.pairs) table.push_back({pair, ansi_colour(fg), ansi_colour(bg)});
    }
  }
  return table;
}

namespace {

// A monochrome display knows normal, bright, underlined, reverse and invisible cells.
CellStyle monochrome_style(uint8_t attribute) {
  CellStyle style;
  const int fg = attribute & 7;
  const int bg = (attribute >> 4) & 7;
  style.bold = (attribute & 0x08) != 0;
  style.blink = (attribute & 0x80) != 0;
  // 0x70 is reversed and readable, 0x77 reversed and blank; the bright bit keeps 0x7F visible.
  if (bg != 0) {
    style.reverse = true;
    style.blank = fg == bg && !style.bold;
  } else {
    style.underline = fg == 1;
    style.blank = fg == 0 && !style.bold;
  }
  return style;
}

}  // namespace

CellStyle style_for_attribute(uint8_t attribute, const ColourSupport& support) {
  if (!support.colour) return monochrome_style(attribute);
  CellStyle style;
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  style.blink = (attribute & 0x80) != 0;
  const bool bright = has_bright_pairs(support);
  style.bold = !bright && (fg & 8) != 0;
  int shown = bright ? fg : fg & 7;
  // With 64 pairs, white on white is 1 + 7*8 + 7 = 64, one past the last; black on white, pair 8,
  // exists.
  if (colour_pair(fg, bg, support) >= support.pairs) {
    // Too few pairs for this one (white on white with 64): show its background only.
    shown = bg == 0 ? 7 : 0;
    style.blank = true;
  }
  style.foreground = ansi_colour(shown);
  style.background = ansi_colour(bg);
  return style;
}

short text_pair(const CellStyle& style) {
  if (style.foreground < 0 || style.background < 0) return 0;
  return short(1 + ansi_colour(style.foreground) * 8 + (ansi_colour(style.background) & 7));
}

}  // namespace pc::host
