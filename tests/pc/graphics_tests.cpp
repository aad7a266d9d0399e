// The BIOS graphics modes on the machine, the graphics screen it keeps, and what the
// headless presenter lets a test read of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "pc/bios/video_modes.h"
#include "pc/bios_data_area.h"
#include "test_machine.h"

namespace {

using testing_support::TestMachine;

// Raises interrupt 10h with the service in AH and its argument in AL, as 0x0C02 is service 0Ch
// with colour 2. The returned copy holds the registers as the BIOS left them.
pc::Cpu video(pc::Machine& machine, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Cpu cpu;
  cpu.ax = ax;
  cpu.bx = bx;
  cpu.cx = cx;
  cpu.dx = dx;
  machine.raise(0x10, cpu);
  return cpu;
}

// Reads character and attribute pairs over 32768 bytes, far more than the 4000 of one 80x25 page,
// so something left on a later page is found too.
bool all_blank_text(pc::Machine& machine) {
  auto cells = machine.far_span(machine.text_segment(), 0, 4096 * 8);
  for (size_t i = 0; i < cells.size(); i += 2) {
    if (cells[i] != ' ' || cells[i + 1] != 0x07) return false;
  }
  return true;
}

TEST(GraphicsModes, ASetSizesTheScreenBlankInTheModesColours) {
  struct Case {
    uint8_t mode;
    int width, height, columns;
    // 16 bits wide because mode 13h has 256 colours, one more than a byte holds.
    uint16_t colours;
    uint32_t colour1, colour3, last;  // last: the palette's entry colours - 1
  };
  const Case cases[] = {
      {0x04, 320, 200, 40, 4, 0x55FFFF, 0xFFFFFF, 0xFFFFFF},  // CGA palette 1, bright
      {0x05, 320, 200, 40, 4, 0x55FFFF, 0xFFFFFF, 0xFFFFFF},   {0x06, 640, 200, 80, 2, 0xFFFFFF, 0x000000, 0xFFFFFF},
      {0x0E, 640, 200, 80, 16, 0x0000AA, 0x00AAAA, 0xFFFFFF},  {0x10, 640, 350, 80, 16, 0x0000AA, 0x00AAAA, 0xFFFFFF},
      {0x11, 640, 480, 80, 2, 0xFFFFFF, 0x000000, 0xFFFFFF},   {0x12, 640, 480, 80, 16, 0x0000AA, 0x00AAAA, 0xFFFFFF},
      {0x13, 320, 200, 40, 256, 0x0000AA, 0x00AAAA, 0xFFFFFF},  // the cube's last corner is white
  };
  for (const Case& c : cases) {
    TestMachine t;
    // Left on the screen so that the mode set has something to clear.
    t.machine.graphics().texts.push_back({0, 0, "old"});
    const uint64_t version = t.machine.graphics().version;
    video(t.machine, c.mode);
    const pc::GraphicsScreen& screen = t.machine.graphics();
    EXPECT_TRUE(t.machine.graphics_mode()) << int(c.mode);
    EXPECT_EQ(screen.mode, c.mode);
    EXPECT_EQ(screen.width, c.width) << int(c.mode);
    EXPECT_EQ(screen.height, c.height) << int(c.mode);
    EXPECT_EQ(screen.pixels.size(), size_t(c.width * c.height)) << int(c.mode);
    EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(), [](uint8_t p) { return p == 0; }));
    EXPECT_TRUE(screen.texts.empty()) << int(c.mode);
    EXPECT_GT(screen.version, version) << int(c.mode);
    EXPECT_EQ(screen.palette[0], 0x000000u) << int(c.mode);
    EXPECT_EQ(screen.palette[1], c.colour1) << int(c.mode);
    EXPECT_EQ(screen.palette[3], c.colour3) << int(c.mode);
    EXPECT_EQ(pc::bios::video_mode(c.mode).colours, c.colours) << int(c.mode);
    EXPECT_EQ(screen.palette[size_t(c.colours - 1)], c.last) << int(c.mode);
    // Where a mode uses the whole palette there is no entry beyond its colours, and the index
    // would run off the end.
    if (c.colours < screen.palette.size()) {
      EXPECT_EQ(screen.palette[c.colours], 0u) << int(c.mode) << ": an entry beyond the mode's colours";
    }
    EXPECT_EQ(t.machine.bda_word(pc::bda::kColumns), c.columns) << int(c.mode);
    // The presenter hears of the mode exactly once.
    EXPECT_EQ(t.presenter.modes_set(), std::vector<uint8_t>{c.mode});
  }
}

TEST(GraphicsModes, KeepingVideoMemoryKeepsPixelsOnlyAtTheSameSize) {
  TestMachine t;
  video(t.machine, 0x0010);
  t.machine.graphics().at(5, 5) = 9;
  t.machine.graphics().texts.push_back({0, 0, "kept"});
  video(t.machine, 0x0090);  // 0x10 again, bit 7: memory kept
  EXPECT_EQ(t.machine.graphics().at(5, 5), 9);
  EXPECT_EQ(t.machine.graphics().texts.size(), 1u);
  video(t.machine, 0x0092);  // 640x480: a larger screen starts blank
  EXPECT_EQ(t.machine.graphics().at(5, 5), 0);
  EXPECT_TRUE(t.machine.graphics().texts.empty());
  // Without bit 7 even the same mode at the same size starts blank, which the second of these two
  // sets shows.
  video(t.machine, 0x0012);
  t.machine.graphics().at(5, 5) = 9;
  video(t.machine, 0x0012);
  EXPECT_EQ(t.machine.graphics().at(5, 5), 0);
}

TEST(GraphicsModes, TheTextModeComesBackClearedUnlessMemoryIsKept) {
  for (bool keep : {false, true}) {
    TestMachine t;
    // Writes one k with attribute 1Eh at the cursor while still in text mode; the graphics mode
    // set after it must not destroy it if memory is to be kept.
    video(t.machine, 0x0900 | 'k', 0x001E, 1);
    video(t.machine, 0x0006);
    video(t.machine, uint16_t(keep ? 0x0083 : 0x0003));
    EXPECT_FALSE(t.machine.graphics_mode());
    EXPECT_EQ(t.machine.graphics().width, 0);
    EXPECT_TRUE(t.machine.graphics().pixels.empty());
    EXPECT_EQ(t.text(0, 0, 1), keep ? "k" : " ") << keep;
    // The presenter gets the bare mode: 0x83 reaches it as 0x03, with the keep bit taken off.
    EXPECT_EQ(t.presenter.modes_set(), (std::vector<uint8_t>{0x06, 0x03}));
    // Checked only when cleared, since the k that is kept would fail it.
    if (!keep) {
      EXPECT_TRUE(all_blank_text(t.machine));
    }
  }
}

TEST(GraphicsModes, TextServicesLeaveVideoMemoryAloneButTheCursorMoves) {
  TestMachine t;
  video(t.machine, 0x0012);
  // A copy, so that the calls below cannot change what they are compared with.
  const auto before = std::vector<uint8_t>(t.machine.memory().begin(), t.machine.memory().end());
  video(t.machine, 0x0900 | 'x', 0x000F, 10);   // write character and attribute
  video(t.machine, 0x0A00 | 'y', 0x000F, 10);   // write character
  // AL 0 clears the whole window, here from row 0, column 0 to row 24 (18h), column 79 (4Fh).
  video(t.machine, 0x0600, 0x7000, 0, 0x184F);  // clear by scrolling
  for (char c : std::string("ab\r\n")) video(t.machine, uint16_t(0x0E00 | uint8_t(c)));
  // The bell character rings and leaves the cursor where it is.
  video(t.machine, 0x0E07);
  const auto after = t.machine.memory();
  // Only the cursor words of the BIOS data area moved.
  for (size_t i = 0; i < before.size(); ++i) {
    const bool cursor_word =
        i >= pc::bda::linear(pc::bda::kCursorPositions) && i < pc::bda::linear(pc::bda::kCursorPositions) + 2;
    // The tick counter follows the clock, not the video calls, so it may differ between the two
    // readings.
    const bool ticks = i >= pc::bda::linear(pc::bda::kTickCounter) && i < pc::bda::linear(pc::bda::kTickCounter) + 4;
    if (!cursor_word && !ticks) {
      ASSERT_EQ(after[i], before[i]) << "address " << i;
    }
  }
  // a and b take the cursor to column 2, the carriage return back to column 0 and the line feed
  // down to row 1.
  EXPECT_EQ(t.cursor().row, 1);
  EXPECT_EQ(t.cursor().column, 0);
  EXPECT_EQ(t.presenter.bells(), 1);
  EXPECT_EQ(video(t.machine, 0x0800).ax, 0);  // no character to read back
  EXPECT_TRUE(std::all_of(t.machine.graphics().pixels.begin(), t.machine.graphics().pixels.end(),
                          [](uint8_t p) { return p == 0; }));
}

TEST(GraphicsModes, PixelsAreWrittenAndReadThroughTheBios) {
  TestMachine t;
  video(t.machine, 0x0004);
  const uint64_t version = t.machine.graphics().version;
  video(t.machine, 0x0C02, 0, 10, 20);  // colour 2 at column 10, line 20
  EXPECT_EQ(t.machine.graphics().at(10, 20), 2);
  EXPECT_GT(t.machine.graphics().version, version);
  // Colour 3 over the 2 already there: 3 xor 2 = 1.
  video(t.machine, 0x0C83, 0, 10, 20);  // bit 7: exclusive or
  EXPECT_EQ(t.machine.graphics().at(10, 20), 1);
  // 7 is 111 in binary; its low two bits give 3.
  video(t.machine, 0x0C07, 0, 11, 20);  // a four-colour mode keeps two bits
  EXPECT_EQ(video(t.machine, 0x0D00, 0, 11, 20).al(), 3);
  video(t.machine, 0x0C01, 0, 320, 0);  // off the screen: nothing
  EXPECT_EQ(video(t.machine, 0x0D00, 0, 320, 0).al(), 0);
  video(t.machine, 0x0003);
  // Back in text mode there are no pixels, so the write is ignored and the read gives 0.
  video(t.machine, 0x0C01, 0, 10, 20);
  EXPECT_EQ(video(t.machine, 0x0D00, 0, 10, 20).al(), 0);
}

TEST(GraphicsModes, TheCgaPaletteAndBackgroundCanBeChosen) {
  TestMachine t;
  video(t.machine, 0x0004);
  video(t.machine, 0x0B00, 0x0100);  // set 0: green, red, brown
  // A reference, so the checks after each later call see the palette as that call left it.
  auto& palette = t.machine.graphics().palette;
  EXPECT_EQ(palette[1], 0x55FF55u);
  EXPECT_EQ(palette[2], 0xFF5555u);
  EXPECT_EQ(palette[3], 0xFFFF55u);
  // BH 0 takes the background from the low bits of BL, and bit 4 chooses bright foregrounds; it is
  // clear in 0x01. The set chosen before stays: entry 1 is still green, now 00AA00 instead of
  // 55FF55.
  video(t.machine, 0x0B00, 0x0001);  // blue background, dim foregrounds
  EXPECT_EQ(palette[0], 0x0000AAu);
  EXPECT_EQ(palette[1], 0x00AA00u);
  EXPECT_EQ(palette[3], 0xAA5500u);
  video(t.machine, 0x0004);  // a mode set brings palette 1 back
  EXPECT_EQ(palette[0], 0x000000u);
  EXPECT_EQ(palette[2], 0xFF55FFu);
}

TEST(GraphicsModes, TheDisplayCombinationIsAVga) {
  TestMachine colour;
  pc::Cpu reply = video(colour.machine, 0x1A00);
  EXPECT_EQ(reply.al(), 0x1A);
  // 08h is a VGA with a colour display, 07h one with a monochrome display; 00h in BH means no
  // second display.
  EXPECT_EQ(reply.bl(), 0x08);
  EXPECT_EQ(reply.bh(), 0x00);
  pc::MachineConfig config = TestMachine::default_config();
  config.monochrome = true;
  TestMachine mono(config);
  EXPECT_EQ(video(mono.machine, 0x1A00).bl(), 0x07);
}

TEST(GraphicsScreen, DrawingOverTextsHidesTheCharactersUnderIt) {
  struct Case {
    int left, top, right, bottom;
    // A character touched by a single pixel goes entirely. What remains on either side becomes a
    // text of its own, starting at its first character's column: after C and D are hidden, EFGH
    // starts at 4 * 8 = 32.
    std::vector<pc::host::ShownText> left_over;
  };
  const Case cases[] = {
      {16, 0, 31, 7, {{0, 100, "ABCDEFGH", 2}}},  // above the text
      {16, 100, 31, 107, {{0, 100, "AB", 2}, {32, 100, "EFGH", 2}}},
      {17, 107, 17, 200, {{0, 100, "AB", 2}, {24, 100, "DEFGH", 2}}},  // one pixel of C
      {0, 108, 639, 479, {{0, 100, "ABCDEFGH", 2}}},                   // just below
      {0, 0, 639, 479, {}},
      {40, 100, 10, 107, {{0, 100, "ABCDEFGH", 2}}},  // no rectangle
  };
  for (const Case& c : cases) {
    pc::GraphicsScreen screen;
    screen.texts.push_back({0, 100, "ABCDEFGH", 2});
    screen.cover(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(pc::host::graphics_texts(screen), c.left_over)
        << c.left << "," << c.top << " " << c.right << "," << c.bottom;
  }
}

TEST(HeadlessGraphics, FramesAreKeptWhenTheScreenMovedAndRowsReadAsArt) {
  TestMachine t;
  t.presenter.keep_graphics_frames();
  t.machine.presenter().present(t.machine);  // text mode: no frame
  video(t.machine, 0x0006);
  video(t.machine, 0x0C01, 0, 1, 0);
  t.machine.presenter().present(t.machine);
  t.machine.presenter().present(t.machine);  // nothing moved
  video(t.machine, 0x0C01, 0, 2, 1);
  t.machine.presenter().present(t.machine);
  // Four calls to present give two frames: one in text mode and one without a change add nothing.
  ASSERT_EQ(t.presenter.graphics_frames().size(), 2u);
  EXPECT_EQ(pc::host::graphics_rows(t.presenter.graphics_frames()[0], 0, 0, 4, 2),
            (std::vector<std::string>{".1..", "...."}));
  // The screen is 640 wide, so only columns 638 and 639 exist; the two beyond the edge read as
  // spaces.
  EXPECT_EQ(pc::host::graphics_rows(t.presenter.graphics_frames()[1], 638, 1, 4, 1),
            (std::vector<std::string>{"..  "}));
  EXPECT_EQ(pc::host::graphics_colour(t.machine.graphics(), 2, 1), 0xFFFFFFu);
}

TEST(MachineAttachment, OneOfEachKindPerMachineAndNoneInherited) {
  struct Counter final : pc::Attachment {
    int value = 0;
  };
  // An optional lets the test destroy the machine and build another in the same storage.
  std::optional<TestMachine> first(std::in_place);
  // The first request creates the Counter and later ones return the same object, so the 7 stays.
  first->machine.attachment<Counter>().value = 7;
  EXPECT_EQ(first->machine.attachment<Counter>().value, 7);
  first.reset();
  first.emplace();  // most likely at the same address: it must still start afresh
  // Attachments found by the machine's address alone could give the old 7 here.
  EXPECT_EQ(first->machine.attachment<Counter>().value, 0);
}

}  // namespace
