/*
 * Switches video modes through the BIOS video interrupt and draws text pixels straight into the
 * machine's graphics screen. The state is kept per machine: registerbgidriver records the drivers
 * initgraph may select, and initgraph sets the flag that outtextxy and closegraph test. Failed
 * drawing or setup calls leave a result for graphresult to hand out. Register first, then call
 * initgraph, and only then settextstyle, since initgraph puts the text size back to 1.
 */
#include "bgi/graphics.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "bgi/console_font.h"
#include "pc/bios/video_modes.h"
#include "pc/machine.h"

namespace bgi {

namespace {

constexpr uint32_t kDriverSignature = 0x49474250;  // what every linked image begins with
constexpr uint8_t kVideo = 0x10;
constexpr int kMaxTextSize = 10;

// What the library keeps for one machine.
struct LibraryState final : pc::Attachment {
  std::set<int> registered;
  // initgraph overwrites this even on success; the other calls set it only on failure, so an
  // earlier error waits until graphresult reads it.
  int result = kOk;
  bool graphics_on = false;
  uint8_t text_mode = 3;  // the BIOS mode initgraph found
  int text_size = 1;
};

LibraryState& state() { return pc::current().attachment<LibraryState>(); }

// The BIOS mode of a driver's mode, or -1 for a mode the driver lacks.
int bios_mode_of(int driver, int mode) {
  switch (driver) {
    case kCga: return mode >= kCgaC0 && mode <= kCgaC3 ? 0x04 : mode == kCgaHi ? 0x06 : -1;
    case kEga: return mode == kEgaLo ? 0x0E : mode == kEgaHi ? 0x10 : -1;
    case kVga: return mode == kVgaLo ? 0x0E : mode == kVgaMed ? 0x10 : mode == kVgaHi ? 0x12 : -1;
    default: return -1;
  }
}

// AH selects the BIOS function, so a bare mode number in ax has AH 0, which sets that mode.
void video(uint16_t ax, uint16_t bx = 0) {
  pc::Cpu cpu;
  cpu.ax = ax;
  cpu.bx = bx;
  pc::current().raise(kVideo, cpu);
}

uint8_t bios_mode_in_force() {
  pc::Cpu cpu;
  cpu.ax = 0x0F00;
  pc::current().raise(kVideo, cpu);
  return cpu.al();
}

// The four CGA 320x200 modes differ in their foreground set and its brightness.
void set_cga_colours(int mode) {
  const bool bright = mode == kCgaC0 || mode == kCgaC1;
  video(0x0B00, bright ? 0x0010 : 0x0000);                               // black background
  // BH 1 selects the palette and BL the set: kCgaC1 gives 0x0101, kCgaC0 gives 0x0100.
  video(0x0B00, uint16_t(0x0100 | (mode == kCgaC1 || mode == kCgaC3)));  // the set
}

// The order decides which error wins: an unregistered driver gives kFileNotFound even when its
// mode is wrong too.
int check_initgraph(const int* driver, const int* mode) {
  if (driver == nullptr || mode == nullptr) return kError;
  if (*driver == kDetect) return kNotDetected;
  if (*driver != kCga && *driver != kEga && *driver != kVga) return kInvalidDriver;
  if (state().registered.count(*driver) == 0) return kFileNotFound;
  if (bios_mode_of(*driver, *mode) < 0) return kInvalidMode;
  return kOk;
}

// Each set bit becomes a size x size block, clipped pixel by pixel; at size 2, column 3 covers x +
// 6 and x + 7.
void draw_glyph(pc::GraphicsScreen& screen, const Glyph& glyph, int x, int y, int size, uint8_t colour) {
  for (int line = 0; line < 8; ++line) {
    for (int column = 0; column < 8; ++column) {
      if ((glyph[size_t(line)] & (0x80 >> column)) == 0) continue;
      for (int dy = 0; dy < size; ++dy) {
        for (int dx = 0; dx < size; ++dx) {
          const int px = x + column * size + dx;
          const int py = y + line * size + dy;
          if (screen.contains(px, py)) screen.at(px, py) = colour;
        }
      }
    }
  }
}

}  // namespace

const DriverImage cga_driver = {kDriverSignature, {kCga, 0}};
const DriverImage egavga_driver = {kDriverSignature, {kEga, kVga}};

int registerbgidriver(const DriverImage* image) {
  if (image == nullptr || image->signature != kDriverSignature || image->drivers[0] == 0) {
    state().result = kInvalidDriver;
    return kInvalidDriver;
  }
  for (int driver : image->drivers) {
    if (driver != 0) state().registered.insert(driver);
  }
  return image->drivers[0];
}

void initgraph(int* driver, int* mode, const char* /*path*/) {
  LibraryState& library = state();
  library.result = check_initgraph(driver, mode);
  if (library.result != kOk) {
    if (driver != nullptr) *driver = library.result;
    return;
  }
  // A second initgraph without closegraph must not record a graphics mode as the text mode to
  // return to.
  if (!library.graphics_on) library.text_mode = bios_mode_in_force();
  video(uint16_t(bios_mode_of(*driver, *mode)));
  // These four modes share BIOS mode 4; only the colour calls tell them apart.
  if (*driver == kCga && *mode != kCgaHi) set_cga_colours(*mode);
  library.graphics_on = true;
  library.text_size = 1;
}

int graphresult() {
  LibraryState& library = state();
  const int result = library.result;
  library.result = kOk;
  return result;
}

void settextstyle(int font, int direction, int size) {
  LibraryState& library = state();
  if (font < 0 || font > kLastStrokedFont) {
    library.result = kInvalidFontNumber;
  } else if (font != kDefaultFont) {
    library.result = kFontNotFound;  // stroked fonts come from files, which are never read
  } else if (direction != kHorizontal) {
    library.result = kError;
  } else {
    // Sizes out of range are clamped without an error: 0 becomes 1, 12 becomes 10.
    library.text_size = std::clamp(size, 1, kMaxTextSize);
  }
}

void outtextxy(int x, int y, const char* text) {
  LibraryState& library = state();
  if (!library.graphics_on) {
    library.result = kNoInitGraph;
    return;
  }
  if (text == nullptr || *text == '\0') return;
  pc::GraphicsScreen& screen = pc::current().graphics();
  const int cell = 8 * library.text_size;
  // The last colour is the count less one, 15 for 16 colours; the cap at 256 keeps it within a
  // byte.
  const uint8_t colour = uint8_t(std::min<int>(pc::bios::video_mode(screen.mode).colours, 256) - 1);
  const Cp437Glyphs& glyphs = default_glyphs();
  // The text list keeps the characters that reach the screen.
  pc::GraphicsText shown{x, y, "", colour, cell, cell};
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) {
    // 64-bit sums keep a long text or an extreme x from overflowing int.
    const int64_t left = int64_t(x) + int64_t(i) * cell;
    const bool on_screen = left + cell > 0 && left < screen.width && int64_t(y) + cell > 0 && y < screen.height;
    if (!on_screen) continue;
    draw_glyph(screen, glyphs[uint8_t(text[i])], int(left), y, library.text_size, colour);
    // The recorded text starts at its first visible character: with x = -20 and 8-pixel cells, two
    // are skipped and shown.x is -4.
    if (shown.text.empty()) shown.x = int(left);
    shown.text += text[i];
  }
  if (!shown.text.empty()) screen.texts.push_back(std::move(shown));
  screen.touch();
}

void closegraph() {
  LibraryState& library = state();
  if (!library.graphics_on) return;
  library.graphics_on = false;
  video(library.text_mode);
}

}  // namespace bgi
