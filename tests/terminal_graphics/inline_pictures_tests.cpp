// Pictures in the terminal's flow of text: the page at the window's width with square
// pixels, pixel strips that follow one another down the output without scrolling the
// terminal under an image, a cut strip ended cleanly, and symbols in the SGR colours each
// kind of terminal gets. Strips are followed through a small model of a terminal's cursor.
#include "terminal_graphics/inline_pictures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "graphics_decoders.h"
#include "graphics_fixtures.h"
#include "terminal_graphics/inline_terminal.h"
#include "terminal_graphics/sixel_protocol.h"

namespace {

using graphics_decoders::RgbImage;
using pc::GraphicsScreen;
using pc::host::GraphicsKind;
using pc::host::InlinePiece;
using pc::host::InlineWindow;

// White and black are 100 and 0 percent in every channel, so they pass through sixel's percent
// colours unchanged, and decoded strips can be compared directly with the scaled page.
const std::vector<uint32_t> kPaper = {0xFFFFFF, 0x000000};  // a page: white, drawn black

// A cell of 0 by 0 stands for a terminal that doesn't tell its cell size. For the symbols kind
// pixel_protocol() gives null, so the same helper also makes windows with no pixel protocol.
InlineWindow window_of(int cells_across, int cell_rows, int cell_width, int cell_height,
                       GraphicsKind kind = GraphicsKind::sixel) {
  InlineWindow window;
  window.pixels = pc::host::pixel_protocol(kind);
  window.cells_across = cells_across;
  window.cell_rows = cell_rows;
  window.cell = {cell_width, cell_height};
  return window;
}

// The first page shows the sums: 80 cells of 9 make 720 pixels, and 768 * 720 / 640 gives 864
// lines. In cells that is 864 / 19 = 45.5, which must come out as 45 rows. Small pictures stop at
// four times their size, so 8 pixels become 32 and not 720. They take 4 cells, and the rows follow
// from the 36 pixels of those cells: 768 * 36 / 8 / 19 gives 182.
TEST(InlineSize, TheWindowsWidthWithTheAspectOfSquarePixels) {
  const struct {
    const char* what;
    int width, height;
    InlineWindow window;
    int canvas_width, canvas_height, symbols_across, symbol_rows, strip_rows;
  } cases[] = {
      {"a full page in xterm", 640, 768, window_of(80, 25, 9, 19), 720, 864, 80, 45, 24},
      {"a landscape page", 640, 480, window_of(80, 25, 9, 19), 720, 540, 80, 28, 24},
      {"half a page enlarged", 320, 200, window_of(80, 25, 9, 19), 720, 450, 80, 24, 24},
      {"a narrow window reduces", 640, 768, window_of(40, 25, 8, 16), 320, 384, 40, 24, 24},
      {"two cells enlarged four times", 16, 8, window_of(80, 25, 9, 19), 64, 32, 8, 2, 24},
      {"one column of 96 rows", 8, 768, window_of(80, 25, 9, 19), 32, 3072, 4, 182, 24},
      {"tall sixel strips stop at xterm's limit", 640, 768, window_of(100, 70, 10, 20), 1000, 1200, 100, 60, 50},
      {"tall kitty strips do not", 640, 768, window_of(100, 70, 10, 20, GraphicsKind::kitty), 1000, 1200, 100, 60, 69},
      {"symbols without a cell size take cells of 1:2", 640, 768, window_of(80, 25, 0, 0, GraphicsKind::symbols), 80,
       96, 80, 48, 24},
  };
  for (const auto& c : cases) {
    const pc::host::PixelCanvas canvas = pc::host::inline_canvas(c.width, c.height, c.window);
    EXPECT_EQ(canvas.width, c.canvas_width) << c.what;
    EXPECT_EQ(canvas.height, c.canvas_height) << c.what;
    EXPECT_EQ(canvas.image_width, canvas.width) << c.what << ": no bars";
    const pc::host::SymbolSize symbols = pc::host::inline_symbol_size(c.width, c.height, c.window);
    EXPECT_EQ(symbols.cells_across, c.symbols_across) << c.what;
    EXPECT_EQ(symbols.cell_rows, c.symbol_rows) << c.what;
    // A strip leaves one row of the window free, so 25 rows give 24. The sixel window of 70 rows
    // gives only 50, because 50 rows of 20 pixels are already 1000 lines; kitty keeps 69 there.
    EXPECT_EQ(pc::host::inline_strip_rows(c.window), c.strip_rows) << c.what;
  }
}

// Pixels can't be matched to rows while the cell size is unknown, so both pixel kinds must then
// give null even though the window names a protocol.
TEST(InlineSize, PixelKindsNeedTheCellSize) {
  EXPECT_EQ(pc::host::inline_pixels(window_of(80, 25, 9, 19)), &pc::host::sixel_protocol());
  EXPECT_EQ(pc::host::inline_pixels(window_of(80, 25, 0, 0)), nullptr);
  EXPECT_EQ(pc::host::inline_pixels(window_of(80, 25, 0, 0, GraphicsKind::kitty)), nullptr);
}

// Where a terminal puts what it is sent, as far as pictures go: the cursor's row moved by
// CR, LF (scrolling at the last row), CSI n A and B, DECSC and DECRC; an image placed at the
// cursor without moving it. Lines count from the top of the whole output, scrolled ones too.
class TerminalModel {
 public:
  struct Image {
    int line = 0;
    int rows = 0;
    // Set when the image covers the window's last row, the place from which a line feed scrolls.
    bool reached_last_row = false;
    RgbImage pixels;
  };

  TerminalModel(int rows, int cell_height) : rows_(rows), cell_height_(cell_height) {}

  // State outlives the call, so a DCS or APC string may be spread over several feeds. A shorter
  // escape sequence must arrive whole in one feed, as an ESC at the very end of the bytes is
  // dropped.
  void feed(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) at = step(bytes, at);
  }
  // Scrolled lines plus the screen row give a position in the output that doesn't shift when the
  // window scrolls, which lets strips be compared across scrolling.
  int cursor_line() const { return scrolled_ + row_; }
  bool in_string() const { return in_string_; }
  const std::vector<Image>& images() const { return images_; }

 private:
  // Handles one control, sequence or character and returns where the next begins. Text and CR are
  // skipped, since only the row is followed and no column is kept.
  size_t step(std::string_view bytes, size_t at) {
    const char c = bytes[at];
    if (in_string_) return string_byte(bytes, at);
    if (c == '\r') return at + 1;
    if (c == '\n') {
      if (row_ == rows_ - 1)
        ++scrolled_;
      else
        ++row_;
      return at + 1;
    }
    if (c != '\033' || at + 1 >= bytes.size()) return at + 1;
    const char next = bytes[at + 1];
    // What is saved is a row of the screen, not a line of the output. If the terminal scrolled
    // between saving and restoring, the cursor would come back to a later line, so room for a
    // strip has to be made before the save.
    if (next == '7') saved_ = row_;
    if (next == '8') row_ = saved_;
    if (next == 'P' || next == '_') {
      in_string_ = true;
      string_.assign(bytes.substr(at, 2));
      return at + 2;
    }
    if (next == '[') {
      size_t end = at + 2;
      int count = 0;
      while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
        count = count * 10 + (bytes[end++] - '0');
      // A missing or zero count moves by one row, and the move stops at the screen's edge without
      // scrolling. Only LF scrolls here, so a downward move past the last row would leave the
      // cursor too high in the output.
      if (end < bytes.size() && bytes[end] == 'A') row_ = std::max(row_ - std::max(count, 1), 0);
      if (end < bytes.size() && bytes[end] == 'B') row_ = std::min(row_ + std::max(count, 1), rows_ - 1);
      return end + 1;
    }
    return at + 2;
  }

  // Collects the string until ST and then acts on it once. A sixel string is a whole image, while
  // kitty chunks pile up in kitty_ until the one with m=0, because the PNG can be decoded only
  // when its last part is there.
  size_t string_byte(std::string_view bytes, size_t at) {
    string_.push_back(bytes[at]);
    if (!string_.ends_with("\033\\")) return at + 1;
    in_string_ = false;
    if (string_.starts_with("\033P")) place(graphics_decoders::decode_sixel(string_));
    if (string_.starts_with("\033_G")) {
      kitty_ += string_;
      if (string_.find("m=0;") != std::string::npos) {
        const auto sent = graphics_decoders::decode_kitty(kitty_);
        // A transmission that can't be decoded still counts as an image, of no size and with the
        // error kept, so the test reports the reason and not just a wrong number of images.
        place(sent.error.empty() ? graphics_decoders::decode_png(sent.payload) : RgbImage{0, 0, {}, sent.error});
        kitty_.clear();
      }
    }
    return at + 1;
  }

  void place(RgbImage pixels) {
    // A row that is only partly covered counts as a whole one: 225 lines on cells of 19 take 12
    // rows.
    const int rows = (pixels.height + cell_height_ - 1) / cell_height_;
    // The image covers row_ up to row_ + rows - 1. In 25 rows, 24 rows from row 0 end just above
    // the last one (24 > 24 is false), while the same image from row 1 reaches it.
    images_.push_back({cursor_line(), rows, row_ + rows > rows_ - 1, std::move(pixels)});
  }

  int rows_;
  int cell_height_;
  int row_ = 0;
  int saved_ = 0;
  int scrolled_ = 0;
  bool in_string_ = false;
  std::string string_;
  std::string kitty_;
  std::vector<Image> images_;
};

std::string whole(const InlinePiece& piece) { return piece.lead + piece.body; }

TEST(InlineStrips, FollowOneAnotherDownTheOutputAndMakeUpTheScaledPage) {
  const GraphicsScreen page = graphics_fixtures::line_art(640, 768, kPaper);
  const struct {
    const char* what;
    InlineWindow window;
    int start_row;
  } cases[] = {
      {"sixel, 80x25 cells of 9x19, from the top", window_of(80, 25, 9, 19), 0},
      {"sixel from the last row", window_of(80, 25, 9, 19), 24},
      {"kitty from the middle", window_of(80, 25, 9, 19, GraphicsKind::kitty), 12},
      {"sixel in 10 rows", window_of(80, 10, 9, 19), 9},
      {"sixel at xterm's limit", window_of(100, 70, 10, 20), 0},
  };
  for (const auto& c : cases) {
    const auto pieces = pc::host::inline_pixel_pieces(page, c.window);
    const pc::host::IndexedFrame expected = pc::host::scale_screen(page, pc::host::inline_canvas(640, 768, c.window));
    TerminalModel terminal(c.window.cell_rows, c.window.cell.height);
    // Fewer line feeds than the window has rows only move the cursor down, so each case begins at
    // its start row with nothing scrolled yet.
    std::string before(size_t(c.start_row), '\n');
    terminal.feed(before);
    const int start = terminal.cursor_line();
    for (const InlinePiece& piece : pieces) terminal.feed(whole(piece));
    ASSERT_EQ(terminal.images().size(), pieces.size()) << c.what;
    int line = start;
    int top = 0;
    // Two counts run along: line in rows of the output, for where a strip must stand, and top in
    // pixel lines, for which part of the scaled page it must show. A strip scaled by itself and
    // not cut from the whole page would differ from expected at its edges.
    for (const TerminalModel::Image& image : terminal.images()) {
      ASSERT_EQ(image.pixels.error, "") << c.what;
      EXPECT_EQ(image.line, line) << c.what << ": each strip on the line after the one before";
      EXPECT_FALSE(image.reached_last_row) << c.what << ": the terminal would scroll under the image";
      ASSERT_EQ(image.pixels.width, expected.width) << c.what;
      int wrong = 0;
      for (int y = 0; y < image.pixels.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
          wrong += image.pixels.at(x, y) !=
                   expected.palette[expected.pixels[size_t(top + y) * size_t(expected.width) + size_t(x)]];
        }
      }
      EXPECT_EQ(wrong, 0) << c.what << ": the strip from line " << top;
      line += image.rows;
      top += image.pixels.height;
    }
    EXPECT_EQ(top, expected.height) << c.what << ": the whole page";
    EXPECT_EQ(terminal.cursor_line(), line) << c.what << ": the cursor on the line after the picture";
  }
}

TEST(InlineStrips, AStripCutAnywhereIsEndedAndLeavesTheCursorBelowIt) {
  const GraphicsScreen page = graphics_fixtures::line_art(640, 200, kPaper);
  for (GraphicsKind kind : {GraphicsKind::sixel, GraphicsKind::kitty}) {
    const InlineWindow window = window_of(80, 25, 9, 19, kind);
    const auto pieces = pc::host::inline_pixel_pieces(page, window);
    ASSERT_EQ(pieces.size(), 1u);
    const InlinePiece& piece = pieces[0];
    // 200 * 720 / 640 is 225 lines, and rounding up gives 12 rows. From row 3 they end well inside
    // the 25, so no scrolling blurs the result.
    const int rows = (225 + 18) / 19;  // 640x200 at 720 wide
    // The cuts fall before the body, in its first bytes, in its middle, just before the cursor is
    // restored, and two bytes before its end. The cleanup must therefore work both inside an open
    // string and after a finished one.
    for (size_t cut : {size_t(0), size_t(5), piece.body.size() / 2, piece.body.find("\0338"), piece.body.size() - 2}) {
      TerminalModel terminal(25, 19);
      terminal.feed(std::string(3, '\n'));
      terminal.feed(piece.lead + piece.body.substr(0, cut) + piece.cleanup);
      EXPECT_FALSE(terminal.in_string()) << graphics_kind_name(kind) << " cut at " << cut;
      // The cleanup restores the saved row before it moves down, so the cursor ends on the same
      // line whether or not the body had already made that move.
      EXPECT_EQ(terminal.cursor_line(), 3 + rows) << graphics_kind_name(kind) << " cut at " << cut;
    }
  }
}

// A tty's rows are 16 bits, so a strip moves the cursor at most five digits of rows: cells one
// pixel high under a tall screen give them (sixel stops at its most lines).
TEST(InlineStrips, TheLongestCleanupOfAPartFitsTheSignalHandlersBuffer) {
  // Eight pixels enlarged four times are 32 wide, and 2560 lines become 10240, which are as many
  // rows when a cell is one pixel high.
  const GraphicsScreen tall = graphics_fixtures::blank_screen(8, 2560, kPaper);
  const pc::host::SymbolFrame frame{1, 1, {{U'▀', 0, 15}}};
  const struct {
    const char* what;
    GraphicsKind kind;
    std::string longest;
  } cases[] = {
      {"kitty, 10240 rows", GraphicsKind::kitty, "\033\\\033_Gq=2,m=0;\033\\\0338\033[10240B\r"},
      {"sixel, its most lines", GraphicsKind::sixel, "\033\\\0338\033[1000B\r"},
      {"symbols", GraphicsKind::symbols, "\033[0m\r\n"},
  };
  for (const auto& c : cases) {
    const InlineWindow window = window_of(80, 65535, 1, 1, c.kind);
    const auto pieces = c.kind == GraphicsKind::symbols ? pc::host::inline_symbol_pieces(frame, window)
                                                        : pc::host::inline_pixel_pieces(tall, window);
    ASSERT_FALSE(pieces.empty()) << c.what;
    std::string longest;
    for (const InlinePiece& piece : pieces)
      if (piece.cleanup.size() > longest.size()) longest = piece.cleanup;
    EXPECT_EQ(longest, c.longest) << c.what;
    EXPECT_LE(longest.size(), pc::host::kPartCleanupCapacity) << c.what;
  }
}

TEST(InlineStrips, KittyImagesHaveNoIdThatALaterOneWouldReplace) {
  const GraphicsScreen page = graphics_fixtures::line_art(64, 64, kPaper);
  const auto pieces = pc::host::inline_pixel_pieces(page, window_of(80, 25, 9, 19, GraphicsKind::kitty));
  for (const InlinePiece& piece : pieces) {
    const auto sent = graphics_decoders::decode_kitty(piece.body);
    ASSERT_EQ(sent.error, "");
    EXPECT_EQ(sent.keys.find("i="), std::string::npos) << sent.keys;
    EXPECT_NE(sent.keys.find("C=1"), std::string::npos) << "the cursor is ours to move: " << sent.keys;
  }
}

TEST(InlineSymbols, EachKindOfTerminalGetsItsColours) {
  // The numbers after each symbol are its foreground and background. The second cell has the
  // colours of the first, so no new SGR may stand before it; the third swaps them and needs one.
  pc::host::SymbolFrame frame{3, 1, {{U'▀', 0, 15}, {U' ', 0, 15}, {U'▄', 15, 0}}};
  const struct {
    const char* what;
    pc::host::ColourSupport colours;
    bool attributes;
    std::string expected;
  } cases[] = {
      {"256 colours", {true, 256, 0}, true, "\033[0;30;107m▀ \033[0;97;40m▄\033[0m\n"},
      {"16 colours", {true, 16, 0}, true, "\033[0;30;107m▀ \033[0;97;40m▄\033[0m\n"},
      {"8 colours: white is 7, bold brightens the foreground",
       {true, 8, 64},
       true,
       "\033[0;30;47m▀ \033[0;1;37;40m▄\033[0m\n"},
      {"no colour: reversed where the page is light", {false, 0, 0}, true, "\033[0;7m▀ \033[0m▄\033[0m\n"},
      {"no attributes at all", {false, 0, 0}, false, "▀ ▄\n"},
  };
  for (const auto& c : cases) {
    InlineWindow window = window_of(3, 25, 0, 0, GraphicsKind::symbols);
    window.colours = c.colours;
    window.attributes = c.attributes;
    const auto pieces = pc::host::inline_symbol_pieces(frame, window);
    ASSERT_EQ(pieces.size(), 1u) << c.what;
    EXPECT_EQ(pieces[0].body, c.expected) << c.what;
    EXPECT_EQ(pieces[0].lead, "\r") << c.what;
    EXPECT_EQ(pieces[0].cleanup, c.attributes ? "\033[0m\r\n" : "\r\n") << c.what;
  }
}

}  // namespace
