// The previews' viewer on the real terminal presenter, as a preview calls it: a text
// screen, then on V the PCX file named by the argument (in the current folder) loaded
// through the toolkit and shown with view_image (ESC ends it), the text screen put back
// as the previews do; Q quits.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host/terminal.h"
#include "pc/machine.h"
#include "pcxkit/pcxkit.h"
#include "shell/conversion_state.h"
#include "shell/globals.h"
#include "shell/view_image.h"

namespace {

void call(pc::Machine& machine, uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Cpu& cpu = machine.cpu();
  cpu.ax = ax;
  cpu.bx = bx;
  cpu.cx = cx;
  cpu.dx = dx;
  machine.raise(number, cpu);
}

void write_at(pc::Machine& machine, int row, int column, std::string_view bytes, uint8_t attribute) {
  for (unsigned char c : bytes) {
    call(machine, 0x10, 0x0200, 0, 0, uint16_t((row << 8) | column++));
    call(machine, 0x10, uint16_t(0x0900 | c), attribute, 1);
  }
}

void draw_text_screen(pc::Machine& machine, const char* file) {
  write_at(machine, 0, 0, " viewer demo ", 0x1E);
  write_at(machine, 2, 2, std::string("V: view ") + file + "   Q: quit", 0x0F);
  write_at(machine, 24, 0, "pid " + std::to_string(getpid()) + " text", 0x07);
  call(machine, 0x10, 0x0100, 0, 0x2000);
}

// What a PCX preview leaves for the viewer: the header, the page and the image buffer.
bool load(const char* file) {
  shell::ConversionState& c = shell::conversion;
  if (pcxkit::pcxkit_read_header(file, &c.pcx_header) != pcxkit::kOk) return false;
  const convert::PcxHeader& h = c.pcx_header;
  c.bits_per_pixel = h.bits_per_pixel;
  c.page_width = int16_t(h.window_right.value() - h.window_left.value() + 1);
  c.page_height = int16_t(h.window_bottom.value() - h.window_top.value() + 1);
  c.bytes_per_row = int16_t(h.bytes_per_line.value());
  if (!c.image_allocated) {
    if (pcxkit::pcxkit_alloc_buffer(pcxkit::kConventionalMemory, &c.image_buffer, 0, c.bytes_per_row * 8,
                                    c.page_height) != pcxkit::kOk) {
      return false;
    }
    c.image_allocated = true;
  }
  std::snprintf(shell::names.input_name, sizeof shell::names.input_name, "%s", file);
  shell::dialogue.convert_direction = shell::Direction::pcx_to_drawing;
  return pcxkit::pcxkit_load_file(file, c.image_buffer) == pcxkit::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = argc > 1 ? argv[1] : "FULLPAGE.PCX";
  std::string error;
  auto presenter = pc::host::make_terminal_presenter(error);
  if (!presenter) {
    std::fprintf(stderr, "viewer_demo: %s\n", error.c_str());
    return 1;
  }
  pc::SystemClock clock;
  pc::Machine machine(pc::MachineConfig::from_host(), *presenter, clock);
  pc::ScopedMachine scope(machine);
  draw_text_screen(machine, file);
  for (;;) {
    call(machine, 0x16, 0x0000);
    const int character = machine.cpu().ax & 0xFF;
    if (character == 'q' || character == 'Q') return 0;
    if (character != 'v' && character != 'V') continue;
    if (!load(file)) {
      write_at(machine, 4, 2, "cannot load it", 0x4F);
      continue;
    }
    const std::vector<uint8_t> saved(machine.displayed_text().begin(), machine.displayed_text().end());
    shell::view_image();
    const std::span<uint8_t> text = machine.far_span(machine.text_segment(), 0, uint32_t(saved.size()));
    std::copy(saved.begin(), saved.end(), text.begin());
    call(machine, 0x10, 0x0100, 0, 0x2000);
  }
}
