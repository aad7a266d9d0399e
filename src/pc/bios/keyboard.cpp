#include "pc/bios/services.h"
#include "pc/bios_data_area.h"

namespace pc::bios {

namespace {

constexpr size_t kBufferKeys = 15;  // the PC's 32-byte ring holds 15 keys

// Moves keys the presenter has into the buffer, no more than it holds: the rest wait with
// the presenter, unread, and come in as the program takes these, so a paste of any length
// arrives whole. Shows the screen first, since the program is about to wait.
void collect_keys(Machine& machine, int wait_ms) {
  machine.present();
  auto& buffer = machine.key_buffer();
  if (buffer.size() >= kBufferKeys) return;
  auto key = machine.presenter().read_key(machine, wait_ms);
  collect_mouse_events(machine);
  while (key) {
    buffer.push_back(*key);
    if (buffer.size() >= kBufferKeys) return;
    key = machine.presenter().read_key(machine, 0);
    collect_mouse_events(machine);
  }
}

}  // namespace

// int 0x16: keyboard.
void keyboard_service(Machine& machine, Cpu& cpu) {
  auto& buffer = machine.key_buffer();
  switch (cpu.ah()) {
    case 0x00:  // read keystroke, waiting
    case 0x10:
      while (buffer.empty()) collect_keys(machine, kKeyCheckWaitMs * 10);
      cpu.ax = buffer.front();
      buffer.pop_front();
      break;
    case 0x01:  // check keystroke: ZF clear and AX = key when one is waiting
    case 0x11:
      if (buffer.empty()) collect_keys(machine, kKeyCheckWaitMs);
      cpu.zero = buffer.empty();
      if (!buffer.empty()) cpu.ax = buffer.front();
      break;
    case 0x02:  // shift flags: the terminal tells them only with a mouse report
    case 0x12: cpu.set_al(machine.bda_byte(bda::kKeyboardFlags)); break;
    default: break;
  }
}

}  // namespace pc::bios
