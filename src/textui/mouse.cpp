#include "textui/mouse.h"

#include "pc/bios_data_area.h"
#include "pc/machine.h"
#include "textui/int_call.h"
#include "textui/keyboard.h"
#include "textui/screen.h"

namespace textui {

namespace {

constexpr int kInterrupt = 0x33;
constexpr uint16_t kInstalled = 0xFFFF;
constexpr uint16_t kWheel = 0xFFFF;
constexpr int kLeftButton = 0;
constexpr int kRightButton = 1;
constexpr int kCellPixels = 8;
// About four tenths of a second: two presses on one cell within it are a double click.
constexpr uint16_t kDoubleClickTicks = 8;

MouseTarget* innermost_target = nullptr;
unsigned targets_made = 0;

// What the library knows of this machine's mouse, as a DOS program kept it from its start.
struct MouseUse : pc::Attachment {
  bool checked = false;
  bool present = false;
  struct Press {
    bool any = false;
    int button = 0, row = 0, column = 0, clicks = 0;
    uint16_t tick = 0;
    unsigned target = 0;
  } last;
  MouseKeys loose_keys;  // of events that came while no widget waited
};

RegBlock driver_call(uint16_t ax, uint16_t bx = 0) {
  RegBlock in{};
  in.ah = uint16_t(ax >> 8);
  in.al = uint16_t(ax & 0xFF);
  in.bh = uint16_t(bx >> 8);
  in.bl = uint16_t(bx & 0xFF);
  RegBlock out{};
  int_call(kInterrupt, in, out);
  return out;
}

uint16_t word(uint16_t high, uint16_t low) { return uint16_t(((high & 0xFF) << 8) | (low & 0xFF)); }

// Reset once, as a program did at its start: it tells whether there is a driver, and the
// wheel is asked for.
MouseUse& mouse_use() {
  MouseUse& use = pc::current().attachment<MouseUse>();
  if (use.checked) return use;
  use.checked = true;
  const RegBlock reset = driver_call(0x0000);
  use.present = word(reset.ah, reset.al) == kInstalled;
  if (use.present) driver_call(0x0011);
  return use;
}

unsigned innermost_serial() { return innermost_target != nullptr ? innermost_target->serial() : 0; }

// A press, counted as the first or second of a double click; a second one that finds another
// widget waiting than the first did belongs to the one that is gone.
bool take_press(MouseUse& use, int button, int row, int column, MouseEvent& event) {
  const uint16_t tick = peek_word(pc::bda::kSegment, pc::bda::kTickCounter);
  const MouseUse::Press& last = use.last;
  const bool second = last.any && last.clicks == 1 && last.button == button && last.row == row &&
                      last.column == column && uint16_t(tick - last.tick) <= kDoubleClickTicks;
  const unsigned target = innermost_serial();
  const bool strayed = second && last.target != target;
  use.last = {true, button, row, column, second ? 2 : 1, tick, second ? last.target : target};
  if (strayed) return false;
  event.kind = button == kLeftButton ? MouseEvent::Kind::left_click : MouseEvent::Kind::right_click;
  event.row = row;
  event.column = column;
  event.clicks = second ? 2 : 1;
  return true;
}

// The keys an event stands for where it is waited for; the right button is ESC everywhere.
void answer(const MouseEvent& event, MouseKeys& keys) {
  if (event.kind == MouseEvent::Kind::right_click) {
    keys.add(kKeyEscape);
  } else if (innermost_target != nullptr) {
    innermost_target->keys_for(event, keys);
  }
}

// An event is answered when the keys of the one before it have been read, so that the widget
// is where those keys took it (the second click of a double click finds the row highlighted).
void hand_over(MouseUse& use, const MouseEvent& event) {
  if (innermost_target != nullptr) {
    innermost_target->waiting().push_back(event);
  } else {
    answer(event, use.loose_keys);
  }
}

// Asks the driver what happened since the last turn: presses of each button (at most a
// double click's two), then the wheel.
void ask_driver(MouseUse& use) {
  for (int button : {kLeftButton, kRightButton}) {
    const RegBlock pressed = driver_call(0x0005, uint16_t(button));
    const int presses = word(pressed.bh, pressed.bl);
    const int row = word(pressed.dh, pressed.dl) / kCellPixels;
    const int column = word(pressed.ch, pressed.cl) / kCellPixels;
    for (int i = 0; i < presses && i < 2; ++i) {
      MouseEvent event;
      if (take_press(use, button, row, column, event)) hand_over(use, event);
    }
  }
  const RegBlock turned = driver_call(0x0005, kWheel);
  const auto notches = int16_t(word(turned.bh, turned.bl));
  if (notches == 0) return;
  MouseEvent event;
  event.kind = MouseEvent::Kind::wheel;
  event.row = word(turned.dh, turned.dl) / kCellPixels;
  event.column = word(turned.ch, turned.cl) / kCellPixels;
  event.wheel = notches;
  hand_over(use, event);
}

}  // namespace

void MouseKeys::add(int16_t code, int times) {
  for (int i = 0; i < times && count_ < kMost; ++i) codes_[(first_ + count_++) % kMost] = code;
}

bool MouseKeys::take(int16_t& code) {
  if (count_ == 0) return false;
  code = codes_[first_];
  first_ = (first_ + 1) % kMost;
  --count_;
  return true;
}

MouseTarget::MouseTarget() : outer_(innermost_target), serial_(++targets_made) { innermost_target = this; }

MouseTarget::~MouseTarget() {
  if (innermost_target == this) innermost_target = outer_;
}

MouseTarget* MouseTarget::innermost() { return innermost_target; }

bool mouse_key_pending(int16_t& code) {
  // The first use resets the driver, before any wait has let events in.
  MouseUse& use = mouse_use();
  MouseTarget* target = innermost_target;
  if (target == nullptr) return use.loose_keys.take(code);
  for (;;) {
    if (target->pending().take(code)) return true;
    if (target->waiting().empty()) return false;
    const MouseEvent event = target->waiting().front();
    target->waiting().pop_front();
    answer(event, target->pending());
  }
}

bool mouse_key(int16_t& code) {
  if (mouse_key_pending(code)) return true;
  MouseUse& use = mouse_use();
  if (!use.present) return false;
  ask_driver(use);
  return mouse_key_pending(code);
}

bool mouse_flush() {
  MouseUse& use = mouse_use();
  use.loose_keys.clear();
  if (innermost_target != nullptr) {
    innermost_target->pending().clear();
    innermost_target->waiting().clear();
  }
  if (!use.present) return false;
  bool counted = false;
  for (uint16_t button : {uint16_t(0), uint16_t(1), uint16_t(2)}) {
    for (uint16_t function : {uint16_t(0x0005), uint16_t(0x0006)}) {
      const RegBlock count = driver_call(function, button);
      counted = counted || word(count.bh, count.bl) != 0;
    }
  }
  const RegBlock turned = driver_call(0x0005, kWheel);
  return counted || word(turned.bh, turned.bl) != 0;
}

void ClickAsKey::keys_for(const MouseEvent& event, MouseKeys& keys) {
  if (event.kind == MouseEvent::Kind::left_click) keys.add(code_);
}

void add_row_moves(MouseKeys& keys, int from, int to) {
  if (to > from) keys.add(kKeyDown, to - from);
  if (to < from) keys.add(kKeyUp, from - to);
}

}  // namespace textui
