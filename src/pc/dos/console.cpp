#include "pc/dos/console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pc/bios/services.h"
#include "pc/dos/functions.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

constexpr uint8_t kCtrlC = 3;
constexpr uint16_t kDollarStringMax = 0xFFFF;

uint16_t bios_key(Machine& machine, uint8_t function) {
  Cpu registers;
  registers.set_ah(function);
  machine.raise(0x16, registers);
  return registers.ax;
}

// Ctrl-C or Ctrl-Break at a checking input function ends the program, as DOS's default
// break handler does; the host sees the interrupted status a shell expects.
void break_program(Machine& machine) {
  console_write(machine, '^');
  console_write(machine, 'C');
  console_write(machine, '\r');
  console_write(machine, '\n');
  std::fflush(nullptr);
  std::exit(128 + SIGINT);
}

// int 0x21 AH=02h: write DL.
void write_character(Machine& machine, Cpu& cpu) {
  console_write(machine, cpu.dl());
  cpu.set_al(cpu.dl());
}

// int 0x21 AH=06h: DL=FFh takes a character if one waits (ZF clear), else writes DL.
void direct_console(Machine& machine, Cpu& cpu) {
  if (cpu.dl() != 0xFF) return write_character(machine, cpu);
  cpu.zero = !console_character_waiting(machine);
  cpu.set_al(cpu.zero ? 0 : console_read_character(machine));
}

// int 0x21 AH=07h: read a character, no echo, no break check.
void read_raw(Machine& machine, Cpu& cpu) { cpu.set_al(console_read_character(machine)); }

// int 0x21 AH=08h: read a character, no echo; Ctrl-C breaks.
void read_checked(Machine& machine, Cpu& cpu) {
  const bool extended_pending = machine.dos().process.pending_scan_code.has_value();
  const uint8_t character = console_read_character(machine);
  if (!extended_pending && character == kCtrlC) break_program(machine);
  // Ctrl-Break arrives as the word 0: character 0 and scan code 0.
  if (!extended_pending && character == 0 && machine.dos().process.pending_scan_code == 0) {
    machine.dos().process.pending_scan_code.reset();
    break_program(machine);
  }
  cpu.set_al(character);
}

// int 0x21 AH=09h: write the string at DS:DX up to '$'.
void write_string(Machine& machine, Cpu& cpu) {
  for (uint32_t i = 0; i < kDollarStringMax; ++i) {
    const uint8_t c = machine.read_byte(cpu.ds, uint16_t(cpu.dx + i));
    if (c == '$') break;
    console_write(machine, c);
  }
  cpu.set_al('$');
}

// int 0x21 AH=0Bh: AL=FFh when a character waits, 00h otherwise.
void check_input(Machine& machine, Cpu& cpu) { cpu.set_al(console_character_waiting(machine) ? 0xFF : 0x00); }

}  // namespace

uint8_t console_read_character(Machine& machine) {
  auto& pending = machine.dos().process.pending_scan_code;
  if (pending) {
    const uint8_t scan = *pending;
    pending.reset();
    return scan;
  }
  const uint16_t word = bios_key(machine, 0x00);
  const uint8_t character = uint8_t(word & 0xFF);
  // An extended key (character 0, or E0h from the extra keys) owes its scan code.
  if (character == 0 || (character == 0xE0 && (word >> 8) != 0)) {
    pending = uint8_t(word >> 8);
    return 0;
  }
  return character;
}

bool console_character_waiting(Machine& machine) {
  if (machine.dos().process.pending_scan_code) return true;
  Cpu registers;
  registers.set_ah(0x01);
  machine.raise(0x16, registers);
  return !registers.zero;
}

void console_write(Machine& machine, uint8_t character) { bios::teletype(machine, character); }

void add_console_services(FunctionTable& table) {
  table[function::kWriteCharacter] = write_character;
  table[function::kDirectConsole] = direct_console;
  table[function::kReadRaw] = read_raw;
  table[function::kReadCharacter] = read_checked;
  table[function::kWriteString] = write_string;
  table[function::kCharacterWaiting] = check_input;
}

}  // namespace pc::dos
