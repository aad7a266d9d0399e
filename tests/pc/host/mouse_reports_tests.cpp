// The terminal's mouse reports as the driver's events: its button numbers, the wheel's
// direction and the held keys as shift flags.
#include "pc/host/mouse_reports.h"

#include <gtest/gtest.h>

namespace {

using pc::MouseEvent;
using pc::host::MouseButton;
using pc::host::MouseReport;
using Action = MouseEvent::Action;

// The report's flags are, in order, release, motion and Shift, then the two for Ctrl and Alt,
// followed by the place. The event lists action, button, wheel direction, shift flags and place.
// An event of nullopt means the report must be dropped.
struct Case {
  const char* name;
  MouseReport report;
  std::optional<MouseEvent> event;
};

TEST(MouseReports, ReportsBecomeTheDriversEvents) {
  // The driver numbers the buttons left 0, right 1 and middle 2, so middle and right are easy to
  // swap. Motion gives button 0 whether or not a button is held. Shift sets 0x02, and Ctrl with
  // Alt sets 0x0C. A column of 70000 must stop at 0xFFFF; plain truncation to 16 bits would give
  // 4464, a believable but wrong place.
  const Case cases[] = {
      {"left press",
       {MouseButton::left, false, false, false, false, false, 9, 1},
       MouseEvent{Action::press, 0, 0, 0, 9, 1}},
      {"middle press is driver button 2",
       {MouseButton::middle, false, false, false, false, false, 0, 0},
       MouseEvent{Action::press, 2, 0, 0, 0, 0}},
      {"right release is driver button 1",
       {MouseButton::right, true, false, false, false, false, 3, 4},
       MouseEvent{Action::release, 1, 0, 0, 3, 4}},
      {"a release naming no button",
       {MouseButton::unnamed, true, false, false, false, false, 5, 6},
       MouseEvent{Action::release, MouseEvent::kEveryButton, 0, 0, 5, 6}},
      {"a drag moves the pointer",
       {MouseButton::left, false, true, false, false, false, 7, 8},
       MouseEvent{Action::move, 0, 0, 0, 7, 8}},
      {"motion with no button",
       {MouseButton::unnamed, false, true, false, false, false, 7, 8},
       MouseEvent{Action::move, 0, 0, 0, 7, 8}},
      {"wheel up",
       {MouseButton::wheel_up, false, false, false, false, false, 1, 2},
       MouseEvent{Action::wheel, 0, -1, 0, 1, 2}},
      {"wheel down with Shift",
       {MouseButton::wheel_down, false, false, true, false, false, 1, 2},
       MouseEvent{Action::wheel, 0, 1, 0x02, 1, 2}},
      {"Ctrl and Alt",
       {MouseButton::left, false, false, false, true, true, 0, 0},
       MouseEvent{Action::press, 0, 0, 0x0C, 0, 0}},
      {"a tilt of the wheel", {MouseButton::wheel_left, false, false, false, false, false, 0, 0}, std::nullopt},
      {"a place past 16 bits",
       {MouseButton::left, false, false, false, false, false, 70000, 3},
       MouseEvent{Action::press, 0, 0, 0, 0xFFFF, 3}},
  };
  // Comparing optionals checks presence as well as content, so an event made from the wheel tilt
  // fails too.
  for (const Case& c : cases) EXPECT_EQ(pc::host::mouse_event_for(c.report), c.event) << c.name;
}

}  // namespace
