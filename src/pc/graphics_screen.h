// The graphics screen as the display shows it while a graphics mode is set: one palette
// index per pixel, and the texts drawn at pixel positions, so a presenter that cannot show
// the pixels sharply can still show the texts as text. The machine owns it; BIOS mode sets
// clear it; presenters only read it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct GraphicsText {
  int x = 0;           // pixel column of the first character's left edge
  int y = 0;           // pixel line of its top edge
  std::string text;    // code page 437
  uint8_t colour = 0;  // palette index
  // The box of one character in pixels; the text's characters stand side by side.
  int cell_width = 8;
  int cell_height = 8;
};

struct GraphicsScreen {
  uint8_t mode = 0;  // the BIOS mode this screen belongs to
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;          // width x height palette indices, top line first
  std::array<uint32_t, 256> palette{};  // 0xRRGGBB of each index
  std::vector<GraphicsText> texts;      // in drawing order
  // Moves on every change, so a presenter redraws only when it differs from what it showed.
  uint64_t version = 0;

  uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void touch() { ++version; }

  // Pixels were drawn over the rectangle (edges included): the characters of texts whose
  // box meets it are no longer seen, so they leave the list; a text they cut in two
  // becomes two texts.
  void cover(int left, int top, int right, int bottom);
};

}  // namespace pc
