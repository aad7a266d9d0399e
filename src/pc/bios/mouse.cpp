// int 0x33: the mouse driver, loaded beside the BIOS as a PC's was. The host's own pointer is
// the one the user sees, so showing and hiding only count. Events wait in the machine's queue
// until the program next calls the driver, which then counts them all.
#include <algorithm>

#include "pc/bios/services.h"
#include "pc/bios_data_area.h"

namespace pc::bios {

namespace {

constexpr uint16_t kInstalled = 0xFFFF;
constexpr uint16_t kButtons = 3;  // the host's middle button too
constexpr int kButtonCount = 3;
constexpr uint16_t kWheelApiSignature = 0x574D;  // "WM", the wheel extension's answer
constexpr uint16_t kWheelSupported = 0x0001;
constexpr uint16_t kWheel = 0xFFFF;  // the button number that asks for the wheel
constexpr uint16_t kPs2Mouse = 4;
constexpr uint8_t kShiftFlagsMask = 0x0F;  // Shift, Ctrl, Alt; the lock bits are the keyboard's

struct Place {
  uint16_t x = 0, y = 0;
};

// Since the last call that asked: how often, and where the last time.
struct Count {
  uint16_t times = 0;
  Place last;
};

// The driver's state, kept for one machine in its attachment slot as a resident driver
// keeps its own.
struct MouseDriver : Attachment {
  MouseDriver() { reset_counts(); }

  Place place;
  uint8_t buttons = 0;        // held: bit 0 left, 1 right, 2 middle
  int16_t cursor_level = -1;  // shown at 0
  bool wheel_api = false;     // the program asked for the wheel (11h), until a reset
  int16_t wheel = 0;
  Place wheel_place;
  Count presses[kButtonCount];
  Count releases[kButtonCount];

  void reset_counts() {
    for (int i = 0; i < kButtonCount; ++i) presses[i] = releases[i] = Count{};
    wheel = 0;
    wheel_place = Place{};
    cursor_level = -1;
    wheel_api = false;
  }
};

MouseDriver& driver(Machine& machine) { return machine.attachment<MouseDriver>(); }

// Positions in the pixels of the text screen, as the drivers reported them: 8 per row and,
// on 80 columns, 8 per column; a cell past the screen is its edge.
uint16_t columns_of(Machine& machine) { return std::max<uint16_t>(1, machine.bda_word(bda::kColumns)); }
uint16_t rows_of(Machine& machine) { return uint16_t(machine.bda_byte(bda::kRowsMinusOne) + 1); }

Place place_of(Machine& machine, const MouseEvent& event) {
  const uint16_t columns = columns_of(machine);
  const uint16_t column = std::min<uint16_t>(event.column, uint16_t(columns - 1));
  const uint16_t row = std::min<uint16_t>(event.row, uint16_t(rows_of(machine) - 1));
  return {uint16_t(column * (640 / columns)), uint16_t(row * 8)};
}

void count(Count& counter, Place place) {
  ++counter.times;
  counter.last = place;
}

void apply(Machine& machine, MouseDriver& mouse, const MouseEvent& event) {
  mouse.place = place_of(machine, event);
  // Held keys come only with a report; the BIOS flags show them from here on.
  const uint8_t flags = machine.bda_byte(bda::kKeyboardFlags);
  machine.set_bda_byte(bda::kKeyboardFlags,
                       uint8_t((flags & ~kShiftFlagsMask) | (event.shift_flags & kShiftFlagsMask)));
  switch (event.action) {
    case MouseEvent::Action::press:
      if (event.button >= kButtonCount) break;
      mouse.buttons = uint8_t(mouse.buttons | (1 << event.button));
      count(mouse.presses[event.button], mouse.place);
      break;
    case MouseEvent::Action::release:
      for (int button = 0; button < kButtonCount; ++button) {
        const bool named = event.button == button || event.button == MouseEvent::kEveryButton;
        if (!named || (mouse.buttons & (1 << button)) == 0) continue;
        mouse.buttons = uint8_t(mouse.buttons & ~(1 << button));
        count(mouse.releases[button], mouse.place);
      }
      break;
    case MouseEvent::Action::wheel:
      mouse.wheel = int16_t(std::clamp(mouse.wheel + event.wheel, -32768, 32767));
      mouse.wheel_place = mouse.place;
      break;
    case MouseEvent::Action::move: break;
  }
}

// Everything that happened before the program asks is counted before it is answered.
void take_queued(Machine& machine, MouseDriver& mouse) {
  collect_mouse_events(machine);
  auto& queue = machine.mouse_queue();
  while (!queue.empty()) {
    apply(machine, mouse, queue.front());
    queue.pop_front();
  }
}

int16_t wheel_byte(const MouseDriver& mouse) {
  return mouse.wheel_api ? int16_t(std::clamp<int>(mouse.wheel, -128, 127)) : int16_t(0);
}

// 05h and 06h: a button's count and last place, cleared by the asking; or the wheel's.
void report_count(MouseDriver& mouse, Cpu& cpu, Count* counts) {
  const uint16_t button = cpu.bx;
  cpu.ax = uint16_t((uint8_t(wheel_byte(mouse)) << 8) | mouse.buttons);
  if (button == kWheel && mouse.wheel_api) {
    cpu.bx = uint16_t(mouse.wheel);
    cpu.cx = mouse.wheel_place.x;
    cpu.dx = mouse.wheel_place.y;
    mouse.wheel = 0;
    return;
  }
  if (button >= kButtonCount) {
    cpu.bx = cpu.cx = cpu.dx = 0;
    return;
  }
  Count& counter = counts[button];
  cpu.bx = counter.times;
  cpu.cx = counter.last.x;
  cpu.dx = counter.last.y;
  counter.times = 0;
}

}  // namespace

void collect_mouse_events(Machine& machine) {
  auto& queue = machine.mouse_queue();
  while (queue.size() < kMouseQueueEvents) {
    const auto event = machine.presenter().read_mouse();
    if (!event) return;
    queue.push_back(*event);
  }
}

void mouse_service(Machine& machine, Cpu& cpu) {
  MouseDriver& mouse = driver(machine);
  take_queued(machine, mouse);
  switch (cpu.ax) {
    case 0x0000:  // reset and status: the pointer hidden in the middle, nothing counted
      mouse.reset_counts();
      mouse.place = {uint16_t(columns_of(machine) / 2 * (640 / columns_of(machine))),
                     uint16_t(rows_of(machine) / 2 * 8)};
      cpu.ax = kInstalled;
      cpu.bx = kButtons;
      break;
    case 0x0001:  // show the pointer: one hide fewer to undo, never above shown
      if (mouse.cursor_level < 0) ++mouse.cursor_level;
      break;
    case 0x0002:  // hide the pointer
      --mouse.cursor_level;
      break;
    case 0x0003:  // place and buttons; with the wheel asked for, its turns since the last ask
      cpu.bx = uint16_t((uint8_t(wheel_byte(mouse)) << 8) | mouse.buttons);
      cpu.cx = mouse.place.x;
      cpu.dx = mouse.place.y;
      if (mouse.wheel_api) mouse.wheel = 0;
      break;
    case 0x0005: report_count(mouse, cpu, mouse.presses); break;
    case 0x0006: report_count(mouse, cpu, mouse.releases); break;
    case 0x0011:  // the wheel extension: there is a wheel, and its turns are told from now on
      mouse.wheel_api = true;
      mouse.wheel = 0;
      cpu.ax = kWheelApiSignature;
      cpu.bx = 0;
      cpu.cx = kWheelSupported;
      break;
    case 0x002A:  // the pointer's visibility count, hot spot and kind of mouse
      cpu.ax = uint16_t(mouse.cursor_level);
      cpu.bx = cpu.cx = 0;
      cpu.dx = kPs2Mouse;
      break;
    default: break;
  }
}

}  // namespace pc::bios
