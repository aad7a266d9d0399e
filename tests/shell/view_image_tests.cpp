// The previews' graphics viewer on the headless presenter: the display kind each header
// names, the hint texts, the scrolling, and every way it gives up.
#include "shell/view_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "convert/pcx_format.h"
#include "host_base/key_words.h"
#include "pcxkit/kit_state.h"
#include "pcxkit/pcxkit.h"
#include "shell/conversion_state.h"
#include "shell_fixture.h"

namespace pcxkit {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ViewState. It makes a failed comparison of views readable.
void PrintTo(const ViewState& view, std::ostream* out) {
  *out << "column " << view.column << ", line " << view.line << ", steps " << view.column_step << "/" << view.line_step;
}
}  // namespace pcxkit

namespace {

namespace keys = pc::keys;
using pc::host::ShownText;
using shell::conversion;

constexpr const char* kEscapeHint = "Press ESC to continue...";
constexpr const char* kScrollHint = "Press cursor keys, page keys to scroll";

// A repeatable pixel value from the position alone: load_page() stores it and page_rows() computes
// it again, so no copy of the page is kept. The mixing makes a view that is off by a line or a
// column differ from the expected one. The mask leaves 0 to 1 for one bit and 0 to 3 for two; the
// unsigned products may wrap.
uint8_t scattered(int x, int y, int bits) {
  const uint32_t mixed = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u * 2246822519u);
  return uint8_t((mixed >> 13) & ((1u << bits) - 1));
}

// The left and top edges stay 0 from the initialisation, so right and bottom are the size less
// one. Bytes per line round up to whole bytes: 700 pixels of one bit take (700 + 7) / 8 = 88. The
// resolution is separate from the size, as it is what selects the display mode.
convert::PcxHeader header_for(int width, int height, int bits, int horizontal, int vertical) {
  convert::PcxHeader header{};
  header.manufacturer = 10;
  header.version = 3;
  header.encoding = 1;
  header.bits_per_pixel = uint8_t(bits);
  header.window_right.set(uint16_t(width - 1));
  header.window_bottom.set(uint16_t(height - 1));
  header.horizontal_resolution.set(uint16_t(horizontal));
  header.vertical_resolution.set(uint16_t(vertical));
  header.colour_planes = 1;
  header.bytes_per_line.set(uint16_t((width * bits + 7) / 8));
  return header;
}

class ViewImageTest : public ::testing::Test {
 protected:
  ViewImageTest() : folder_(make_folder()), pc_(shell_testing::config_in(folder_.string())) {}
  ~ViewImageTest() override { std::filesystem::remove_all(folder_); }

  static std::filesystem::path make_folder() {
    // mkdtemp() overwrites the six X's in this string, so after success the pattern itself is the
    // folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "viXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }
  void SetUp() override {
    shell::reset_globals();
    // remember_screen() reads the machine through this pointer, so it must be set before the hook
    // can run.
    shell_testing::watched = &pc_.machine;
    shell_testing::shown_lines.clear();
    textui::idle_hook = shell_testing::remember_screen;
    textui::animation_step = 80;
    // The presenter stores graphics frames only on request; without this, frames() would stay
    // empty.
    pc_.presenter.keep_graphics_frames();
  }
  // This runs before pc_ is destroyed, so the windows can still be closed on their machine, and
  // the hook is gone before its pointer goes stale.
  void TearDown() override {
    shell_testing::close_shell_windows();
    textui::idle_hook = [] {};
    textui::animation_step = 1;
  }

  // The page a preview leaves on the current machine: its header in conversion.pcx_header
  // and at the head of the image buffer, its pixels scattered().
  void load_page(int width, int height, int bits, int horizontal, int vertical) {
    conversion.pcx_header = header_for(width, height, bits, horizontal, vertical);
    conversion.bits_per_pixel = int16_t(bits);
    conversion.bytes_per_row = int16_t((width * bits + 7) / 8);
    conversion.page_width = int16_t(width);
    conversion.page_height = int16_t(height);
    // The row width is handed over in bits, so 320 pixels of two bits ask for 640. A failed ASSERT
    // returns from this helper but does not stop the test that called it.
    ASSERT_EQ(
        pcxkit::pcxkit_alloc_buffer(pcxkit::kConventionalMemory, &conversion.image_buffer, 0, width * bits, height),
        pcxkit::kOk);
    conversion.image_allocated = true;
    const auto head = convert::pcx_header_bytes(conversion.pcx_header);
    // The 128 bytes of the header come first and row y starts at 128 + y * bytes_per_row.
    auto memory =
        pc::current().far_span(conversion.image_buffer.segment, 0, uint32_t(128 + conversion.bytes_per_row * height));
    std::memcpy(memory.data(), head.data(), head.size());
    // The pixels are OR-ed in below, so whatever the memory held before has to be cleared first.
    std::fill(memory.begin() + 128, memory.end(), 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        // The leftmost pixel takes the highest bits. With two bits per pixel, x = 5 starts at bit
        // 10: byte 1 of the row, shifted left by 8 - 2 - 2 = 4.
        memory[size_t(128 + y * conversion.bytes_per_row + bit / 8)] |=
            uint8_t(scattered(x, y, bits) << (8 - bits - bit % 8));
      }
    }
  }
  // A drawing in hand: the resolution fields say which output type it was loaded as.
  void load_drawing(int cells_across, int cell_rows, int bits) {
    shell::dialogue.convert_direction = shell::Direction::drawing_to_pcx;
    std::strcpy(shell::names.input_name, "PLAN.DGX");
    // A cell is 8 by 8 pixels, so 80 by 25 cells make a page of 640 by 200.
    load_page(8 * cells_across, 8 * cell_rows, bits, bits == 1 ? 640 : 320, 200);
  }
  // A PCX image in hand, its file holding the header the viewer reads again.
  void load_pcx(int width, int height, int horizontal, int vertical) {
    shell::dialogue.convert_direction = shell::Direction::pcx_to_drawing;
    std::strcpy(shell::names.input_name, "IMAGE.PCX");
    load_page(width, height, 1, horizontal, vertical);
    // The shell's name is in capitals and the host file in small letters; the machine has to match
    // the two. The file holds no pixels, since those are in the image buffer.
    write_header("image.pcx", conversion.pcx_header);
  }
  void write_header(const std::string& name, const convert::PcxHeader& header) {
    const auto bytes = convert::pcx_header_bytes(header);
    // The stream is a temporary, so the file is complete and closed when the statement ends,
    // before the viewer opens it. An older file of that name is replaced.
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  // Each key is followed by one poll that finds nothing. The pause behind the last key may stay in
  // the script, and keys_left() does not count it.
  void press(std::initializer_list<uint16_t> words) {
    for (uint16_t word : words) {
      pc_.presenter.push_key(word);
      pc_.presenter.pause(1);
    }
  }
  // Rows of the window as the page from (column, line) on shows it.
  std::vector<std::string> page_rows(int column, int line, int width, int height, const std::string& symbols) const {
    std::vector<std::string> rows;
    for (int y = line; y < line + height; ++y) {
      std::string row;
      // The pixel value picks the symbol, so symbols needs one character for each value the depth
      // allows: ".1" for one bit, ".123" for two. The depth is that of the page loaded last, so
      // call this before loading another.
      for (int x = column; x < column + width; ++x) row += symbols[scattered(x, y, conversion.bits_per_pixel)];
      rows.push_back(row);
    }
    return rows;
  }
  const std::vector<pc::GraphicsScreen>& frames() const { return pc_.presenter.graphics_frames(); }
  // Searches the text page copied at the last wait for a key, so it can find a message whose box
  // has since been closed.
  bool message_shown(const std::string& text) const {
    for (const std::string& line : shell_testing::shown_lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::filesystem::path folder_;
  testing_support::TestMachine pc_;
};

TEST_F(ViewImageTest, ABlackAndWhiteDrawingScrollsInA640By170Window) {
  load_drawing(80, 25, 1);
  press({keys::kDown, keys::kEscape});
  shell::view_image();
  // 0x06 is the 640x200 graphics mode and 0x03 the colour text mode it returns to.
  EXPECT_EQ(pc_.presenter.modes_set(), (std::vector<uint8_t>{0x06, 0x03}));
  // One frame for the first picture and one for Down; Escape leaves without drawing another.
  ASSERT_EQ(frames().size(), 2u);
  const pc::GraphicsScreen& first = frames()[0];
  EXPECT_EQ(pc::host::graphics_rows(first, 0, 0, 640, 170), page_rows(0, 0, 640, 170, ".1"));
  EXPECT_EQ(pc::host::graphics_texts(first),
            (std::vector<ShownText>{{0, 175, "PLAN.DGX", 1}, {120, 175, kEscapeHint, 1}, {0, 187, kScrollHint, 1}}));
  // The hints are drawn in pixels below the window too.
  const auto below = pc::host::graphics_rows(first, 0, 170, 640, 30);
  EXPECT_EQ(below[0], std::string(640, '.'));
  EXPECT_NE(below[5 + 3].find('1'), std::string::npos);
  EXPECT_NE(below[17 + 3].find('1'), std::string::npos);
  // Down: 128 lines asked, 30 is as far as it goes.
  EXPECT_EQ(pc::host::graphics_rows(frames()[1], 0, 0, 640, 170), page_rows(0, 30, 640, 170, ".1"));
  // The page has 200 lines and the window 170, which leaves 30 to scroll; the steps are 32 columns
  // and 128 lines.
  EXPECT_EQ(pcxkit::kit_state(pc_.machine).view, (pcxkit::ViewState{0, 30, 32, 128}));
  EXPECT_FALSE(pc_.machine.graphics_mode());
  EXPECT_EQ(pc_.presenter.keys_left(), 0u);
}

TEST_F(ViewImageTest, AColourDrawingThatFitsIsShownWholeWithoutTheScrollHint) {
  // The page is 320 by 160 and the window has room for 320 by 170, so the three scroll keys cannot
  // move anything.
  load_drawing(40, 20, 2);
  press({keys::kDown, keys::kRight, keys::kCtrlPageDown, keys::kEscape});
  shell::view_image();
  EXPECT_EQ(pc_.presenter.modes_set(), (std::vector<uint8_t>{0x04, 0x03}));
  ASSERT_EQ(frames().size(), 1u);  // nothing to scroll to
  EXPECT_EQ(pc::host::graphics_rows(frames()[0], 0, 0, 320, 160), page_rows(0, 0, 320, 160, ".123"));
  // The table lists the colours of pixel values 0 to 3, indexed by the value the page holds in its
  // top left corner.
  EXPECT_EQ(pc::host::graphics_colour(frames()[0], 0, 0),
            (std::array<uint32_t, 4>{0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}[scattered(0, 0, 2)]));
  EXPECT_EQ(pc::host::graphics_texts(frames()[0]),
            (std::vector<ShownText>{{0, 175, "PLAN.DGX", 3}, {120, 175, kEscapeHint, 3}}));
}

TEST_F(ViewImageTest, EveryModeKeepsItsHintsInSightBelowTheWindowWhileTheImageScrolls) {
  struct Case {
    int horizontal, vertical;
    int screen_height, window_height, hint_line;
    char ink;  // how a set pixel of the 1-bit page shows
  };
  // The CGA lines are the PC's own; the taller modes' window would cover 175 and 187.
  const Case cases[] = {
      {320, 200, 200, 170, 175, '3'},
      {640, 200, 200, 170, 175, '1'},
      {640, 350, 350, 320, 325, 'F'},
      {640, 480, 480, 420, 425, 'F'},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.horizontal) + "x" + std::to_string(c.vertical);
    // The presenter keeps the frames of earlier cases, so each case counts from here.
    const size_t frames_before = frames().size();
    // 700 by 900 leaves room for both moves in every mode: 60 columns beside a 640 window for a
    // step of 32, and 480 lines below the 420 window for a page of 420. Neither move is cut short.
    load_pcx(700, 900, c.horizontal, c.vertical);
    press({keys::kPageDown, keys::kRight, keys::kEscape});
    shell::view_image();
    // The first picture, the one after Page Down and the one after Right.
    ASSERT_EQ(frames().size(), frames_before + 3) << name;
    const int window_width = c.horizontal;
    for (size_t shown = frames_before; shown < frames().size(); ++shown) {
      const pc::GraphicsScreen& frame = frames()[shown];
      ASSERT_EQ(frame.height, c.screen_height) << name;
      std::vector<ShownText> texts = pc::host::graphics_texts(frame);
      for (ShownText& text : texts) text.colour = 0;  // the library's default, which differs by mode
      EXPECT_EQ(texts, (std::vector<ShownText>{{0, c.hint_line, "IMAGE.PCX", 0},
                                               {120, c.hint_line, kEscapeHint, 0},
                                               {0, c.hint_line + 12, kScrollHint, 0}}))
          << name << ", frame " << shown - frames_before;
      // Drawn in pixels there too, with the window's edge blank above them.
      const auto hint_rows = pc::host::graphics_rows(frame, 0, c.hint_line, window_width, 20);
      // Row 3 lies inside the first line of hints, and row 15 equally deep in the second, which
      // starts 12 lines lower.
      EXPECT_NE(hint_rows[3].find_first_not_of('.'), std::string::npos) << name;
      EXPECT_NE(hint_rows[15].find_first_not_of('.'), std::string::npos) << name;
      EXPECT_EQ(pc::host::graphics_rows(frame, 0, c.window_height, window_width, 5),
                std::vector<std::string>(5, std::string(size_t(window_width), '.')))
          << name;
    }
    // The last frame: the window shows the page from where the keys led, the hints untouched.
    const pcxkit::ViewState& view = pcxkit::kit_state(pc_.machine).view;
    // Page Down moved by one window height and Right by one step of 32 columns.
    EXPECT_EQ(view, (pcxkit::ViewState{32, c.window_height, 32, 128})) << name;
    EXPECT_EQ(pc::host::graphics_rows(frames().back(), 0, 0, window_width, c.window_height),
              page_rows(32, c.window_height, window_width, c.window_height, std::string(".") + c.ink))
        << name;
    // The next load_page() allocates into the same field, which would lose this buffer if it were
    // still held.
    pcxkit::pcxkit_free_buffer(conversion.image_buffer);
  }
}

TEST_F(ViewImageTest, TheResolutionFieldsChooseTheModeAndTheWindow) {
  struct Case {
    int width, height, horizontal, vertical;
    uint8_t bios_mode;
    int window_width, window_height;
    bool scroll_hint_seen;  // the image is larger than the window
  };
  const Case cases[] = {
      {700, 400, 320, 480, 0x04, 320, 170, true},  // 320 takes the first row whatever the other says
      {700, 400, 640, 200, 0x06, 640, 170, true},
      {700, 400, 640, 350, 0x10, 640, 320, true},
      {700, 500, 640, 480, 0x12, 640, 420, true},
      {100, 50, 640, 480, 0x12, 100, 50, false},  // a small image: the window shrinks to it
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.horizontal) + "x" + std::to_string(c.vertical) + ", " +
                             std::to_string(c.width) + "x" + std::to_string(c.height);
    const size_t modes_before = pc_.presenter.modes_set().size();
    const size_t frames_before = frames().size();
    load_pcx(c.width, c.height, c.horizontal, c.vertical);
    // Ctrl-Page Down goes to the bottom right corner. There the view's position is the image size
    // less the window size, which lets the check below work out the window: 700 - 320 = 380 and
    // 400 - 170 = 230 in the first row.
    press({keys::kCtrlPageDown, keys::kEscape});
    shell::view_image();
    const std::vector<uint8_t> modes(pc_.presenter.modes_set().begin() + long(modes_before),
                                     pc_.presenter.modes_set().end());
    EXPECT_EQ(modes, (std::vector<uint8_t>{c.bios_mode, 0x03})) << name;
    // The last corner shows how large the window was.
    EXPECT_EQ(pcxkit::kit_state(pc_.machine).view,
              (pcxkit::ViewState{c.width - c.window_width, c.height - c.window_height, 32, 128}))
        << name;
    // No exact count, because the image that fits has nowhere to scroll and so need not give a
    // second frame.
    ASSERT_GT(frames().size(), frames_before) << name;
    bool scroll_hint = false;
    for (const ShownText& text : pc::host::graphics_texts(frames()[frames_before]))
      scroll_hint |= text.text == kScrollHint;
    EXPECT_EQ(scroll_hint, c.scroll_hint_seen) << name;
    pcxkit::pcxkit_free_buffer(conversion.image_buffer);
  }
}

TEST_F(ViewImageTest, ASmallImageShowsEveryHintButTheScrollOneWhereItsModePutsThem) {
  // The lines belong to the mode, not to the window that shrank to the image.
  const struct {
    int horizontal, vertical, hint_line;
  } cases[] = {{320, 200, 175}, {640, 200, 175}, {640, 350, 325}, {640, 480, 425}};
  for (const auto& c : cases) {
    const size_t frames_before = frames().size();
    load_pcx(100, 50, c.horizontal, c.vertical);
    press({keys::kEscape});
    shell::view_image();
    // The image fits its window and the one key leaves the viewer, so a single frame is added.
    ASSERT_EQ(frames().size(), frames_before + 1) << c.horizontal << "x" << c.vertical;
    std::vector<ShownText> texts = pc::host::graphics_texts(frames().back());
    for (ShownText& text : texts) text.colour = 0;
    EXPECT_EQ(texts, (std::vector<ShownText>{{0, c.hint_line, "IMAGE.PCX", 0}, {120, c.hint_line, kEscapeHint, 0}}))
        << c.horizontal << "x" << c.vertical;
    pcxkit::pcxkit_free_buffer(conversion.image_buffer);
  }
}

TEST_F(ViewImageTest, An800By600PcxIsRefusedWith31AndNothingIsSwitched) {
  load_pcx(800, 600, 800, 600);
  pc_.presenter.pause(2);
  // The message needs this key to go away. The two empty polls before it give the idle hook a wait
  // in which to copy the screen with the box on it.
  pc_.presenter.push_key(keys::kEnter);
  shell::view_image();
  EXPECT_TRUE(message_shown("31 - Unable to display PCX file"));
  EXPECT_TRUE(pc_.presenter.modes_set().empty());
  EXPECT_EQ(pc_.presenter.keys_left(), 0u);
}

TEST_F(ViewImageTest, EachFailureEndsTheViewAndLeavesTheTextMode) {
  struct Case {
    const char* name;
    int direction;     // 1: the header is read again from the file
    const char* file;  // what the file holds: "header", "other", or none
    int horizontal, vertical;
    bool message;   // 31 and a key; otherwise silent
    bool switched;  // a graphics mode was set and left
    bool buffer;    // an image buffer in hand
  };
  const Case cases[] = {
      {"PCX file gone", 1, nullptr, 640, 200, true, false, true},
      {"PCX file no longer PCX", 1, "other", 640, 200, true, false, true},
      {"drawing of no display kind", 0, nullptr, 640, 400, true, false, true},
      {"PCX of no display kind", 1, "header", 1024, 768, true, false, true},
      {"no image buffer to draw", 0, nullptr, 640, 200, false, true, false},
  };
  for (const Case& c : cases) {
    // Every case gets its own machine, so its mode log and key script start empty and can be
    // compared whole.
    testing_support::TestMachine t(shell_testing::config_in(folder_.string()));
    shell_testing::watched = &t.machine;
    shell_testing::shown_lines.clear();
    shell::reset_globals();
    shell::dialogue.convert_direction = shell::Direction(c.direction);
    std::strcpy(shell::names.input_name, "CASE.PCX");
    // Cases share the folder; a file left by an earlier one would hide the failure that a missing
    // file should cause.
    std::filesystem::remove(folder_ / "case.pcx");
    conversion.pcx_header = header_for(320, 200, 1, c.horizontal, c.vertical);
    conversion.bits_per_pixel = 1;
    conversion.page_width = 320;
    conversion.page_height = 200;
    conversion.image_buffer = {};
    if (c.buffer) {
      ASSERT_EQ(pcxkit::pcxkit_alloc_buffer(pcxkit::kConventionalMemory, &conversion.image_buffer, 0, 320, 200),
                pcxkit::kOk);
      const auto head = convert::pcx_header_bytes(conversion.pcx_header);
      std::memcpy(t.machine.far_span(conversion.image_buffer.segment, 0, 128).data(), head.data(), head.size());
    }
    if (c.file != nullptr) {
      convert::PcxHeader on_disk = conversion.pcx_header;
      // PCX files begin with the byte 10, so 11 makes the header unrecognisable while its other
      // fields still name a valid mode.
      if (std::strcmp(c.file, "other") == 0) on_disk.manufacturer = 11;
      write_header("case.pcx", on_disk);
    }
    t.presenter.pause(2);
    t.presenter.push_key(keys::kEnter);
    shell::view_image();
    EXPECT_EQ(message_shown("31 - Unable to display PCX file"), c.message) << c.name;
    // Enter is used up when the message waits for it. In the silent case it stays in the script,
    // which shows that nobody asked for a key.
    EXPECT_EQ(t.presenter.keys_left(), c.message ? 0u : 1u) << c.name;
    const std::vector<uint8_t> switched = {0x06, 0x03};
    EXPECT_EQ(t.presenter.modes_set(), c.switched ? switched : std::vector<uint8_t>{}) << c.name;
    EXPECT_FALSE(t.machine.graphics_mode()) << c.name;
  }
  // The last case's machine is destroyed by now, so the pointer goes back to the fixture's own.
  shell_testing::watched = &pc_.machine;
}

TEST_F(ViewImageTest, AMonochromeDisplayShowsTheImageAndComesBackToItsOwnTextMode) {
  // Built after pc_, this machine is the current one, so load_drawing() puts the page into its
  // memory and the viewer runs on it.
  testing_support::TestMachine mono(shell_testing::config_in(folder_.string(), true));
  // SetUp() asked this of the fixture's presenter, not of this one.
  mono.presenter.keep_graphics_frames();
  load_drawing(80, 25, 1);
  mono.presenter.push_key(keys::kEscape);
  shell::view_image();
  // The graphics mode is the same as on a colour display; the return goes to 0x07, the monochrome
  // text mode.
  EXPECT_EQ(mono.presenter.modes_set(), (std::vector<uint8_t>{0x06, 0x07}));
  ASSERT_EQ(mono.presenter.graphics_frames().size(), 1u);
}

}  // namespace
