/*
 * Fills in position and held keys first, then lets the button choose the action; wheel, motion and
 * releases that name no button return early, and a sideways tilt gives no event.
 */
#include "pc/host/mouse_reports.h"

#include <algorithm>

namespace pc::host {

namespace {

constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;

// The terminal counts left, middle, right; the driver left, right, middle.
constexpr uint8_t kDriverButtons[] = {0, 2, 1};

// Clamped before narrowing, so -1 becomes 0 instead of wrapping to 65535.
uint16_t cell(int place) { return uint16_t(std::clamp(place, 0, 0xFFFF)); }

}  // namespace

std::optional<MouseEvent> mouse_event_for(const MouseReport& report) {
  MouseEvent event;
  event.column = cell(report.column);
  event.row = cell(report.row);
  event.shift_flags = uint8_t((report.shift ? kLeftShift : 0) | (report.ctrl ? kCtrl : 0) | (report.alt ? kAlt : 0));
  switch (report.button) {
    case MouseButton::wheel_up:
    case MouseButton::wheel_down:
      event.action = MouseEvent::Action::wheel;
      event.wheel = report.button == MouseButton::wheel_down ? 1 : -1;
      return event;
    case MouseButton::wheel_left:
    case MouseButton::wheel_right: return std::nullopt;
    case MouseButton::unnamed:
      if (report.moved) return event;
      // Which button went up is unknown here, so the release covers them all.
      event.action = MouseEvent::Action::release;
      event.button = MouseEvent::kEveryButton;
      return event;
    case MouseButton::left:
    case MouseButton::middle:
    case MouseButton::right: break;
  }
  // The table needs left, middle and right to count 0, 1, 2: middle, index 1, gives driver button
  // 2.
  event.button = kDriverButtons[int(report.button)];
  if (report.moved) return event;
  event.action = report.released ? MouseEvent::Action::release : MouseEvent::Action::press;
  return event;
}

}  // namespace pc::host
