// Graphics screens for the graphics face's tests: the display modes the viewer uses,
// filled with line art one pixel wide.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/graphics_screen.h"

namespace graphics_fixtures {

inline const std::vector<uint32_t> kTwoColours = {0x000000, 0xFFFFFF};
inline const std::vector<uint32_t> kCgaPalette1 = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
inline const std::vector<uint32_t> kSixteen = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

inline pc::GraphicsScreen blank_screen(int width, int height, const std::vector<uint32_t>& palette, uint8_t fill = 0) {
  pc::GraphicsScreen screen;
  screen.width = width;
  screen.height = height;
  screen.pixels.assign(size_t(width) * size_t(height), fill);
  for (size_t i = 0; i < palette.size(); ++i) screen.palette[i] = palette[i];
  return screen;
}

// Boxes, diagonals and a dotted patch in every colour but 0.
inline pc::GraphicsScreen line_art(int width, int height, const std::vector<uint32_t>& palette) {
  pc::GraphicsScreen screen = blank_screen(width, height, palette);
  const int inks = int(palette.size()) - 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t ink = uint8_t(1 + (x / 40 + y / 48) % inks);
      const bool line = y % 48 == 0 || x % 40 == 0 || (x % 40) * 48 == (y % 48) * 40;
      const bool dots = y % 48 > 20 && y % 48 < 30 && x % 40 > 10 && x % 40 < 30 && (x + y) % 2 == 0;
      if (line || dots) screen.at(x, y) = ink;
    }
  }
  return screen;
}

// A text whose character cells are drawn as filled boxes, recorded as the library does.
inline void draw_text(pc::GraphicsScreen& screen, int x, int y, std::string text, uint8_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 1; row < 7; ++row) {
      for (int column = 1; column < 7; ++column) {
        const int px = x + int(i) * 8 + column;
        if (px < screen.width && y + row < screen.height) screen.at(px, y + row) = colour;
      }
    }
  }
  screen.texts.push_back({x, y, std::move(text), colour});
}

}  // namespace graphics_fixtures
