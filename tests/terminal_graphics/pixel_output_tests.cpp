// The pixel kinds of the graphics face: the screen scaled onto the canvas, then sent in
// each pixel protocol (sixel, kitty PNG), read back by decoders of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "graphics_decoders.h"
#include "graphics_fixtures.h"
#include "terminal_graphics/frame_scaler.h"
#include "terminal_graphics/kitty_protocol.h"
#include "terminal_graphics/png_encoder.h"
#include "terminal_graphics/sixel_protocol.h"

namespace {

using graphics_decoders::RgbImage;
using pc::GraphicsScreen;
using pc::host::IndexedFrame;
using pc::host::PixelCanvas;

// Canvases are compared as text, so a failure prints both sizes and positions in readable form.
std::string describe(const PixelCanvas& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " image " + std::to_string(c.image_width) + "x" +
         std::to_string(c.image_height) + " at " + std::to_string(c.image_x) + "," + std::to_string(c.image_y);
}

// The first case in numbers: 24 rows of 19 are 456 lines, 4:3 of that is 608 columns, and the 112
// left over of 720 make bars of 56. With 25 rows the 475 lines are cut to 474, or 79 bands of six,
// and the image narrows with them to 632.
TEST(PixelCanvas, KeepsTheDisplaysFourToThreeInTheMiddleOfTheCells) {
  const struct {
    int columns, rows, cell_width, cell_height, line_multiple;
    PixelCanvas expected;
  } cases[] = {
      {80, 24, 9, 19, 6, {720, 456, 56, 0, 608, 456}},   // xterm's DejaVu Sans Mono 11
      {80, 24, 10, 20, 1, {800, 480, 80, 0, 640, 480}},  // exactly VGA
      {80, 24, 8, 16, 6, {640, 384, 64, 0, 512, 384}},
      {80, 24, 9, 21, 6, {720, 504, 24, 0, 672, 504}},  // 504 is a multiple of 6 already
      {80, 24, 9, 20, 6, {720, 480, 40, 0, 640, 480}},
      {80, 24, 7, 17, 6, {560, 408, 8, 0, 544, 408}},  // 408 from 408
      {80, 24, 7, 15, 6, {560, 360, 40, 0, 480, 360}},
      {80, 24, 4, 30, 1, {320, 720, 0, 240, 320, 240}},  // tall cells: bars above and below
      {80, 24, 9, 19, 1, {720, 456, 56, 0, 608, 456}},
      {80, 25, 9, 19, 6, {720, 474, 44, 0, 632, 474}},  // 475 lines cut to whole bands
  };
  for (const auto& c : cases) {
    const PixelCanvas got =
        pc::host::letterboxed_canvas(c.columns, c.rows, c.cell_width, c.cell_height, c.line_multiple);
    EXPECT_EQ(describe(got), describe(c.expected))
        << c.columns << "x" << c.rows << " cells of " << c.cell_width << "x" << c.cell_height;
  }
}

// The viewer over a whole window: in symbols the largest box of the text screen's 80:25 in
// the window's middle; in pixels every cell but the last row (cut to what the terminal shows
// whole), the screen at 4:3 in the middle of that.
TEST(WindowLayout, SymbolsTakeTheLargestBoxOfTheTextScreensShapeInTheMiddle) {
  using pc::host::CellBox;
  const struct {
    const char* window;
    int columns, rows;
    CellBox box;
  } cases[] = {
      {"the text screen's", 80, 25, {0, 0, 80, 25}},
      {"one column more", 81, 25, {0, 0, 80, 25}},
      {"twice as large", 160, 50, {0, 0, 160, 50}},
      {"wide", 300, 80, {22, 0, 256, 80}},
      {"tall", 80, 60, {0, 17, 80, 25}},
      {"narrow and tall", 40, 100, {0, 43, 40, 13}},
      {"a little larger", 90, 28, {0, 0, 90, 28}},
      {"none", 0, 25, {0, 0, 0, 0}},
  };
  // In the wide window 80 rows allow 80 * 80 / 25 = 256 columns, and half of the 44 left over puts
  // the box at column 22. Sizes round to the nearest cell (40 columns give 12.5, so 13 rows) but
  // positions round down, so 87 spare rows give 43. No columns give an empty box.
  for (const auto& c : cases) {
    const CellBox got = pc::host::symbol_box(c.columns, c.rows);
    EXPECT_EQ(got, c.box) << c.window << " " << c.columns << "x" << c.rows << ": " << got.columns << "x" << got.rows
                          << " at " << got.column << "," << got.row;
  }
}

TEST(WindowLayout, PixelsTakeTheWholeWindowButItsLastRowTheScreenAtFourToThreeInTheMiddle) {
  const struct {
    const char* window;
    int columns, rows, cell_width, cell_height, line_multiple;
    // A zero sets no limit in that direction, as the case with a limit of lines only shows.
    pc::host::PixelLimit most;
    PixelCanvas canvas;
    int column, row;  // the cell the canvas is drawn from
  } cases[] = {
      {"80x25 in xterm", 80, 25, 9, 19, 6, {}, {720, 456, 56, 0, 608, 456}, 0, 0},
      {"81x25", 81, 25, 9, 19, 6, {}, {729, 456, 60, 0, 608, 456}, 0, 0},
      {"160x50", 160, 50, 9, 19, 6, {}, {1440, 930, 100, 0, 1240, 930}, 0, 0},
      {"300x80", 300, 80, 9, 19, 6, {}, {2700, 1500, 350, 0, 2000, 1500}, 0, 0},
      {"tall", 80, 60, 9, 19, 6, {}, {720, 1116, 0, 288, 720, 540}, 0, 0},
      {"narrow and tall", 40, 100, 9, 19, 6, {}, {360, 1878, 0, 804, 360, 270}, 0, 0},
      {"kitty at 1920x1080", 192, 54, 10, 20, 1, {}, {1920, 1060, 253, 0, 1413, 1060}, 0, 0},
      // xterm shows sixel images of up to 1000x1000 unless set otherwise: the canvas in the
      // middle of the window.
      {"200x60 in xterm", 200, 60, 9, 19, 6, {1000, 1000}, {1000, 996, 0, 123, 1000, 750}, 44, 3},
      {"a limit of lines only", 80, 60, 9, 19, 6, {0, 1000}, {720, 996, 0, 228, 720, 540}, 0, 3},
  };
  for (const auto& c : cases) {
    // The last row is taken off here by the caller. For 200x60 the 59 rows left are 1121 lines,
    // limited to 1000 and cut to 996 for whole bands. The canvas then covers 112 by 53 cells,
    // partly covered ones included, and halving the 88 columns and 6 rows that remain gives the
    // cell 44,3.
    const pc::host::WindowCanvas got =
        pc::host::window_canvas(c.columns, c.rows - 1, c.cell_width, c.cell_height, c.line_multiple, c.most);
    EXPECT_EQ(describe(got.canvas), describe(c.canvas)) << c.window;
    EXPECT_EQ(got.column, c.column) << c.window;
    EXPECT_EQ(got.row, c.row) << c.window;
  }
}

// What nearest-neighbour scaling gives, written the plain way.
uint8_t nearest(const GraphicsScreen& screen, const PixelCanvas& canvas, int x, int y) {
  // The bars have no source pixel. This check must come before the division, which would otherwise
  // give places outside the screen.
  if (x < canvas.image_x || y < canvas.image_y || x >= canvas.image_x + canvas.image_width ||
      y >= canvas.image_y + canvas.image_height) {
    return 0;
  }
  // The division rounds down, which picks the source pixel: the image's column 300 of 608 on a 320
  // wide screen is 300 * 320 / 608 = 157.
  const int sx = (x - canvas.image_x) * screen.width / canvas.image_width;
  const int sy = (y - canvas.image_y) * screen.height / canvas.image_height;
  return screen.at(sx, sy);
}

// Frames are compared by colour and not by index, because scale_screen() builds a palette of its
// own whose order need not be the screen's.
uint32_t colour_of(const IndexedFrame& frame, int x, int y) {
  return frame.palette[frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]];
}

TEST(ScaleScreen, EnlargingIsNearestNeighbourWithBarsInColourZero) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated. In noise a
  // source pixel off by one shows up, where it could hide in flat areas.
  std::mt19937 random(7);
  GraphicsScreen screen = graphics_fixtures::blank_screen(320, 200, graphics_fixtures::kCgaPalette1);
  for (uint8_t& pixel : screen.pixels) pixel = uint8_t(random() % 4);
  for (const PixelCanvas& canvas : {pc::host::letterboxed_canvas(80, 24, 9, 19, 6), pc::host::filled_canvas(640, 400),
                                    pc::host::letterboxed_canvas(80, 24, 4, 30, 1)}) {
    const IndexedFrame frame = pc::host::scale_screen(screen, canvas);
    ASSERT_EQ(frame.width, canvas.width);
    ASSERT_EQ(frame.height, canvas.height);
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        wrong += colour_of(frame, x, y) != screen.palette[nearest(screen, canvas, x, y)];
      }
    }
    EXPECT_EQ(wrong, 0) << "on " << describe(canvas);
  }
}

// Both directions shrink to 19/20. With lines three pixels apart, two source pixels that fall
// together hold at most one line, so the scaler can keep that line whichever colour it has. Trying
// ink and paper both ways round shows that it doesn't simply favour one colour index.
TEST(ScaleScreen, AReductionKeepsEveryLineOnePixelWideInEitherColour) {
  // 640 columns onto 608 and 480 lines onto 456: nearest neighbour drops one in twenty.
  // Lines three pixels apart, from each of three offsets, cover every place once.
  const PixelCanvas canvas = pc::host::letterboxed_canvas(80, 24, 9, 19, 6);
  for (uint8_t paper : {0, 1}) {
    const uint8_t ink = uint8_t(1 - paper);
    for (int offset = 0; offset < 3; ++offset) {
      GraphicsScreen screen = graphics_fixtures::blank_screen(640, 480, graphics_fixtures::kTwoColours, paper);
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
          if (x % 3 == offset && y >= 240) screen.at(x, y) = ink;  // vertical lines below
          if (y % 3 == offset && y < 240) screen.at(x, y) = ink;   // horizontal ones above
        }
      }
      const IndexedFrame frame = pc::host::scale_screen(screen, canvas);
      const uint32_t inked = screen.palette[ink];
      int columns = 0;
      for (int x = 0; x < canvas.image_width; ++x)
        columns += colour_of(frame, canvas.image_x + x, canvas.height - 1) == inked;
      int rows = 0;
      // Half of the 456 lines is 228, which stand for exactly the upper 240 lines of the screen,
      // where the lines run across.
      for (int y = 0; y < canvas.image_height / 2; ++y) rows += colour_of(frame, canvas.image_x, y) == inked;
      // The number of multiples of three plus offset below 640: 642 / 3 = 214 for offset 0, and
      // 213 for offsets 1 and 2.
      EXPECT_EQ(columns, (640 - offset + 2) / 3) << "vertical lines from " << offset << " on colour " << int(paper);
      EXPECT_EQ(rows, (240 - offset + 2) / 3) << "horizontal lines from " << offset << " on colour " << int(paper);
    }
  }
}

TEST(ScaleScreen, ThePaletteHoldsTheColoursUsedAndNoOthers) {
  const GraphicsScreen screen = graphics_fixtures::line_art(640, 350, graphics_fixtures::kSixteen);
  const IndexedFrame frame = pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19, 6));
  std::set<uint32_t> used;
  for (uint8_t pixel : frame.pixels) used.insert(frame.palette.at(pixel));
  // Equal sizes mean that each palette entry is used by some pixel and that no colour is listed
  // twice. The at() above also turns an index outside the palette into a failure.
  EXPECT_EQ(used.size(), frame.palette.size());
  for (uint32_t colour : used) {
    EXPECT_NE(std::find(graphics_fixtures::kSixteen.begin(), graphics_fixtures::kSixteen.end(), colour),
              graphics_fixtures::kSixteen.end())
        << std::hex << colour << " is not one of the screen's";
  }
}

TEST(ScaleScreen, AScreenWithoutPixelsIsColourZero) {
  GraphicsScreen screen = graphics_fixtures::blank_screen(640, 200, graphics_fixtures::kTwoColours);
  // The size still claims 128000 pixels, so reading by width and height would run past the end of
  // the vector. The expected frame has its full 720 by 456 pixels and a single colour.
  screen.pixels.resize(100);  // fewer than its size says
  const IndexedFrame frame = pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19, 6));
  ASSERT_EQ(frame.palette.size(), 1u);
  EXPECT_EQ(frame.palette[0], 0x000000u);
  EXPECT_EQ(frame.pixels.size(), size_t(720 * 456));
}

// The frame's colours as the sixel percentages bring them back.
uint32_t through_percent(uint32_t rgb) {
  // Rounds to a whole percent and back the way an encoder and a decoder each do, so some channels
  // shift slightly: 170 becomes 67 percent and returns as 171. Without this step the sixel
  // comparison would report such pixels as wrong.
  auto channel = [](uint32_t value) { return ((value * 100 + 127) / 255 * 255 + 50) / 100; };
  return channel(rgb >> 16 & 0xFF) << 16 | channel(rgb >> 8 & 0xFF) << 8 | channel(rgb & 0xFF);
}

// The walk covers the frame's size, so the image must be at least as large. shown turns a frame
// colour into what the decoder should give back: through_percent for sixel, as_is for PNG.
int differing_pixels(const RgbImage& image, const IndexedFrame& frame, uint32_t (*shown)(uint32_t)) {
  int wrong = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) wrong += image.at(x, y) != shown(colour_of(frame, x, y));
  }
  return wrong;
}

struct ScreenCase {
  const char* name;
  int width;
  int height;
  const std::vector<uint32_t>* palette;
};

// Only the palettes' addresses are taken here, so this table doesn't depend on the fixtures'
// vectors being built before it.
const ScreenCase kScreens[] = {
    {"CGA 640x200", 640, 200, &graphics_fixtures::kTwoColours},
    {"CGA 320x200", 320, 200, &graphics_fixtures::kCgaPalette1},
    {"EGA 640x350", 640, 350, &graphics_fixtures::kSixteen},
    {"VGA 640x480", 640, 480, &graphics_fixtures::kTwoColours},
};

TEST(SixelImage, DecodesToTheScaledScreenInItsOwnColours) {
  for (const ScreenCase& c : kScreens) {
    const GraphicsScreen screen = graphics_fixtures::line_art(c.width, c.height, *c.palette);
    const IndexedFrame frame = pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19, 6));
    const RgbImage image = graphics_decoders::decode_sixel(pc::host::sixel_protocol().image(frame, 0));
    ASSERT_EQ(image.error, "") << c.name;
    ASSERT_EQ(image.width, frame.width) << c.name;
    ASSERT_EQ(image.height, frame.height) << c.name;
    EXPECT_EQ(differing_pixels(image, frame, through_percent), 0) << c.name;
    const std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    // The number of colours must match too: a pixel that no band painted, or a blend of two
    // colours, would add one to the set.
    EXPECT_EQ(colours.size(), frame.palette.size()) << c.name << ": no unset pixel, no colour between";
  }
}

TEST(SixelImage, ALastBandOfFewerLinesAndAnEmptyFrame) {
  // Seven lines are one full band of six and a second band holding a single line. Index 34 is 6 *
  // 5 + 4, the pixel at 4,6, so the only white pixel lies in that short band.
  IndexedFrame frame{5, 7, std::vector<uint8_t>(35, 0), {0x000000, 0xFFFFFF}};
  frame.pixels[34] = 1;  // the last pixel, in the seventh line
  const RgbImage image = graphics_decoders::decode_sixel(pc::host::sixel_protocol().image(frame, 0));
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.at(4, 6), 0xFFFFFFu);
  EXPECT_EQ(image.at(3, 6), 0x000000u);
  EXPECT_EQ(image.at(0, 0), 0x000000u);

  // A sequence without its end would make the terminal take the text that follows as image data,
  // so even an empty frame has to close with ST.
  const std::string nothing = pc::host::sixel_protocol().image(IndexedFrame{}, 0);
  EXPECT_EQ(nothing.substr(nothing.size() - 2), "\033\\") << "still a complete sequence";
}

uint32_t as_is(uint32_t rgb) { return rgb; }

TEST(KittyImage, PayloadIsAPngOfTheScaledScreen) {
  for (const ScreenCase& c : kScreens) {
    const GraphicsScreen screen = graphics_fixtures::line_art(c.width, c.height, *c.palette);
    const IndexedFrame frame = pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19));
    const auto sent = graphics_decoders::decode_kitty(pc::host::kitty_protocol().image(frame, 7301));
    ASSERT_EQ(sent.error, "") << c.name;
    // The first 27 characters stop right after "m=", since its value depends on whether the PNG
    // needs more than one chunk.
    EXPECT_EQ(sent.keys.substr(0, 27), "a=T,f=100,q=2,C=1,i=7301,m=") << c.name;
    EXPECT_TRUE(sent.last_ends) << c.name;
    EXPECT_LE(sent.largest_chunk, pc::host::kKittyChunkBytes) << c.name;
    const RgbImage image = graphics_decoders::decode_png(sent.payload);
    ASSERT_EQ(image.error, "") << c.name;
    ASSERT_EQ(image.width, frame.width) << c.name;
    ASSERT_EQ(image.height, frame.height) << c.name;
    EXPECT_EQ(differing_pixels(image, frame, as_is), 0) << c.name;
  }
}

TEST(PngImage, EveryBitDepthAndLinesThatEndInsideAByte) {
  // The counts lie on both sides of the steps from 1 to 2, 4 and 8 bits a pixel: 2 colours still
  // fit one bit and 3 don't. A line of 13 pixels takes 13, 26 or 52 bits at the lower depths, so
  // its last byte is only partly filled.
  for (size_t colours : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 256u}) {
    IndexedFrame frame{13, 3, {}, {}};
    // Each entry is a different grey, so a wrong index shows as a wrong colour.
    for (size_t i = 0; i < colours; ++i) frame.palette.push_back(uint32_t(i * 0x010101));
    for (int i = 0; i < 13 * 3; ++i) frame.pixels.push_back(uint8_t((i * 7) % colours));
    const RgbImage image = graphics_decoders::decode_png(pc::host::png_image(frame));
    ASSERT_EQ(image.error, "") << colours << " colours";
    EXPECT_EQ(differing_pixels(image, frame, as_is), 0) << colours << " colours";
  }
  EXPECT_EQ(pc::host::png_image(IndexedFrame{}), "");
}

TEST(FrameBytes, LineArtStaysSmallInBothPixelKinds) {
  const GraphicsScreen screen = graphics_fixtures::line_art(640, 200, graphics_fixtures::kTwoColours);
  const IndexedFrame sixel_frame = pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19, 6));
  const IndexedFrame kitty_frame = pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19));
  // Without shortened repeats, one colour's pass over 720 columns and 76 bands would alone take
  // 54720 characters, more than the 30720 allowed here. The kitty limit likewise rules out sending
  // the 328320 pixels at a byte each.
  EXPECT_LT(pc::host::sixel_protocol().image(sixel_frame, 0).size(), 30u * 1024);
  EXPECT_LT(pc::host::kitty_protocol().image(kitty_frame, 1).size(), 100u * 1024);
}

// What a terminal makes of the strings that carry images, as far as ending them goes: a DCS
// or APC string runs to ST; a kitty transmission is open from a chunk that says m=1 until
// one that does not (m is 0 unless said), and every APC meanwhile is read as its data. The
// rest is read as commands (APCs outside a transmission) or as text and controls.
class StringModel {
 public:
  // An open string is marked by string_ not being empty, which holds because it begins with the
  // two bytes that open it. Those two are taken together, hence the extra step of at. Bytes
  // outside strings, a lone ST among them, go to outside_.
  void feed(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
      if (!string_.empty()) {
        string_.push_back(bytes[at]);
        if (string_.ends_with("\033\\")) end_string();
      } else if (bytes.substr(at, 2) == "\033P" || bytes.substr(at, 2) == "\033_") {
        string_.assign(bytes.substr(at++, 2));
      } else {
        outside_.push_back(bytes[at]);
      }
    }
  }
  bool idle() const { return string_.empty() && !transmitting_; }
  const std::vector<std::string>& commands() const { return commands_; }
  const std::string& outside() const { return outside_; }

 private:
  // A chunk that arrives during a transmission can only continue or end it. A delete command sent
  // too early is thus swallowed: it closes the transmission, having no m=1, but is not recorded in
  // commands_.
  void end_string() {
    if (string_.starts_with("\033_G")) {
      // The keys start after the three bytes that open the string and run to the semicolon. A
      // command without data has none; find() then gives npos, and the minimum stops the keys
      // before ST.
      const std::string keys = string_.substr(3, std::min(string_.find(';'), string_.size() - 2) - 3);
      const bool more = keys.find("m=1") != std::string::npos;
      if (transmitting_) {
        transmitting_ = more;
      } else if (more) {
        transmitting_ = true;
      } else {
        commands_.push_back(keys);
      }
    }
    string_.clear();
  }

  std::string string_;
  bool transmitting_ = false;
  std::vector<std::string> commands_;
  std::string outside_;
};

// What the graphics face registers for a way out: an image cut anywhere is ended, and what
// clears the screen after it is read as commands, not swallowed as image data.
TEST(PixelProtocols, AnImageCutAnywhereIsEndedSoTheClearingIsRead) {
  // Noise in sixteen colours: a PNG of many chunks.
  std::mt19937 random(11);
  // Noise compresses badly, which keeps the PNG long enough for three or more chunks, so that cuts
  // between chunks can be tried.
  GraphicsScreen screen = graphics_fixtures::blank_screen(320, 200, graphics_fixtures::kSixteen);
  for (uint8_t& pixel : screen.pixels) pixel = uint8_t(random() % 16);
  const uint32_t ids[] = {7301, 7302};
  const struct {
    const char* name;
    const pc::host::PixelProtocol& protocol;
  } cases[] = {{"sixel", pc::host::sixel_protocol()}, {"kitty", pc::host::kitty_protocol()}};
  for (const auto& c : cases) {
    const IndexedFrame frame =
        pc::host::scale_screen(screen, pc::host::letterboxed_canvas(80, 24, 9, 19, c.protocol.band_lines()));
    const std::string image = c.protocol.image(frame, ids[0]);
    const std::string clear = c.protocol.clear(ids);
    // The place just after the first ST. For kitty no string is open there but the transmission
    // still is, a state that ST alone wouldn't end; nine bytes further on, the cut falls among the
    // next chunk's keys.
    const size_t first_end = image.find("\033\\") + 2;
    for (size_t cut : {size_t(0), size_t(5), first_end, first_end + 9, image.size() / 2, image.size() - 2}) {
      StringModel terminal;
      // The order is that of a real way out: what was sent of the image, the ending, then the
      // clearing. Were the ending too weak, the clearing would be taken as data and be missing
      // from commands() or outside().
      terminal.feed(image.substr(0, cut) + c.protocol.cut_end() + clear);
      EXPECT_TRUE(terminal.idle()) << c.name << " cut at " << cut;
      if (&c.protocol == &pc::host::kitty_protocol()) {
        ASSERT_GE(graphics_decoders::decode_kitty(image).chunks, 3u) << "cuts between chunks";
        const std::vector<std::string>& commands = terminal.commands();
        for (uint32_t id : ids) {
          const std::string deleted = "a=d,d=I,q=2,i=" + std::to_string(id);
          // The commands are searched, not counted, because the ending itself is recorded as one
          // when the cut left no transmission open.
          EXPECT_NE(std::find(commands.begin(), commands.end(), deleted), commands.end())
              << c.name << " cut at " << cut << ": image " << id << " not deleted";
        }
      } else {
        // Sixel keeps no images by id, so its clearing moves the cursor home and erases the
        // screen. It must arrive as plain output, outside any string.
        EXPECT_TRUE(terminal.outside().ends_with("\033[H\033[2J")) << c.name << " cut at " << cut;
      }
    }
  }
}

TEST(PixelProtocols, OnlyTheKittyTerminalKeepsImagesToDelete) {
  EXPECT_EQ(pc::host::sixel_protocol().delete_image(7301), "");
  EXPECT_EQ(pc::host::kitty_protocol().delete_image(7301), "\033_Ga=d,d=I,q=2,i=7301\033\\");
  EXPECT_EQ(pc::host::pixel_protocol(pc::host::GraphicsKind::symbols), nullptr);
  // Addresses are compared, so each protocol must be one shared object; the test above also tells
  // kitty from sixel this way.
  EXPECT_EQ(pc::host::pixel_protocol(pc::host::GraphicsKind::sixel), &pc::host::sixel_protocol());
  EXPECT_EQ(pc::host::pixel_protocol(pc::host::GraphicsKind::kitty), &pc::host::kitty_protocol());
}

TEST(Base64, PaddingForEachRemainder) {
  const struct {
    const char* bytes;
    // The lengths leave remainders of 0, 1 and 2 bytes after groups of three, giving no, two and
    // one padding signs. The last case has bytes above 0x7F: if they were read as signed values,
    // the extended sign bits could spoil the neighbouring characters.
    const char* expected;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) EXPECT_EQ(pc::host::base64(c.bytes), c.expected) << '"' << c.bytes << '"';
}

}  // namespace
