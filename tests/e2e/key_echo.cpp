// A small program on the real terminal presenter for end-to-end tests: it draws boxes and
// colours through the video BIOS and prints every BIOS key word it reads. Some keys end
// it in the ways a real program can end: Q returns, X calls exit(), A aborts, S faults;
// H hides the cursor, B makes it a block, W rings the bell, T sounds the speaker.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/host/terminal.h"
#include "pc/host/terminal_session.h"
#include "pc/machine.h"

namespace {

void video(pc::Machine& machine, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Cpu& cpu = machine.cpu();
  cpu.ax = ax;
  cpu.bx = bx;
  cpu.cx = cx;
  cpu.dx = dx;
  machine.raise(0x10, cpu);
}

void move_to(pc::Machine& machine, int row, int column) { video(machine, 0x0200, 0, 0, uint16_t((row << 8) | column)); }

// Characters with one attribute from (row, column) on; the cursor ends after them.
void write_at(pc::Machine& machine, int row, int column, std::string_view bytes, uint8_t attribute) {
  for (unsigned char c : bytes) {
    move_to(machine, row, column++);
    video(machine, uint16_t(0x0900 | c), attribute, 1);
  }
  move_to(machine, row, column);
}

void teletype(pc::Machine& machine, std::string_view text) {
  for (unsigned char c : text) video(machine, uint16_t(0x0E00 | c), 0x07);
}

uint16_t read_key(pc::Machine& machine) {
  pc::Cpu& cpu = machine.cpu();
  cpu.ax = 0;
  machine.raise(0x16, cpu);
  return cpu.ax;
}

void draw_start_screen(pc::Machine& machine) {
  write_at(machine, 0, 0, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1E);
  write_at(machine, 1, 0, "\xBA key echo \xBA", 0x1E);
  write_at(machine, 2, 0, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1E);
  write_at(machine, 1, 14, "RED", 0x4F);
  write_at(machine, 1, 18, "BLINK", 0x8E);
  write_at(machine, 1, 24, "REVERSE", 0x70);
  const std::string pid = "pid " + std::to_string(getpid()) + " ready";
  write_at(machine, 3, 0, pid, 0x07);
  move_to(machine, 4, 0);
}

}  // namespace

int main() {
  std::string error;
  auto presenter = pc::host::make_terminal_presenter(error);
  if (!presenter) {
    std::fprintf(stderr, "key_echo: %s\n", error.c_str());
    return 1;
  }
  pc::SystemClock clock;
  pc::Machine machine(pc::MachineConfig::from_host(), *presenter, clock);
  pc::ScopedMachine scope(machine);
  draw_start_screen(machine);
  for (unsigned count = 1;; ++count) {
    const uint16_t word = read_key(machine);
    char line[32];
    std::snprintf(line, sizeof line, "%04u %04X\r\n", count, word);
    teletype(machine, line);
    switch (word & 0xFF) {
      case 'Q': return 0;
      case 'X':
        pc::host::terminal_restore();
        std::puts("key_echo: closing text");
        std::exit(3);
      case 'A': std::abort();
      case 'S': std::raise(SIGSEGV); break;
      case 'H':
        video(machine, 0x0100, 0, 0x2000);  // cursor off
        break;
      case 'B':
        video(machine, 0x0100, 0, 0x0007);  // block cursor
        break;
      case 'W': teletype(machine, "\a"); break;
      case 'T':  // a 500 Hz tone through the timer and the speaker gate
        machine.port_out(0x43, 0xB6);
        machine.port_out(0x42, 0x54);
        machine.port_out(0x42, 0x09);
        machine.port_out(0x61, 0x03);
        machine.port_out(0x61, 0x00);
        break;
      default: break;
    }
  }
}
