// The mouse driver on int 0x33 as a program calls it: places in text pixels, buttons, the
// counts of presses and releases, the wheel, the queue between the presenter and the driver.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/services.h"
#include "pc/bios_data_area.h"
#include "test_machine.h"

namespace {

using pc::MouseEvent;
using testing_support::TestMachine;

constexpr uint16_t kWheel = 0xFFFF;

pc::Cpu mouse(pc::Machine& machine, uint16_t ax, uint16_t bx = 0) {
  pc::Cpu cpu;
  cpu.ax = ax;
  cpu.bx = bx;
  machine.raise(0x33, cpu);
  return cpu;
}

// The keyboard check a program's wait makes; the presenter's mouse events come in with it.
bool key_waiting(pc::Machine& machine) {
  pc::Cpu cpu;
  cpu.ax = 0x0100;
  machine.raise(0x16, cpu);
  return !cpu.zero;
}

MouseEvent press(int row, int column, uint8_t button = 0) {
  return {MouseEvent::Action::press, button, 0, 0, uint16_t(column), uint16_t(row)};
}

MouseEvent release(int row, int column, uint8_t button = 0) {
  return {MouseEvent::Action::release, button, 0, 0, uint16_t(column), uint16_t(row)};
}

TEST(MouseDriver, ResetReportsAThreeButtonMouseHiddenInTheMiddle) {
  TestMachine t;
  const pc::Cpu reset = mouse(t.machine, 0x0000);
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 3);
  const pc::Cpu status = mouse(t.machine, 0x0003);
  EXPECT_EQ(status.bx, 0);
  EXPECT_EQ(status.cx, 320);
  EXPECT_EQ(status.dx, 96);
  EXPECT_EQ(int16_t(mouse(t.machine, 0x002A).ax), -1);
}

// Eight pixels to a cell, as the drivers told text mode; a cell past the screen is its edge.
TEST(MouseDriver, PlacesAreTextPixelsAndButtonsAreHeldUntilReleased) {
  struct Case {
    int row, column;
    uint16_t x, y;
  };
  const Case cases[] = {{0, 0, 0, 0}, {2, 10, 80, 16}, {24, 79, 632, 192}, {30, 200, 632, 192}};
  for (const Case& c : cases) {
    TestMachine t;
    t.presenter.click(c.row, c.column, 1, false);
    key_waiting(t.machine);
    const pc::Cpu held = mouse(t.machine, 0x0003);
    EXPECT_EQ(held.bx & 0xFF, 0x02) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(held.cx, c.x) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(held.dx, c.y) << "row " << c.row << " column " << c.column;
    t.presenter.push_mouse(release(c.row, c.column, 1));
    key_waiting(t.machine);
    EXPECT_EQ(mouse(t.machine, 0x0003).bx & 0xFF, 0x00);
  }
}

TEST(MouseDriver, PressAndReleaseInformationCountsSinceTheLastAsk) {
  TestMachine t;
  t.presenter.push_mouse_burst({press(1, 1), release(1, 1), press(3, 4), release(5, 6), press(7, 8, 1)});
  key_waiting(t.machine);
  const pc::Cpu left = mouse(t.machine, 0x0005, 0);
  EXPECT_EQ(left.bx, 2);
  EXPECT_EQ(left.cx, 32);  // where it was pressed last
  EXPECT_EQ(left.dx, 24);
  EXPECT_EQ(left.ax & 0xFF, 0x02);  // the right button still held
  EXPECT_EQ(mouse(t.machine, 0x0005, 0).bx, 0);
  const pc::Cpu left_released = mouse(t.machine, 0x0006, 0);
  EXPECT_EQ(left_released.bx, 2);
  EXPECT_EQ(left_released.cx, 48);
  EXPECT_EQ(left_released.dx, 40);
  EXPECT_EQ(mouse(t.machine, 0x0005, 1).bx, 1);
  EXPECT_EQ(mouse(t.machine, 0x0006, 1).bx, 0);
  EXPECT_EQ(mouse(t.machine, 0x0005, 7).bx, 0);  // no such button
}

// The older terminal encoding names no button on a release: every held one goes up.
TEST(MouseDriver, AReleaseNamingNoButtonReleasesEveryHeldOne) {
  TestMachine t;
  t.presenter.push_mouse_burst({press(1, 1, 0), press(1, 1, 2), release(2, 2, MouseEvent::kEveryButton)});
  key_waiting(t.machine);
  EXPECT_EQ(mouse(t.machine, 0x0003).bx & 0xFF, 0);
  EXPECT_EQ(mouse(t.machine, 0x0006, 0).bx, 1);
  EXPECT_EQ(mouse(t.machine, 0x0006, 1).bx, 0);
  EXPECT_EQ(mouse(t.machine, 0x0006, 2).bx, 1);
}

// The queue holds what fits; the rest waits with the presenter and none is lost.
TEST(MouseDriver, TheQueueTakesNoMoreThanItHoldsAndLosesNothing) {
  TestMachine t;
  std::vector<MouseEvent> burst;
  for (int column = 0; column < 40; ++column) burst.push_back(press(0, column));
  t.presenter.push_mouse_burst(burst);
  EXPECT_FALSE(key_waiting(t.machine));
  EXPECT_EQ(t.machine.mouse_queue().size(), pc::bios::kMouseQueueEvents);
  EXPECT_EQ(t.presenter.mouse_events_left(), 40 - pc::bios::kMouseQueueEvents);
  EXPECT_TRUE(t.machine.key_buffer().empty());
  int presses = 0;
  uint16_t last_x = 0;
  for (int ask = 0; ask < 4; ++ask) {
    const pc::Cpu counted = mouse(t.machine, 0x0005, 0);
    EXPECT_LE(counted.bx, pc::bios::kMouseQueueEvents);
    presses += counted.bx;
    if (counted.bx != 0) last_x = counted.cx;
  }
  EXPECT_EQ(presses, 40);
  EXPECT_EQ(last_x, 39 * 8);
  EXPECT_EQ(t.presenter.mouse_events_left(), 0u);
}

TEST(MouseDriver, ResetForgetsCountsAndTheWheelButNotHeldButtons) {
  TestMachine t;
  mouse(t.machine, 0x0011);
  t.presenter.push_mouse_burst(
      {press(1, 1), release(1, 1), press(2, 2, 1), {MouseEvent::Action::wheel, 0, 3, 0, 4, 4}});
  key_waiting(t.machine);
  mouse(t.machine, 0x0002);
  mouse(t.machine, 0x0000);
  EXPECT_EQ(mouse(t.machine, 0x0005, 0).bx, 0);
  EXPECT_EQ(mouse(t.machine, 0x0006, 0).bx, 0);
  EXPECT_EQ(mouse(t.machine, 0x0005, 1).bx, 0);
  EXPECT_EQ(mouse(t.machine, 0x0003).bx, 0x0002);  // no wheel byte without asking again
  EXPECT_EQ(int16_t(mouse(t.machine, 0x002A).ax), -1);
  mouse(t.machine, 0x0011);
  EXPECT_EQ(mouse(t.machine, 0x0005, kWheel).bx, 0);
}

// Show and hide only count, since the host's own pointer is what the user sees.
TEST(MouseDriver, ShowAndHideCountAndShowStopsAtShown) {
  TestMachine t;
  const struct {
    uint16_t function;
    int16_t level;
  } steps[] = {{0x0002, -2}, {0x0002, -3}, {0x0001, -2}, {0x0001, -1}, {0x0001, 0}, {0x0001, 0}, {0x0002, -1}};
  for (const auto& step : steps) {
    mouse(t.machine, step.function);
    EXPECT_EQ(int16_t(mouse(t.machine, 0x002A).ax), step.level) << "after function " << step.function;
  }
}

// The wheel as later drivers told it: asked for with 11h, then in BH of 03h (8 bits) and in
// BX of 05h and 06h with button -1 (16 bits), cleared by each of them.
TEST(MouseDriver, WheelTurnsAreToldOnceAskedForAndClearedByEachAsk) {
  TestMachine t;
  auto turn = [&](int notches, int row = 3, int column = 5) {
    t.presenter.push_mouse({MouseEvent::Action::wheel, 0, int8_t(notches), 0, uint16_t(column), uint16_t(row)});
    key_waiting(t.machine);
  };
  turn(2);
  EXPECT_EQ(mouse(t.machine, 0x0003).bx >> 8, 0);
  const pc::Cpu asked = mouse(t.machine, 0x0011);
  EXPECT_EQ(asked.ax, 0x574D);
  EXPECT_EQ(asked.cx & 1, 1);
  turn(3);
  turn(-1);
  EXPECT_EQ(int8_t(mouse(t.machine, 0x0003).bx >> 8), 2);
  EXPECT_EQ(int8_t(mouse(t.machine, 0x0003).bx >> 8), 0);
  turn(-4, 7, 9);
  EXPECT_EQ(int8_t(mouse(t.machine, 0x0005, 0).ax >> 8), -4);  // told, not cleared, beside a button
  const pc::Cpu wheel = mouse(t.machine, 0x0006, kWheel);
  EXPECT_EQ(int16_t(wheel.bx), -4);
  EXPECT_EQ(wheel.cx, 72);
  EXPECT_EQ(wheel.dx, 56);
  EXPECT_EQ(mouse(t.machine, 0x0005, kWheel).bx, 0);
  for (int i = 0; i < 100; ++i) turn(100);
  EXPECT_EQ(int8_t(mouse(t.machine, 0x0003).bx >> 8), 127);  // the 8-bit count holds at its end
}

// A terminal tells held keys only with a report: the BIOS shift flags show them from then on.
TEST(MouseDriver, TheModifiersOfAReportShowInTheShiftFlags) {
  TestMachine t;
  auto shift_flags = [&] {
    pc::Cpu cpu;
    cpu.ax = 0x0200;
    t.machine.raise(0x16, cpu);
    return cpu.al();
  };
  t.machine.set_bda_byte(pc::bda::kKeyboardFlags, 0x20);  // Num Lock: the keyboard's own
  t.presenter.push_mouse({MouseEvent::Action::wheel, 0, 1, 0x02, 0, 0});
  key_waiting(t.machine);
  EXPECT_EQ(shift_flags(), 0x20);  // not before the driver took the report
  mouse(t.machine, 0x0003);
  EXPECT_EQ(shift_flags(), 0x22);
  t.presenter.push_mouse({MouseEvent::Action::wheel, 0, 1, 0x00, 0, 0});
  key_waiting(t.machine);
  mouse(t.machine, 0x0003);
  EXPECT_EQ(shift_flags(), 0x20);
}

// Mouse events among keys take nothing from them: each key is read, in order.
TEST(MouseDriver, MouseEventsLeaveTheKeysAsTyped) {
  TestMachine t;
  t.presenter.type("a");
  t.presenter.click(1, 1);
  t.presenter.type("b");
  std::string read;
  while (read.size() < 2) {
    pc::Cpu cpu;
    cpu.ax = 0x0000;
    t.machine.raise(0x16, cpu);
    read += char(cpu.al());
  }
  EXPECT_EQ(read, "ab");
  EXPECT_EQ(mouse(t.machine, 0x0005, 0).bx, 1);
  EXPECT_EQ(mouse(t.machine, 0x0006, 0).bx, 1);
}

}  // namespace
