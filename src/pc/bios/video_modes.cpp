#include "pc/bios/video_modes.h"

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
  return mode != nullptr ? *mode : kModes[3];
}

bool is_text_mode(uint8_t number) { return !video_mode(number).graphics(); }

}  // namespace pc::bios
