// The toolkit's display operations: detection, display modes and the scrolling view, read
// from the frames the headless presenter was shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "host_base/key_words.h"
#include "pcxkit/kit_state.h"
#include "pcxkit/pcxkit.h"
#include "test_machine.h"

namespace pcxkit {
// GoogleTest finds this through the namespace of ViewState, so it has to stay in pcxkit. A failed
// comparison of views then prints the four numbers instead of raw bytes.
void PrintTo(const ViewState& view, std::ostream* out) {
  *out << "column " << view.column << ", line " << view.line << ", steps " << view.column_step << "/" << view.line_step;
}
}  // namespace pcxkit

namespace {

using namespace pcxkit;
using pc::dos::FarPointer;
namespace keys = pc::keys;
using testing_support::TestMachine;

// A pixel value that tells every position from its neighbours and from far ones.
uint8_t scattered(int x, int y, int bits) {
  // The products wrap at 32 bits, which is well defined for unsigned numbers. The result depends
  // on nothing but the arguments, so make_image and expected_window agree on each pixel without
  // sharing a picture. The mask keeps 0 to 1 for one bit and 0 to 3 for two.
  const uint32_t mixed = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u * 2246822519u);
  return uint8_t((mixed >> 13) & ((1u << bits) - 1));
}

// With the mode in AX, AH is 0, which is the set-mode function of int 0x10, and AL is the mode.
void set_bios_mode(pc::Machine& machine, uint8_t mode) {
  pc::Cpu cpu;
  cpu.ax = mode;
  machine.raise(0x10, cpu);
}

// Writes images straight into the PC's memory and compares the frames the presenter kept with a
// window computed apart from the toolkit. pcxkit_view_buffer does not return before the view is
// ended, so a test queues the whole script, with its ending ESC or right click, before the call.
// The toolkit calls name no machine; tests that build a second one expect them to work on the
// newest.
class ViewTest : public ::testing::Test {
 protected:
  // A buffer of the toolkit holding a width x height image of `bits` bits per pixel whose
  // pixels are scattered(); bytes per line as small as they go.
  FarPointer make_image(int width, int height, int bits) {
    FarPointer buffer;
    // The size is counted at one bit per pixel, so a deeper image asks for width x bits pixels.
    EXPECT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, width * bits, height), kOk);
    const int bytes_per_line = (width * bits + 7) / 8;
    const auto header = codec_test::header_bytes(codec_test::pcx_header(width, height, bits, bytes_per_line));
    auto memory = pc_.machine.far_span(buffer.segment, 0, uint32_t(128 + bytes_per_line * height));
    std::memcpy(memory.data(), header.data(), header.size());
    // The loop below only sets bits, so the pixel area has to start at zero.
    std::fill(memory.begin() + 128, memory.end(), 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        // The leftmost pixel lies in the highest bits of its byte. With 2 bits per pixel, x = 5
        // starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4, which is bits 5 and 4.
        memory[size_t(128 + y * bytes_per_line + bit / 8)] |= uint8_t(scattered(x, y, bits) << (8 - bits - bit % 8));
      }
    }
    return buffer;
  }
  // Each key is shown a frame of its own: the presenter sees the screen before every one.
  void press(std::initializer_list<uint16_t> words) {
    for (uint16_t word : words) {
      pc_.presenter.push_key(word);
      pc_.presenter.pause(1);
    }
  }
  // The window as the image from (column, line) on would show it, in palette indices.
  static std::vector<std::string> expected_window(int width, int height, int bits, int column, int line,
                                                  int window_width, int window_height, const std::string& symbols) {
    std::vector<std::string> rows;
    for (int y = 0; y < window_height; ++y) {
      std::string row;
      for (int x = 0; x < window_width; ++x) {
        // Right of or below the image the window shows pixel value 0, the same symbol as a
        // background pixel.
        const bool inside = column + x < width && line + y < height;
        row += symbols[inside ? scattered(column + x, line + y, bits) : 0];
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Needs keep_graphics_frames() and a shown frame before it, since back() of an empty list is
  // undefined.
  const pc::GraphicsScreen& last_frame() const { return pc_.presenter.graphics_frames().back(); }

  TestMachine pc_;
};

TEST_F(ViewTest, DetectionReportsTheVga) {
  VideoAdapters adapters;
  EXPECT_EQ(pcxkit_detect_video(&adapters), kOk);
  EXPECT_EQ(adapters.primary, kVga);
  EXPECT_EQ(adapters.primary_monochrome, 0);
  EXPECT_EQ(adapters.secondary, kNoAdapter);
  EXPECT_NE(pcxkit_detect_video(nullptr), kOk);
  pc::MachineConfig config = TestMachine::default_config();
  config.monochrome = true;
  // pc_ is still alive here; the next detection has to answer for this newer machine.
  TestMachine mono(config);
  EXPECT_EQ(pcxkit_detect_video(&adapters), kOk);
  EXPECT_EQ(adapters.primary, kVga);
  EXPECT_EQ(adapters.primary_monochrome, 1);
}

TEST_F(ViewTest, DisplayModesUpTo21) {
  for (int mode : {0, 1, 5, 6, 21}) {
    EXPECT_EQ(pcxkit_set_mode(mode), kOk) << mode;
    EXPECT_EQ(kit_state(pc_.machine).display_mode, mode);
  }
  for (int mode : {22, -1, 1000}) EXPECT_NE(pcxkit_set_mode(mode), kOk) << mode;
  // The refused numbers leave the last accepted mode in place.
  EXPECT_EQ(kit_state(pc_.machine).display_mode, 21);
}

// From the start, in a 100x50 window over a 700x500 image: the last column is 600 and the
// last line 450.
TEST_F(ViewTest, EveryKeyOfTheTableMovesTheViewAndRedraws) {
  const uint16_t plus = keys::for_ascii('+');
  const uint16_t minus = keys::for_ascii('-');
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    ViewState view;
  };
  const Case cases[] = {
      {"Right", {keys::kRight}, {32, 0, 32, 128}},
      {"Left stops at 0", {keys::kLeft}, {0, 0, 32, 128}},
      {"Right Right Left", {keys::kRight, keys::kRight, keys::kLeft}, {32, 0, 32, 128}},
      {"Down", {keys::kDown}, {0, 128, 32, 128}},
      {"Down Up", {keys::kDown, keys::kUp}, {0, 0, 32, 128}},
      {"Up stops at 0", {keys::kUp}, {0, 0, 32, 128}},
      {"PgDn", {keys::kPageDown}, {0, 50, 32, 128}},
      {"PgDn PgDn PgUp", {keys::kPageDown, keys::kPageDown, keys::kPageUp}, {0, 50, 32, 128}},
      {"Ctrl-Right", {keys::kCtrlRight}, {100, 0, 32, 128}},
      {"Ctrl-Right Ctrl-Right Ctrl-Left", {keys::kCtrlRight, keys::kCtrlRight, keys::kCtrlLeft}, {100, 0, 32, 128}},
      {"End", {keys::kEnd}, {600, 0, 32, 128}},
      {"Down End Home", {keys::kDown, keys::kEnd, keys::kHome}, {0, 128, 32, 128}},
      {"Right Down Ctrl-Home", {keys::kRight, keys::kDown, keys::kCtrlHome}, {0, 0, 32, 128}},
      {"Right Ctrl-End", {keys::kRight, keys::kCtrlEnd}, {0, 450, 32, 128}},
      {"Down Ctrl-PgUp", {keys::kDown, keys::kCtrlPageUp}, {600, 0, 32, 128}},
      {"Ctrl-PgDn", {keys::kCtrlPageDown}, {600, 450, 32, 128}},
      {"Ctrl-Right x7 stops at the last column", std::vector<uint16_t>(7, keys::kCtrlRight), {600, 0, 32, 128}},
      {"Down x4 stops at the last line", std::vector<uint16_t>(4, keys::kDown), {0, 450, 32, 128}},
      {"+ Right", {plus, keys::kRight}, {64, 0, 64, 256}},
      {"+ + +", {plus, plus, plus}, {0, 0, 256, 1024}},
      {"+ + + + changes nothing more", {plus, plus, plus, plus}, {0, 0, 256, 1024}},
      {"+ + + Right", {plus, plus, plus, keys::kRight}, {256, 0, 256, 1024}},
      {"- -", {minus, minus}, {0, 0, 8, 32}},
      {"- - - changes nothing more", {minus, minus, minus}, {0, 0, 8, 32}},
      {"- - Down", {minus, minus, keys::kDown}, {0, 32, 8, 32}},
      {"keypad + and -", {keys::kKeypadPlus, keys::kKeypadPlus, keys::kKeypadMinus}, {0, 0, 64, 256}},
      {"grey Right of an enhanced keyboard", {0x4DE0}, {32, 0, 32, 128}},
      {"other keys",
       {keys::for_ascii('a'), keys::function_key(1), keys::kInsert, keys::kEnter, keys::kCtrlC},
       {0, 0, 32, 128}},
  };
  // The adapter's mode and the toolkit's display mode are set separately, and a view needs both.
  set_bios_mode(pc_.machine, 0x06);
  ASSERT_EQ(pcxkit_set_mode(kCga640Mode), kOk);
  const FarPointer buffer = make_image(700, 500, 1);
  pc_.presenter.keep_graphics_frames();
  for (const Case& c : cases) {
    // The cases share one machine and one buffer, yet each expects to start at the top left with
    // steps of 32 and 128: the view starts afresh with each call.
    for (uint16_t key : c.keys) press({key});
    press({keys::kEscape});
    // Right and bottom belong to the window, so 0 to 99 and 0 to 49 make 100 x 50 pixels.
    EXPECT_EQ(pcxkit_view_buffer(buffer, 700, 500, 0, 0, 99, 49, 0), kOk) << c.name;
    EXPECT_EQ(kit_state(pc_.machine).view, c.view) << c.name;
    EXPECT_EQ(pc::host::graphics_rows(last_frame(), 0, 0, 100, 50),
              expected_window(700, 500, 1, c.view.column, c.view.line, 100, 50, ".1"))
        << c.name;
    // A key left unread would be taken by the next case.
    EXPECT_EQ(pc_.presenter.keys_left(), 0u) << c.name;
  }
}

// The wheel scrolls as Up and Down, with Shift as Left and Right; the right button is ESC,
// and what the mouse did before the image showed is not for it.
TEST_F(ViewTest, TheWheelScrollsAsTheArrowsAndTheRightButtonEndsTheView) {
  constexpr uint8_t kShift = 0x02;
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> turns;  // notches, shift flags
    ViewState view;
  };
  // A notch is worth one arrow key: three make 3 x 128 = 384, still short of the last line, 450.
  // In the last case Shift gives 96 - 32 = 64 columns, and the notch without it 128 lines.
  const Case cases[] = {
      {"towards the user", {{1, 0}}, {0, 128, 32, 128}},
      {"three notches at once, held at the last line", {{3, 0}}, {0, 384, 32, 128}},
      {"down and up", {{2, 0}, {-1, 0}}, {0, 128, 32, 128}},
      {"with Shift", {{2, kShift}}, {64, 0, 32, 128}},
      {"with Shift, back", {{3, kShift}, {-1, kShift}, {1, 0}}, {64, 128, 32, 128}},
  };
  set_bios_mode(pc_.machine, 0x06);
  ASSERT_EQ(pcxkit_set_mode(kCga640Mode), kOk);
  const FarPointer buffer = make_image(700, 500, 1);
  pc_.presenter.keep_graphics_frames();
  for (const Case& c : cases) {
    pc_.presenter.push_mouse_burst(
        {{pc::MouseEvent::Action::press, 1, 0, 0, 3, 3}, {pc::MouseEvent::Action::wheel, 0, 5, 0, 3, 3}});
    pc::Cpu check;
    check.ax = 0x0100;
    // The keyboard check moves the waiting mouse events from the presenter into the machine, so
    // they are already there when the view starts.
    pc_.machine.raise(0x16, check);
    for (const auto& [notches, shift_flags] : c.turns) {
      pc_.presenter.turn_wheel(10, 10, notches, shift_flags);
      pc_.presenter.pause(1);
    }
    pc_.presenter.click(20, 20, 1, false);
    EXPECT_EQ(pcxkit_view_buffer(buffer, 700, 500, 0, 0, 99, 49, 0), kOk) << c.name;
    EXPECT_EQ(kit_state(pc_.machine).view, c.view) << c.name;
    EXPECT_EQ(pc::host::graphics_rows(last_frame(), 0, 0, 100, 50),
              expected_window(700, 500, 1, c.view.column, c.view.line, 100, 50, ".1"))
        << c.name;
  }
}

TEST_F(ViewTest, TheFirstFrameShowsTheTopLeftAndOnlyTheWindowChanges) {
  set_bios_mode(pc_.machine, 0x12);
  pcxkit_set_mode(kVga640Mode);
  const FarPointer buffer = make_image(300, 200, 1);
  // Marks around the window, and texts inside it and beside it.
  auto& screen = pc_.machine.graphics();
  screen.at(9, 5) = 4;
  screen.at(110, 5) = 4;
  screen.at(10, 56) = 4;
  // At eight pixels a character, A covers columns 0 to 7 and stays. B covers 8 to 15 and so
  // crosses the window's left edge at 10; it goes along with C, D and E.
  screen.texts.push_back({0, 30, "ABCDE", 15});
  screen.texts.push_back({200, 30, "beside", 15});
  pc_.presenter.keep_graphics_frames();
  press({keys::kEscape});
  ASSERT_EQ(pcxkit_view_buffer(buffer, 300, 200, 10, 5, 109, 55, 0), kOk);
  ASSERT_EQ(pc_.presenter.graphics_frames().size(), 1u);
  EXPECT_EQ(pc::host::graphics_rows(last_frame(), 10, 5, 100, 51), expected_window(300, 200, 1, 0, 0, 100, 51, ".F"));
  EXPECT_EQ(last_frame().at(9, 5), 4);
  EXPECT_EQ(last_frame().at(110, 5), 4);
  EXPECT_EQ(last_frame().at(10, 56), 4);
  EXPECT_EQ(pc::host::graphics_texts(last_frame()),
            (std::vector<pc::host::ShownText>{{0, 30, "A", 15}, {200, 30, "beside", 15}}));
}

TEST_F(ViewTest, AnImageSmallerThanTheWindowLeavesTheRestBlankAndDoesNotMove) {
  set_bios_mode(pc_.machine, 0x06);
  pcxkit_set_mode(kCga640Mode);
  const FarPointer buffer = make_image(60, 30, 1);
  pc_.presenter.keep_graphics_frames();
  press({keys::kEnd, keys::kCtrlPageDown, keys::kEscape});
  ASSERT_EQ(pcxkit_view_buffer(buffer, 60, 30, 0, 0, 99, 49, 0), kOk);
  EXPECT_EQ(kit_state(pc_.machine).view, (ViewState{0, 0, 32, 128}));
  EXPECT_EQ(pc::host::graphics_rows(last_frame(), 0, 0, 100, 50), expected_window(60, 30, 1, 0, 0, 100, 50, ".1"));
}

TEST_F(ViewTest, ColoursAreThoseTheAdapterShowed) {
  struct Case {
    uint8_t bios_mode;
    int display_mode;
    int bits;
    std::vector<uint32_t> colours;  // of pixel values 0, 1, ...
  };
  // A one-bit image shows its 1 in white even in the four-colour mode, and a two-bit image outside
  // that mode shows each value but 0 in white.
  const Case cases[] = {
      {0x04, kCga320Mode, 2, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
      {0x04, kCga320Mode, 1, {0x000000, 0xFFFFFF}},
      {0x06, kCga640Mode, 1, {0x000000, 0xFFFFFF}},
      {0x06, kCga640Mode, 2, {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
      {0x10, kEga640Mode, 1, {0x000000, 0xFFFFFF}},
      {0x12, kVga640Mode, 2, {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    TestMachine t;
    set_bios_mode(t.machine, c.bios_mode);
    pcxkit_set_mode(c.display_mode);
    // One line holding each pixel value in turn.
    FarPointer buffer;
    ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 8 * c.bits, 1), kOk);
    const auto header = codec_test::header_bytes(codec_test::pcx_header(8, 1, c.bits, c.bits));
    auto memory = t.machine.far_span(buffer.segment, 0, uint32_t(128 + c.bits));
    std::memcpy(memory.data(), header.data(), header.size());
    memory[128] = c.bits == 1 ? 0x40 : 0x1B;  // 1 bit: 0 1 0...; 2 bits: 0 1 2 3 0...
    if (c.bits == 2) memory[129] = 0x00;
    t.presenter.keep_graphics_frames();
    t.presenter.push_key(keys::kEscape);
    ASSERT_EQ(pcxkit_view_buffer(buffer, 8, 1, 0, 0, 7, 0, 0), kOk);
    const pc::GraphicsScreen& frame = t.presenter.graphics_frames().back();
    // The pixel at column n has the value n, so the loop variable serves as both.
    for (size_t value = 0; value < c.colours.size(); ++value) {
      EXPECT_EQ(pc::host::graphics_colour(frame, int(value), 0), c.colours[value])
          << "mode " << int(c.bios_mode) << " bits " << c.bits << " value " << value;
    }
  }
}

TEST_F(ViewTest, WhatCannotBeDrawnIsRefusedWithoutReadingAKey) {
  struct Case {
    const char* name;
    uint8_t bios_mode = 0x06;
    bool set_display_mode = true;
    int width = 100, height = 80;
    int left = 0, top = 0, right = 99, bottom = 49;
    uint16_t segment_shift = 0;  // a buffer the toolkit never handed out
    uint16_t offset = 0;
    uint8_t manufacturer = 10, bits = 1, planes = 1;
    uint16_t bytes_per_line = 13;
  };
  const Case cases[] = {
      {.name = "no display mode", .set_display_mode = false},
      {.name = "text mode", .bios_mode = 0x03},
      {.name = "window past the right edge", .right = 640},
      {.name = "window past the bottom", .bottom = 200},
      {.name = "window turned round", .left = 50, .right = 49},
      {.name = "window left of the screen", .left = -1},
      {.name = "window above the screen", .top = -1},
      {.name = "a buffer not handed out", .segment_shift = 1},
      {.name = "inside a buffer", .offset = 16},
      {.name = "not a PCX header", .manufacturer = 0},
      {.name = "4 bits per pixel", .bits = 4},
      {.name = "two planes", .planes = 2},
      {.name = "no width", .width = 0},
      {.name = "no height", .height = 0},
      {.name = "taller than the buffer", .height = 81},
      {.name = "lines too short for the width", .width = 105},
  };
  for (const Case& c : cases) {
    TestMachine t;
    set_bios_mode(t.machine, c.bios_mode);
    if (c.set_display_mode) pcxkit_set_mode(kCga640Mode);
    FarPointer buffer;
    ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 104, 80), kOk);
    convert::PcxHeader header = codec_test::pcx_header(100, 80, c.bits, c.bytes_per_line, c.planes);
    header.manufacturer = c.manufacturer;
    const auto bytes = codec_test::header_bytes(header);
    std::memcpy(t.machine.far_span(buffer.segment, 0, 128).data(), bytes.data(), bytes.size());
    // Taken after the modes are set, so that only a change made by the refused view would count.
    const uint64_t version = t.machine.graphics().version;
    t.presenter.push_key(keys::kEscape);
    const FarPointer given{uint16_t(buffer.segment + c.segment_shift), c.offset};
    EXPECT_NE(pcxkit_view_buffer(given, c.width, c.height, c.left, c.top, c.right, c.bottom, 0), kOk) << c.name;
    // The ESC is there to end a view accepted by mistake; a refusal has to leave it in the queue.
    EXPECT_EQ(t.presenter.keys_left(), 1u) << c.name;
    EXPECT_EQ(t.machine.graphics().version, version) << c.name;
  }
}

}  // namespace
