/*
 * Answers questions about video modes from one constant table and builds the colours a mode starts
 * with. The lookup that must yield a row falls back to a default, so the text test and the palette
 * builder also work for unknown numbers. The palette builder branches on the row's colour count.
 */
#include "pc/bios/video_modes.h"

#include <algorithm>
#include <array>

namespace pc::bios {

namespace {

using enum ScreenLayout;

// Colour adapters' modes as CGA, EGA and VGA set them; 7 is the monochrome adapter's text.
constexpr std::array<VideoMode, 15> kModes = {{
    {0x00, text, 40, 0, 0, 16, 2048},
    {0x01, text, 40, 0, 0, 16, 2048},
    {0x02, text, 80, 0, 0, 16, 4096},
    {0x03, text, 80, 0, 0, 16, 4096},
    {0x04, graphics, 40, 320, 200, 4, 4096},
    {0x05, graphics, 40, 320, 200, 4, 4096},
    {0x06, graphics, 80, 640, 200, 2, 4096},
    {0x07, text, 80, 0, 0, 2, 4096},
    {0x0D, graphics, 40, 320, 200, 16, 4096},
    {0x0E, graphics, 80, 640, 200, 16, 4096},
    {0x0F, graphics, 80, 640, 350, 2, 4096},
    {0x10, graphics, 80, 640, 350, 16, 4096},
    {0x11, graphics, 80, 640, 480, 2, 4096},
    {0x12, graphics, 80, 640, 480, 16, 4096},
    {0x13, graphics, 40, 320, 200, 256, 4096},
}};

}  // namespace

const VideoMode* find_video_mode(uint8_t number) {
  for (const VideoMode& mode : kModes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

const VideoMode& video_mode(uint8_t number) {
  const VideoMode* mode = find_video_mode(number);
  // The index counts rows, not mode numbers: row 3 is mode 3 because the table starts with modes 0
  // to 3 in order. A row inserted before it would change the fallback.
  return mode != nullptr ? *mode : kModes[3];
}

bool is_text_mode(uint8_t number) { return !video_mode(number).graphics(); }

uint32_t rgbi_colour(uint8_t index) {
  static constexpr std::array<uint32_t, 16> kColours = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  return kColours[index & 15];
}

std::array<uint32_t, 4> cga_palette(uint8_t number, uint8_t cga_register) {
  // Foreground colours 1 to 3 of each set, in their dim form; bright adds 8.
  static constexpr std::array<std::array<uint8_t, 3>, 3> kSets = {{{2, 4, 6}, {3, 5, 7}, {3, 4, 7}}};
  // Mode 5 overrides bit 5. Register 0x30 in mode 4 picks set 1 plus 8, indices 11, 13 and 15:
  // 0x55FFFF, 0xFF55FF, 0xFFFFFF.
  const int set = number == 0x05 ? 2 : (cga_register & 0x20) ? 1 : 0;
  const uint8_t bright = (cga_register & 0x10) ? 8 : 0;
  std::array<uint32_t, 4> colours{rgbi_colour(cga_register & 15)};
  for (int i = 0; i < 3; ++i) colours[size_t(i) + 1] = rgbi_colour(uint8_t(kSets[size_t(set)][size_t(i)] + bright));
  return colours;
}

Palette mode_palette(uint8_t number) {
  // Zeroed, so entries a mode does not fill stay black, index 0 of the two-colour modes among
  // them.
  Palette palette{};
  const VideoMode& mode = video_mode(number);
  if (mode.colours == 4) {
    const auto cga = cga_palette(number, kCgaRegisterAtModeSet);
    std::copy(cga.begin(), cga.end(), palette.begin());
  } else if (mode.colours == 2) {
    palette[1] = 0xFFFFFF;
  } else {
    for (int i = 0; i < 16; ++i) palette[size_t(i)] = rgbi_colour(uint8_t(i));
  }
  if (mode.colours == 256) {
    // After the sixteen: a ramp of greys, then a 6x6x6 cube of colours.
    for (int i = 0; i < 24; ++i) palette[size_t(16 + i)] = uint32_t(i * 255 / 23) * 0x010101u;
    // Red changes slowest, each step being 51: i = 100 gives digits 2, 4, 4, so entry 140 is
    // 0x66CCCC. The last, i = 215, is white at entry 255.
    for (int i = 0; i < 216; ++i) {
      const uint32_t r = uint32_t(i / 36 * 51), g = uint32_t(i / 6 % 6 * 51), b = uint32_t(i % 6 * 51);
      palette[size_t(40 + i)] = (r << 16) | (g << 8) | b;
    }
  }
  return palette;
}

}  // namespace pc::bios
