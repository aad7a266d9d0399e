/*
 * Checks the emulated PC through what a DOS program would use: BIOS interrupts, I/O ports and
 * direct writes to video memory. Most tests build a TestMachine, raise interrupts through call,
 * and then look at the returned registers, the screen or what the presenter recorded. Tests of
 * ticks and busy screens move the clock by hand, then make the read or service call that notices
 * the elapsed time.
 */
#include <gtest/gtest.h>

#include <string>

#include "host_base/key_words.h"
#include "pc/bios_data_area.h"
#include "test_machine.h"

namespace {

using testing_support::TestMachine;

// Raises one interrupt with a fresh Cpu, so no register carries over between calls, and returns
// the registers as the handler left them. AH, the high byte of ax, selects the function: 0x0200 is
// function 2 with AL 0.
pc::Cpu call(pc::Machine& machine, uint8_t interrupt, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Cpu cpu;
  cpu.ax = ax;
  cpu.bx = bx;
  cpu.cx = cx;
  cpu.dx = dx;
  machine.raise(interrupt, cpu);
  return cpu;
}

// Bits 4 and 5 of the equipment word give the initial video mode: 0x20 is 80-column colour and
// 0x30 monochrome. Interrupt 12h returns the conventional memory size in kilobytes.
TEST(Machine, ReportsColourOrMonochromeAdapterInEquipmentWord) {
  TestMachine colour;
  EXPECT_EQ(call(colour.machine, 0x11, 0).ax & 0x30, 0x20);
  EXPECT_EQ(colour.machine.text_segment(), 0xB800);
  pc::MachineConfig mono_config = TestMachine::default_config();
  mono_config.monochrome = true;
  TestMachine mono(mono_config);
  EXPECT_EQ(call(mono.machine, 0x11, 0).ax & 0x30, 0x30);
  EXPECT_EQ(mono.machine.text_segment(), 0xB000);
  EXPECT_EQ(call(mono.machine, 0x12, 0).ax, 640);
}

// Programs poll this port in loops until a retrace bit changes, so a bit stuck at either value
// would hang them. Eight reads must show bits 0 and 3 both set and clear.
TEST(Machine, CrtStatusRetraceBitsToggle) {
  TestMachine t;
  bool seen_h_set = false, seen_h_clear = false, seen_v_set = false, seen_v_clear = false;
  for (int i = 0; i < 8; ++i) {
    const uint8_t status = t.machine.port_in(0x3DA);
    (status & 1 ? seen_h_set : seen_h_clear) = true;
    (status & 8 ? seen_v_set : seen_v_clear) = true;
  }
  EXPECT_TRUE(seen_h_set && seen_h_clear && seen_v_set && seen_v_clear);
}

// Joins the counter's two words, low word first in memory. The high word is widened before the
// shift so that its bits are kept.
uint32_t tick_count(pc::Machine& machine) {
  return machine.read_word(0x40, pc::bda::kTickCounter) | uint32_t(machine.read_word(0x40, pc::bda::kTickCounter + 2))
                                                              << 16;
}

// 1193180 / 65536 ticks a second (a tick is 54.925 ms), counted in the whole double word.
TEST(Machine, TickCounterFollowsTheClock) {
  struct Case {
    uint64_t elapsed_us;
    uint32_t ticks;
  };
  // At about 18.2065 ticks a second, 54,900 us is 0.9996 of a tick and 55,000 us is 1.0013, which
  // brackets the first step. An hour gives 65543, more than 16 bits hold, so the high word must
  // take part.
  const Case cases[] = {{54'900, 0}, {55'000, 1}, {1'000'000, 18}, {3'600'000'000, 65543}};
  for (const Case& c : cases) {
    pc::VirtualClock clock(0);  // still unless moved: reading the counter takes no time
    pc::host::HeadlessPresenter presenter;
    pc::Machine machine(TestMachine::default_config(), presenter, clock);
    // Only the difference is checked, so the counter may start at any value.
    const uint32_t start = tick_count(machine);
    clock.sleep_us(c.elapsed_us);
    EXPECT_EQ(tick_count(machine) - start, c.ticks) << c.elapsed_us << " us";
  }
}

TEST(Machine, SpeakerGateReportsTheTimerFrequency) {
  TestMachine t;
  // 1193180 / 500 truncates to 2386, or 0x0952, and dividing back gives 500 again.
  const uint16_t divisor = uint16_t(1193180 / 500);
  // 0xB6 sets timer channel 2 to take its divisor as low byte then high byte, so the next two
  // writes must keep that order.
  t.machine.port_out(0x43, 0xB6);
  t.machine.port_out(0x42, divisor & 0xFF);
  t.machine.port_out(0x42, divisor >> 8);
  // Bits 0 and 1 open the timer gate and the speaker. Clearing them again must not add a second
  // tone.
  t.machine.port_out(0x61, 0x03);
  t.machine.port_out(0x61, 0x00);
  ASSERT_EQ(t.presenter.tones().size(), 1u);
  EXPECT_EQ(t.presenter.tones()[0], 500u);
}

// A busy program's screen reaches the presenter at the first service call or read of the
// tick counter once the machine's clock says the screen has not been shown for a while.
TEST(Machine, ShowsWhatABusyProgramChangedOnceAWhile) {
  // Each row makes a change, lets time pass, then makes the call that may present. The field
  // presents counts only what that last step adds.
  struct Case {
    const char* name;
    void (*change)(TestMachine&);
    uint64_t elapsed_us;
    void (*then)(TestMachine&);
    int presents;
  };
  const auto write_cell = [](TestMachine& t) { call(t.machine, 0x10, 0x0900 | 'x', 0x0007, 1); };
  // Function 0Fh only asks for the video mode, so it gives the machine a chance to present without
  // changing the screen itself.
  const auto service_call = [](TestMachine& t) { call(t.machine, 0x10, 0x0F00); };
  const auto tick_read = [](TestMachine& t) { tick_count(t.machine); };
  constexpr uint64_t kWhile = pc::Machine::kBusyPresentUs;
  const Case cases[] = {
      {"a cell written through the BIOS", write_cell, kWhile, service_call, 1},
      {"the same, too soon", write_cell, kWhile - 1, service_call, 0},
      {"nothing changed", [](TestMachine&) {}, kWhile, service_call, 0},
      {"a cell written straight into video memory", [](TestMachine& t) { t.machine.memory()[0xB8000 + 160] = 'y'; },
       kWhile, service_call, 1},
      {"an attribute", [](TestMachine& t) { t.machine.memory()[0xB8000 + 1] = 0x70; }, kWhile, service_call, 1},
      {"the cursor moved", [](TestMachine& t) { call(t.machine, 0x10, 0x0200, 0, 0, 0x0102); }, kWhile, service_call,
       1},
      {"the cursor hidden", [](TestMachine& t) { call(t.machine, 0x10, 0x0100, 0, 0x2000); }, kWhile, service_call, 1},
      {"another page shown", [](TestMachine& t) { call(t.machine, 0x10, 0x0501); }, kWhile, service_call, 0},
      {"a cell of another page shown",
       [](TestMachine& t) {
         // Page 1 starts 4096 bytes into video memory. The row before shows that switching pages
         // alone adds no present here, so the expected one comes from the written cell.
         call(t.machine, 0x10, 0x0501);
         t.machine.memory()[0xB8000 + 4096] = 'z';
       },
       kWhile, service_call, 1},
      {"a cell written, then the ticks waited on", write_cell, kWhile, tick_read, 1},
      {"a graphics mode set", [](TestMachine& t) { call(t.machine, 0x10, 0x0006); }, kWhile, service_call, 1},
      {"a pixel drawn in a graphics mode shown",
       [](TestMachine& t) {
         call(t.machine, 0x10, 0x0006);
         // Shows the new mode first, so that the present counted later can come only from the
         // pixel.
         t.machine.present();
         call(t.machine, 0x10, 0x0C01, 0, 3, 4);
       },
       kWhile, service_call, 1},
      {"text written in a graphics mode shown",
       [](TestMachine& t) {
         call(t.machine, 0x10, 0x0006);
         t.machine.present();
         // The same setup as the pixel row, but a byte poked straight into text memory must not
         // count as a change while a graphics mode is on.
         t.machine.memory()[0xB8000] = 'g';
       },
       kWhile, service_call, 0},
      {"shown by a wait for a key meanwhile",
       [](TestMachine& t) {
         call(t.machine, 0x10, 0x0900 | 'x', 0x0007, 1);
         t.presenter.pause(1);
         // The key check has already shown the x, so the later service call finds nothing new.
         call(t.machine, 0x16, 0x0100);
       },
       kWhile, service_call, 0},
  };
  for (const Case& c : cases) {
    TestMachine t;
    c.change(t);
    // Taken after the change, so presents made during the change itself are left out.
    const int before = t.presenter.presents();
    t.clock.sleep_us(c.elapsed_us);
    c.then(t);
    EXPECT_EQ(t.presenter.presents() - before, c.presents) << c.name;
  }
}

// One change is shown once, and a change just after a look at an unchanged screen waits
// for the next one.
TEST(Machine, ABusyProgramsScreenIsShownOncePerChange) {
  TestMachine t;
  // Returns the running total of presents, not the number this call added.
  auto busy_call = [&](uint64_t elapsed_us) {
    t.clock.sleep_us(elapsed_us);
    call(t.machine, 0x10, 0x0F00);
    return t.presenter.presents();
  };
  call(t.machine, 0x10, 0x0900 | 'a', 0x0007, 1);
  EXPECT_EQ(busy_call(pc::Machine::kBusyPresentUs), 1);
  EXPECT_EQ(busy_call(pc::Machine::kBusyPresentUs), 1);
  call(t.machine, 0x10, 0x0900 | 'b', 0x0007, 1);
  // The look at the unchanged screen just before restarted the interval, so half of it is too soon
  // for the b. The second half completes it and the total becomes 2.
  EXPECT_EQ(busy_call(pc::Machine::kBusyPresentUs / 2), 1);
  EXPECT_EQ(busy_call(pc::Machine::kBusyPresentUs / 2), 2);
}

TEST(BiosVideo, WriteCharacterAndAttributeKeepsTheCursor) {
  TestMachine t;
  call(t.machine, 0x10, 0x0200, 0, 0, 0x0503);     // row 5, column 3
  call(t.machine, 0x10, 0x0900 | 'x', 0x001E, 3);  // 'x' yellow on blue, 3 times
  EXPECT_EQ(t.text(5, 2, 5), " xxx ");
  EXPECT_EQ(t.attribute(5, 3), 0x1E);
  EXPECT_EQ(t.cursor().row, 5);
  EXPECT_EQ(t.cursor().column, 3);
}

TEST(BiosVideo, ScrollUpMovesLinesAndFillsWithAttribute) {
  TestMachine t;
  call(t.machine, 0x10, 0x0200, 0, 0, 0x0100);
  call(t.machine, 0x10, 0x0900 | 'a', 0x0007, 1);
  // AL is the number of lines, BH the fill attribute, and CX and DX the window's corners, row in
  // the high byte. The a therefore moves from row 1 to row 0, and the emptied row 2 takes 0x70.
  call(t.machine, 0x10, 0x0601, 0x7000, 0x0000, 0x024F);  // rows 0-2 up by one
  EXPECT_EQ(t.text(0, 0, 1), "a");
  EXPECT_EQ(t.attribute(2, 0), 0x70);
}

TEST(BiosVideo, TeletypeWrapsAndScrollsAtTheBottom) {
  TestMachine t;
  call(t.machine, 0x10, 0x0200, 0, 0, 0x184F);  // row 24, column 79
  call(t.machine, 0x10, 0x0E00 | 'z');
  // Writing in the last cell scrolls at once, so the z is found one row up, on row 23.
  EXPECT_EQ(t.text(23, 79, 1), "z");
  EXPECT_EQ(t.cursor().row, 24);
  EXPECT_EQ(t.cursor().column, 0);
  call(t.machine, 0x10, 0x0E07);
  EXPECT_EQ(t.presenter.bells(), 1);
}

TEST(BiosVideo, ACellOnTheLastByteOfTheMegabyteTakesItsAttributeFromTheFirst) {
  TestMachine t;
  // Page 7 with this page size starts at 0xFFFF7: the cell at column 4 is the megabyte's
  // last byte, and its attribute wraps round to address 0.
  t.machine.set_bda_word(pc::bda::kPageSize, 42129);
  t.machine.memory()[0xFFFFF] = 'w';
  t.machine.memory()[0] = 0x5A;
  call(t.machine, 0x10, 0x0200, 0x0700, 0, 0x0004);
  // Function 8 reads the cell under page 7's cursor. Column 4 is 8 bytes into the page, and
  // 0xFFFF7 + 8 is 0xFFFFF.
  const pc::Cpu cell = call(t.machine, 0x10, 0x0800, 0x0700);
  EXPECT_EQ(cell.al(), 'w');
  EXPECT_EQ(cell.ah(), 0x5A);
}

TEST(BiosVideo, SelectPageMovesTheDisplay) {
  TestMachine t;
  t.machine.set_bda_byte(pc::bda::kActivePage, 1);  // output to page 1 only
  call(t.machine, 0x10, 0x0200, 0x0100, 0, 0);
  call(t.machine, 0x10, 0x0900 | 'p', 0x0107, 1);
  EXPECT_EQ(t.text(0, 0, 1), " ");
  call(t.machine, 0x10, 0x0501);
  EXPECT_EQ(t.text(0, 0, 1), "p");
}

// Function 1 only peeks and function 0 removes the key. A clear zero flag means a key is waiting.
TEST(BiosKeyboard, CheckLeavesTheKeyAndReadTakesIt) {
  TestMachine t;
  t.presenter.push_key(pc::keys::kUp);
  pc::Cpu check = call(t.machine, 0x16, 0x0100);
  EXPECT_FALSE(check.zero);
  EXPECT_EQ(check.ax, pc::keys::kUp);
  EXPECT_EQ(call(t.machine, 0x16, 0x0000).ax, pc::keys::kUp);
  EXPECT_TRUE(call(t.machine, 0x16, 0x0100).zero);
}

// The buffer holds 15 keys as a PC's does; the rest of a paste waits with the presenter
// and comes in as the program takes keys.
TEST(BiosKeyboard, APasteLongerThanTheBufferArrivesWhole) {
  TestMachine t;
  const std::string pasted = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwx";
  t.presenter.type(pasted);
  EXPECT_FALSE(call(t.machine, 0x16, 0x0100).zero);
  EXPECT_EQ(t.machine.key_buffer().size(), 15u);
  // The check alone fills the buffer: of 60 typed characters 15 move in and 45 stay with the
  // presenter.
  EXPECT_EQ(t.presenter.keys_left(), pasted.size() - 15);
  std::string read;
  while (read.size() < pasted.size()) read += char(call(t.machine, 0x16, 0x0000).al());
  EXPECT_EQ(read, pasted);
  EXPECT_TRUE(call(t.machine, 0x16, 0x0100).zero);
}

// With no key scripted, a waiting read throws instead of blocking, so a test that asks for too
// many keys fails rather than hangs.
TEST(BiosKeyboard, WaitingPastTheScriptEndsTheTest) {
  TestMachine t;
  EXPECT_THROW(call(t.machine, 0x16, 0x0000), pc::host::ScriptExhausted);
}

}  // namespace
