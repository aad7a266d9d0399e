// The 8x8 font the graphics calls draw text in: code page 437 taken from the system's console
// font (a PSF file, gzip-compressed or not), with glyphs of our own for the few characters
// that font lacks.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace bgi {

// A console font as PSF version 1 or 2 keeps it: glyphs 8 pixels wide, one byte per pixel
// line (bit 7 leftmost), and the Unicode characters each glyph shows.
struct ConsoleFont {
  int height = 0;
  int glyph_count = 0;
  std::vector<uint8_t> rows;                   // glyph_count x height bytes
  std::unordered_map<char32_t, int> glyph_of;  // the first glyph listed for a character

  std::span<const uint8_t> glyph(int index) const {
    return std::span<const uint8_t>(rows).subspan(size_t(index) * size_t(height), size_t(height));
  }
};

// None for bytes that are not a whole PSF font of glyphs 8 pixels wide.
std::optional<ConsoleFont> parse_console_font(std::span<const uint8_t> bytes);
// None when the file cannot be read or holds no such font.
std::optional<ConsoleFont> read_console_font(const std::string& path);

using Glyph = std::array<uint8_t, 8>;  // eight pixel lines, bit 7 leftmost
using Cp437Glyphs = std::array<Glyph, 256>;

// Code page 437 in 8x8 glyphs: the font's glyph for each byte's character where it has one
// 8 lines high, else our own, else blank.
Cp437Glyphs cp437_glyphs(const ConsoleFont* font);
// Our own glyph of a code page 437 byte the console fonts lack, if it is one of them.
std::optional<Glyph> own_glyph(uint8_t character);

// The font of the graphics calls, read from the system's console font on first use.
const Cp437Glyphs& default_glyphs();
// Whether that came from the console font (false: only our own glyphs are drawn).
bool default_glyphs_from_console_font();

}  // namespace bgi
