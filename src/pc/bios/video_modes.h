// The one table of video modes: which are text and which graphics, their size, colours and
// how their picture is kept. The BIOS, the presenters and the screen layer all ask it.
#pragma once
#include <array>
#include <cstdint>

namespace pc::bios {

enum class ScreenLayout : uint8_t {
  text,      // character and attribute pairs in text video memory
  graphics,  // the machine's graphics screen: one palette index per pixel
};

struct VideoMode {
  uint8_t number = 0;
  ScreenLayout layout = ScreenLayout::text;
  uint16_t columns = 80;  // text columns (BIOS 0x4A); graphics modes count 8-pixel cells
  uint16_t width = 0;     // pixels; 0 for text modes
  uint16_t height = 0;
  uint16_t colours = 16;       // distinct palette entries the mode shows
  uint16_t page_bytes = 4096;  // BIOS 0x4C: bytes of one text page
  bool graphics() const { return layout == ScreenLayout::graphics; }
};

// The mode's row, or null for a number no adapter of ours sets.
const VideoMode* find_video_mode(uint8_t number);
// The mode's row; an unknown number reads as 80x25 colour text, which is what the
// display keeps showing when a program asks for a mode it lacks.
const VideoMode& video_mode(uint8_t number);
bool is_text_mode(uint8_t number);

using Palette = std::array<uint32_t, 256>;  // 0xRRGGBB of each index

// The sixteen colours of the colour adapters, as 0xRRGGBB.
uint32_t rgbi_colour(uint8_t index);
// The CGA 320x200 register (BIOS 0x66): bits 0-3 the background, bit 4 bright foregrounds,
// bit 5 palette 1 (cyan, magenta, white) instead of palette 0 (green, red, brown); mode 5,
// shown without colour burst, gives cyan, red, white.
constexpr uint8_t kCgaRegisterAtModeSet = 0x30;  // palette 1, bright, black background
std::array<uint32_t, 4> cga_palette(uint8_t number, uint8_t cga_register);
// The colours a graphics mode shows right after it is set.
Palette mode_palette(uint8_t number);

}  // namespace pc::bios
