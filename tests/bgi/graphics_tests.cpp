// The graphics calls on an emulated PC: drivers, modes through the BIOS, text in pixels and
// in the screen's list of texts.
#include "bgi/graphics.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "bgi/console_font.h"
#include "pc/bios_data_area.h"
#include "test_machine.h"

namespace {

using testing_support::TestMachine;

uint8_t bios_mode(const pc::Machine& machine) { return machine.bda_byte(pc::bda::kVideoMode); }

// Each test gets its own emulated machine in pc_. Tests that loop over cases build a further
// TestMachine per case, so that one case does not lean on what another registered or set.
class GraphicsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends start but not the test that called it. driver and mode are copies,
  // since initgraph takes their addresses and can write to them.
  void start(int driver, int mode) {
    bgi::registerbgidriver(&bgi::cga_driver);
    bgi::registerbgidriver(&bgi::egavga_driver);
    bgi::initgraph(&driver, &mode, "");
    ASSERT_EQ(bgi::graphresult(), bgi::kOk);
  }
  // The glyph of a character as the screen shows it from (x, y), one row per line.
  std::vector<std::string> shown(int x, int y, int width, int height) const {
    return pc::host::graphics_rows(pc_.machine.graphics(), x, y, width, height);
  }
  // Builds the font's glyph in the format shown returns, so the two can be compared. Bit 7 is the
  // leftmost pixel: a line of 0x18 with set '3' becomes "...33...".
  static std::vector<std::string> glyph_art(uint8_t character, char set) {
    std::vector<std::string> rows;
    for (uint8_t line : bgi::default_glyphs()[character]) {
      std::string row;
      for (int x = 0; x < 8; ++x) row += (line & (0x80 >> x)) ? set : '.';
      rows.push_back(row);
    }
    return rows;
  }

  TestMachine pc_;
};

TEST_F(GraphicsTest, LinkedDriverImagesRegister) {
  EXPECT_EQ(bgi::registerbgidriver(&bgi::cga_driver), bgi::kCga);
  EXPECT_EQ(bgi::registerbgidriver(&bgi::egavga_driver), bgi::kEga);
  const bgi::DriverImage forged = {0x12345678, {bgi::kVga, 0}};
  EXPECT_LT(bgi::registerbgidriver(&forged), 0);
  EXPECT_LT(bgi::registerbgidriver(nullptr), 0);
}

// A refused initgraph reports its code twice, in the driver variable and through graphresult, and
// sets no video mode. Each row but the first registers both drivers, so there the driver or mode
// number itself is the cause.
TEST_F(GraphicsTest, InitgraphRefusalsLeaveTheTextMode) {
  struct Case {
    const char* name;
    int driver, mode;
    bool registered;
    int result;
  };
  const Case cases[] = {
      {"driver not registered", bgi::kCga, bgi::kCgaC1, false, bgi::kFileNotFound},
      {"detection", bgi::kDetect, 0, true, bgi::kNotDetected},
      {"no such driver", 7, 0, true, bgi::kInvalidDriver},
      {"CGA has no mode 5", bgi::kCga, 5, true, bgi::kInvalidMode},
      {"VGA has no mode 3", bgi::kVga, 3, true, bgi::kInvalidMode},
      {"negative mode", bgi::kEga, -1, true, bgi::kInvalidMode},
  };
  for (const Case& c : cases) {
    TestMachine t;
    if (c.registered) {
      bgi::registerbgidriver(&bgi::cga_driver);
      bgi::registerbgidriver(&bgi::egavga_driver);
    }
    int driver = c.driver;
    int mode = c.mode;
    bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, c.result) << c.name;
    EXPECT_EQ(bgi::graphresult(), c.result) << c.name;
    // Reading the result clears it, so this second call reports kOk.
    EXPECT_EQ(bgi::graphresult(), bgi::kOk) << c.name;
    EXPECT_TRUE(t.presenter.modes_set().empty()) << c.name;
    bgi::closegraph();  // harmless after a failure
    EXPECT_TRUE(t.presenter.modes_set().empty()) << c.name;
  }
}

// The four CGA palettes share BIOS mode 0x04, so the mode byte cannot tell them apart; palette
// entries 1 and 3 do. Mode 0x06 has two colours, and its entry 3 is expected to be 0.
TEST_F(GraphicsTest, EachDriverModeSetsItsBiosModeAndColours) {
  struct Case {
    int driver, mode;
    uint8_t bios;
    uint32_t colour1, colour3;
  };
  const Case cases[] = {
      {bgi::kCga, bgi::kCgaC0, 0x04, 0x55FF55, 0xFFFF55},  {bgi::kCga, bgi::kCgaC1, 0x04, 0x55FFFF, 0xFFFFFF},
      {bgi::kCga, bgi::kCgaC2, 0x04, 0x00AA00, 0xAA5500},  {bgi::kCga, bgi::kCgaC3, 0x04, 0x00AAAA, 0xAAAAAA},
      {bgi::kCga, bgi::kCgaHi, 0x06, 0xFFFFFF, 0x000000},  {bgi::kEga, bgi::kEgaLo, 0x0E, 0x0000AA, 0x00AAAA},
      {bgi::kEga, bgi::kEgaHi, 0x10, 0x0000AA, 0x00AAAA},  {bgi::kVga, bgi::kVgaLo, 0x0E, 0x0000AA, 0x00AAAA},
      {bgi::kVga, bgi::kVgaMed, 0x10, 0x0000AA, 0x00AAAA}, {bgi::kVga, bgi::kVgaHi, 0x12, 0x0000AA, 0x00AAAA},
  };
  for (const Case& c : cases) {
    TestMachine t;
    bgi::registerbgidriver(&bgi::cga_driver);
    bgi::registerbgidriver(&bgi::egavga_driver);
    int driver = c.driver;
    int mode = c.mode;
    bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(bgi::graphresult(), bgi::kOk) << c.driver << "/" << c.mode;
    EXPECT_EQ(bios_mode(t.machine), c.bios) << c.driver << "/" << c.mode;
    EXPECT_EQ(t.machine.graphics().palette[1], c.colour1) << c.driver << "/" << c.mode;
    EXPECT_EQ(t.machine.graphics().palette[3], c.colour3) << c.driver << "/" << c.mode;
    bgi::closegraph();
    EXPECT_EQ(bios_mode(t.machine), 0x03);
  }
}

TEST_F(GraphicsTest, ClosegraphReturnsToTheTextModeInForce) {
  for (bool monochrome : {false, true}) {
    pc::MachineConfig config = TestMachine::default_config();
    config.monochrome = monochrome;
    TestMachine t(config);
    pc::Cpu cpu;
    // Function 9 of int 0x10 writes one 'q' with attribute 7 on page 0, so the blank expected
    // later shows that the screen was really cleared.
    cpu.ax = 0x0900 | 'q';
    cpu.bx = 0x0007;
    cpu.cx = 1;
    t.machine.raise(0x10, cpu);
    bgi::registerbgidriver(&bgi::egavga_driver);
    int driver = bgi::kVga;
    int mode = bgi::kVgaHi;
    bgi::initgraph(&driver, &mode, "");
    bgi::initgraph(&driver, &mode, "");  // a second one still goes back to text
    bgi::closegraph();
    const uint8_t text = monochrome ? 0x07 : 0x03;
    // Two graphics modes and one return to text: the second initgraph must not take mode 0x12 for
    // the mode to go back to.
    EXPECT_EQ(t.presenter.modes_set(), (std::vector<uint8_t>{0x12, 0x12, text}));
    EXPECT_EQ(t.text(0, 0, 1), " ") << "the text screen comes back cleared";
    bgi::closegraph();  // once only
    EXPECT_EQ(t.presenter.modes_set().size(), 3u);
  }
}

TEST_F(GraphicsTest, TextIsDrawnInTheLastColourOverWhatIsThere) {
  start(bgi::kCga, bgi::kCgaC1);
  std::vector<std::string> expected = glyph_art(0x01, '3');
  const std::vector<std::string> a = glyph_art('A', '3');
  // Joins the two glyphs side by side, so column 8 of expected is the A's first column, at x = 24
  // on the screen.
  for (size_t i = 0; i < 8; ++i) expected[i] += a[i];
  // Text has no background: a pixel the A leaves clear keeps its colour.
  const size_t hole = a[0].find('.');
  ASSERT_NE(hole, std::string::npos);
  // Colour 1 goes where the A's top line is clear, and the expected picture keeps it.
  pc_.machine.graphics().at(24 + int(hole), 56) = 1;
  expected[0][8 + hole] = '1';
  const uint64_t version = pc_.machine.graphics().version;
  bgi::settextstyle(bgi::kDefaultFont, bgi::kHorizontal, 1);
  // The literal is split because "\x01A" would be read as the single character 0x1A.
  bgi::outtextxy(16, 56,
                 "\x01"
                 "A");
  EXPECT_EQ(shown(16, 56, 16, 8), expected);
  // The line just above the text, one pixel wider at both ends, must stay empty.
  EXPECT_EQ(shown(15, 55, 18, 1), std::vector<std::string>{std::string(18, '.')});
  EXPECT_GT(pc_.machine.graphics().version, version);
  EXPECT_EQ(pc::host::graphics_texts(pc_.machine.graphics()), (std::vector<pc::host::ShownText>{{16, 56, "☺A", 3}}));
}

// At size 3 each glyph pixel becomes a 3 x 3 block: screen pixel (7, 4) shows glyph pixel (2, 1),
// and a cell is 8 x 3 = 24 wide. 'F' stands for colour 15.
TEST_F(GraphicsTest, TextSizeScalesTheGlyphsAndTheirBoxes) {
  start(bgi::kVga, bgi::kVgaHi);
  bgi::settextstyle(bgi::kDefaultFont, bgi::kHorizontal, 3);
  bgi::outtextxy(0, 0, "A");
  const std::vector<std::string> a = glyph_art('A', 'F');
  const std::vector<std::string> drawn = shown(0, 0, 24, 24);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(drawn[size_t(y)][size_t(x)], a[size_t(y / 3)][size_t(x / 3)]) << x << "," << y;
  }
  ASSERT_EQ(pc_.machine.graphics().texts.size(), 1u);
  EXPECT_EQ(pc_.machine.graphics().texts[0].cell_width, 24);
  EXPECT_EQ(pc_.machine.graphics().texts[0].cell_height, 24);
}

TEST_F(GraphicsTest, TextIsClippedAndListedAsFarAsItReachesTheScreen) {
  start(bgi::kCga, bgi::kCgaHi);
  // Starts one cell left of the screen: the A falls off whole, and the list begins with B at x =
  // 0.
  bgi::outtextxy(-8, 0, "ABC");
  // X covers columns 624 to 631 and Y 632 to 639; Z would start at 640, past the last column.
  bgi::outtextxy(624, 10, "XYZ");
  bgi::outtextxy(0, 196, "low");
  // This close to the ends of int, adding a text's width or height to its position could overflow;
  // these texts must leave no trace.
  bgi::outtextxy(INT_MAX - 4, INT_MAX - 4, "far");
  bgi::outtextxy(INT_MIN, 0, "far");
  bgi::outtextxy(0, 0, "");
  EXPECT_EQ(pc::host::graphics_texts(pc_.machine.graphics()),
            (std::vector<pc::host::ShownText>{{0, 0, "BC", 1}, {624, 10, "XY", 1}, {0, 196, "low", 1}}));
  EXPECT_EQ(shown(0, 0, 8, 8), glyph_art('B', '1'));
  EXPECT_EQ(shown(632, 10, 8, 8), glyph_art('Y', '1'));
  std::vector<std::string> top_of_l = glyph_art('l', '1');
  top_of_l.resize(4);
  EXPECT_EQ(shown(0, 196, 8, 4), top_of_l);
}

TEST_F(GraphicsTest, TextStylesOtherThanTheDefaultFontAcrossAreRefused) {
  start(bgi::kVga, bgi::kVgaHi);
  struct Case {
    int font, direction, size, result;
  };
  const Case cases[] = {{1, bgi::kHorizontal, 1, bgi::kFontNotFound},
                        {11, bgi::kHorizontal, 1, bgi::kInvalidFontNumber},
                        {-1, bgi::kHorizontal, 1, bgi::kInvalidFontNumber},
                        {bgi::kDefaultFont, bgi::kVertical, 2, bgi::kError}};
  // Only the vertical case asks for a size other than 1, so the 8-wide cell drawn afterwards shows
  // that a refused style does not change the size.
  for (const Case& c : cases) {
    bgi::settextstyle(c.font, c.direction, c.size);
    EXPECT_EQ(bgi::graphresult(), c.result) << c.font << "/" << c.direction;
  }
  bgi::outtextxy(0, 0, "A");
  EXPECT_EQ(pc_.machine.graphics().texts.at(0).cell_width, 8);  // the size stayed 1
}

// The driver is registered while the first machine exists. After the swap initgraph finds none,
// which shows that registrations do not outlive their machine.
TEST(GraphicsState, NothingIsDrawnBeforeInitgraphNorKeptForTheNextMachine) {
  std::optional<TestMachine> pc(std::in_place);
  bgi::outtextxy(0, 0, "A");
  EXPECT_EQ(bgi::graphresult(), bgi::kNoInitGraph);
  bgi::registerbgidriver(&bgi::egavga_driver);
  pc.reset();
  pc.emplace();
  int driver = bgi::kVga;
  int mode = bgi::kVgaHi;
  bgi::initgraph(&driver, &mode, "");
  EXPECT_EQ(bgi::graphresult(), bgi::kFileNotFound);
}

}  // namespace
