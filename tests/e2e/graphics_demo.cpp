// A small program on the real terminal presenter for end-to-end tests of its graphics
// face: a text screen, then a graphics mode set through int 10h with a page of line art
// in a window and three texts below it, scrolled with Down and Up, left with ESC (the
// text screen put back as a program restores it), entered again with G; Q quits.
// The argument picks the mode: cga2 (the default), cga4, ega or vga.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "host_base/key_words.h"
#include "pc/clock.h"
#include "pc/host/terminal.h"
#include "pc/machine.h"

namespace {

struct DemoMode {
  const char* name;
  uint8_t number;
  int width;
  int height;
  std::vector<uint32_t> palette;
};

const DemoMode kModes[] = {
    {"cga2", 0x06, 640, 200, {0x000000, 0xFFFFFF}},
    {"cga4", 0x04, 320, 200, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
    {"ega",
     0x10,
     640,
     350,
     {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55,
      0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}},
    {"vga", 0x11, 640, 480, {0x000000, 0xFFFFFF}},
};

constexpr int kPageHeight = 768;
constexpr int kWindowHeight = 170;
constexpr int kStep = 128;

void call(pc::Machine& machine, uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Cpu& cpu = machine.cpu();
  cpu.ax = ax;
  cpu.bx = bx;
  cpu.cx = cx;
  cpu.dx = dx;
  machine.raise(number, cpu);
}

uint16_t read_key(pc::Machine& machine) {
  call(machine, 0x16, 0x0000);
  return machine.cpu().ax;
}

void write_at(pc::Machine& machine, int row, int column, std::string_view bytes, uint8_t attribute) {
  for (unsigned char c : bytes) {
    call(machine, 0x10, 0x0200, 0, 0, uint16_t((row << 8) | column++));
    call(machine, 0x10, uint16_t(0x0900 | c), attribute, 1);
  }
}

void draw_text_screen(pc::Machine& machine) {
  write_at(machine, 0, 0, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1E);
  write_at(machine, 1, 0, "\xBA graphics demo \xBA", 0x1E);
  write_at(machine, 2, 0, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1E);
  write_at(machine, 4, 2, "G: graphics   Q: quit", 0x0F);
  write_at(machine, 6, 2, " RED ", 0x4F);
  write_at(machine, 6, 8, " GREEN ", 0x2F);
  write_at(machine, 6, 16, " REVERSE ", 0x70);
  write_at(machine, 24, 0, "pid " + std::to_string(getpid()) + " text", 0x07);
  call(machine, 0x10, 0x0100, 0, 0x2000);  // no cursor: screenshots compare alike
}

// Line art of one- and two-pixel lines in every colour but 0, on colour 0.
uint8_t page_pixel(int x, int y, int colours) {
  const uint8_t ink = uint8_t(1 + (x / 80 + y / 96) % (colours - 1));
  if (y % 96 == 0 || x % 80 == 0 || x == 639) return ink;
  if ((x % 80) - (y % 96) * 80 / 96 == 0) return ink;
  if (y % 96 > 40 && y % 96 < 56 && x % 80 > 20 && x % 80 < 60 && (x + y) % 2 == 0) return ink;
  return 0;
}

// A text's pixels: each character an outlined box with a bar, enough to see it is there.
void draw_text(pc::GraphicsScreen& screen, int x, int y, std::string text, uint8_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 7; ++column) {
        const int px = x + int(i) * 8 + column;
        const int py = y + row;
        const bool edge = row == 0 || row == 6 || column == 0 || column == 6 || row == 3;
        if (edge && px < screen.width && py < screen.height) screen.at(px, py) = colour;
      }
    }
  }
  screen.texts.push_back({x, y, std::move(text), colour});
}

void draw_view(pc::Machine& machine, const DemoMode& mode, int line) {
  pc::GraphicsScreen& screen = machine.graphics();
  if (screen.width != mode.width || screen.height != mode.height) {
    screen.width = mode.width;
    screen.height = mode.height;
    for (size_t i = 0; i < mode.palette.size(); ++i) screen.palette[i] = mode.palette[i];
  }
  screen.mode = mode.number;
  screen.pixels.assign(size_t(mode.width) * size_t(mode.height), 0);
  screen.texts.clear();
  const uint8_t white = uint8_t(mode.palette.size() - 1);
  draw_text(screen, 0, 175, "DEMO.DGX", white);
  draw_text(screen, 120, 175, "Press ESC to continue...", white);
  draw_text(screen, 0, 187, "Press cursor keys, page keys to scroll", white);
  // The window is drawn last, as the viewer does: in VGA it covers the texts.
  const int window_height = mode.height == 480 ? 420 : kWindowHeight;
  for (int y = 0; y < window_height; ++y) {
    for (int x = 0; x < mode.width; ++x) screen.at(x, y) = page_pixel(x, y + line, int(mode.palette.size()));
  }
  screen.cover(0, 0, mode.width - 1, window_height - 1);
  screen.touch();
}

// Graphics until ESC; Q there quits at once.
bool view(pc::Machine& machine, const DemoMode& mode) {
  std::vector<uint8_t> saved(machine.displayed_text().begin(), machine.displayed_text().end());
  call(machine, 0x10, mode.number);
  int line = 0;
  const int last_line = kPageHeight - kWindowHeight;
  for (;;) {
    draw_view(machine, mode, line);
    const uint16_t key = read_key(machine);
    if (key == pc::keys::kEscape) break;
    if ((key & 0xFF) == 'q' || (key & 0xFF) == 'Q') return false;
    if (key == pc::keys::kDown) line = std::min(line + kStep, last_line);
    if (key == pc::keys::kUp) line = std::max(line - kStep, 0);
  }
  call(machine, 0x10, 0x0003);
  const std::span<uint8_t> text = machine.far_span(machine.text_segment(), 0, uint32_t(saved.size()));
  std::copy(saved.begin(), saved.end(), text.begin());
  call(machine, 0x10, 0x0100, 0, 0x2000);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const DemoMode* mode = &kModes[0];
  for (const DemoMode& candidate : kModes) {
    if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0) mode = &candidate;
  }
  std::string error;
  auto presenter = pc::host::make_terminal_presenter(error);
  if (!presenter) {
    std::fprintf(stderr, "graphics_demo: %s\n", error.c_str());
    return 1;
  }
  pc::SystemClock clock;
  pc::Machine machine(pc::MachineConfig::from_host(), *presenter, clock);
  pc::ScopedMachine scope(machine);
  draw_text_screen(machine);
  for (;;) {
    const uint16_t key = read_key(machine);
    const int character = key & 0xFF;
    if (character == 'q' || character == 'Q') return 0;
    if ((character == 'g' || character == 'G') && !view(machine, *mode)) return 0;
  }
}
