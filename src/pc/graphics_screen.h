// The graphics screen as the display shows it while a graphics mode is set: one palette
// index per pixel, and the texts drawn at pixel positions, so a presenter that cannot show
// the pixels sharply can still show the texts as text. The machine owns it; BIOS mode sets
// clear it; presenters only read it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc {

inline constexpr int kTextCellPixels = 8;  // characters are drawn in cells of 8x8 pixels

struct GraphicsText {
  int x = 0;  // pixel column of the first character's left edge
  int y = 0;  // pixel line of its top edge
  std::string text;  // code page 437
  uint8_t colour = 0;  // palette index
  // The pixels of each character's cell right after it was drawn (add_text), so a reader
  // can tell which characters were drawn over since; empty when none were kept.
  std::vector<uint8_t> drawn;
};

struct GraphicsScreen {
  uint8_t mode = 0;  // the BIOS mode this screen belongs to
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height palette indices, top line first
  std::array<uint32_t, 256> palette{};  // 0xRRGGBB of each index
  std::vector<GraphicsText> texts;  // in drawing order
  // Moves on every change, so a presenter redraws only when it differs from what it showed.
  uint64_t version = 0;

  uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void touch() { ++version; }

  // Records a text whose pixels were just drawn, keeping what its cells hold now.
  void add_text(int x, int y, std::string text, uint8_t colour) {
    GraphicsText entry{x, y, std::move(text), colour, {}};
    entry.drawn.reserve(entry.text.size() * kTextCellPixels * kTextCellPixels);
    for (size_t i = 0; i < entry.text.size(); ++i) for_cell(entry, i, [&](uint8_t pixel) { entry.drawn.push_back(pixel); });
    texts.push_back(std::move(entry));
    touch();
  }

  // Character `index` of `text` still shows as it was drawn: nothing has been drawn over
  // its cell since (a text kept without its pixels always counts as shown).
  bool text_shown(const GraphicsText& text, size_t index) const {
    const size_t cell = size_t(kTextCellPixels) * kTextCellPixels;
    if (text.drawn.size() != text.text.size() * cell) return true;
    size_t at = index * cell;
    bool same = true;
    for_cell(text, index, [&](uint8_t pixel) { same = same && text.drawn[at++] == pixel; });
    return same;
  }

 private:
  // Calls `visit` with each pixel of the character's cell, row by row; a pixel off the
  // screen reads as 0, so cells cut by an edge compare alike.
  template <typename Visit>
  void for_cell(const GraphicsText& text, size_t index, Visit visit) const {
    const int left = text.x + int(index) * kTextCellPixels;
    for (int row = 0; row < kTextCellPixels; ++row) {
      for (int column = 0; column < kTextCellPixels; ++column) {
        const int px = left + column;
        const int py = text.y + row;
        const bool inside = px >= 0 && py >= 0 && px < width && py < height && pixels.size() >= size_t(width) * size_t(height);
        visit(inside ? at(px, py) : uint8_t(0));
      }
    }
  }
};

}  // namespace pc
