// The presenter's graphics face on real terminals: symbols in tmux, the probe answered on
// a pseudo-terminal as xterm and kitty would, and sixel pixels in xterm under Xvfb, seen
// through screenshots.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_decoders.h"
#include "required_tools.h"
#include "tmux_session.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;
using e2e::TmuxSession;
using Clock = std::chrono::steady_clock;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// ---- symbols in tmux ----

// The graphics demo, or the previews' viewer on a sample (FULLPAGE.PCX: 640x768 for CGA 640x200).
const std::vector<std::string> kGraphicsDemo = {GRAPHICS_DEMO_PATH};
// The sample is named without a folder, so whatever runs this command must start it in the samples
// folder: in_samples does that for tmux, and a chdir spawn action does it for xterm.
const std::vector<std::string> kViewerDemo = {VIEWER_DEMO_PATH, "FULLPAGE.PCX"};

e2e::TmuxOptions in_samples(int columns = 80, int rows = 25) {
  e2e::TmuxOptions options;
  options.working_directory = TRAXIM_SAMPLES_DIR;
  options.columns = columns;
  options.rows = rows;
  return options;
}

// The program starts as soon as this object is built, in the samples folder. Nothing is known to
// be drawn until ready() returns true, so tests assert that before they capture or send keys.
struct TmuxDemo {
  explicit TmuxDemo(const std::vector<std::string>& command = kGraphicsDemo, int columns = 80, int rows = 25)
      : session(command, in_samples(columns, rows)) {}
  // " text" ends the "pid N text" line on the bottom row, which graphics_demo writes last, so
  // seeing it means the rest of its text screen is already there.
  bool ready() const { return session.started() && session.wait_for(" text"); }
  // Works only while the text screen shows, since graphics replaces the row that holds the number.
  // It gives 0 when no such line comes; check for that before calling kill, where 0 means the
  // caller's whole process group.
  pid_t pid() const {
    const auto line = session.wait_for_line("pid ");
    // The 4 skips "pid ", and atol stops at the blank before "text": "pid 1234 text" gives 1234.
    return line ? pid_t(std::atol(line->c_str() + 4)) : 0;
  }
  TmuxSession session;
};

TEST(GraphicsInTmux, HintTextsAreTextAndEscGivesTheTextScreenBackExactly) {
  TmuxDemo demo;
  ASSERT_TRUE(demo.ready());
  // Taken with attributes, so that the comparison after ESC also catches a wrong colour and not
  // just a wrong character.
  const std::string text_screen = demo.session.capture_with_attributes();
  demo.session.send_key("g");
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  const std::vector<std::string> lines = demo.session.lines();
  ASSERT_GE(lines.size(), 24u);
  EXPECT_TRUE(lines[22].starts_with("DEMO.DGX       Press ESC to continue...")) << lines[22];
  EXPECT_TRUE(lines[23].starts_with("Press cursor keys, page keys to scroll")) << lines[23];
  EXPECT_FALSE(contains(demo.session.capture(), "graphics demo")) << "the text screen is gone";

  demo.session.send_key("Escape");
  ASSERT_TRUE(demo.session.wait_for("graphics demo"));
  // The awaited title is near the top of the screen, so it can show while the rows below are still
  // being written. The exact comparison needs the whole screen, hence the pause.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(demo.session.capture_with_attributes(), text_screen);
}

TEST(GraphicsInTmux, ThePreviewsViewerShowsItsHintsAsTextAndGivesTheScreenBack) {
  TmuxDemo demo(kViewerDemo);
  ASSERT_TRUE(demo.ready());
  const std::string text_screen = demo.session.capture_with_attributes();
  demo.session.send_key("v");
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  std::vector<std::string> lines = demo.session.lines();
  ASSERT_GE(lines.size(), 24u);
  EXPECT_TRUE(lines[22].starts_with("FULLPAGE.PCX   Press ESC to continue...")) << lines[22];
  EXPECT_TRUE(lines[23].starts_with("Press cursor keys, page keys to scroll")) << lines[23];
  const std::string first = demo.session.capture();
  // Sent ahead of Ctrl-End so that the change awaited below can come only from the vertical move.
  demo.session.send_key("End");  // nothing to move sideways: the same frame
  demo.session.send_key("C-End");
  // The hints read the same before and after the move, so no text can be waited for. The loop
  // polls for any difference from the first capture, and at the deadline it falls through to the
  // check, which then fails with its message.
  const auto give_up = Clock::now() + 5s;
  while (demo.session.capture() == first && Clock::now() < give_up) std::this_thread::sleep_for(20ms);
  EXPECT_NE(demo.session.capture(), first) << "the view at the page's foot";
  lines = demo.session.lines();
  EXPECT_TRUE(lines[22].starts_with("FULLPAGE.PCX   Press ESC to continue...")) << lines[22];

  demo.session.send_key("Escape");
  ASSERT_TRUE(demo.session.wait_for("viewer demo"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(demo.session.capture_with_attributes(), text_screen);
}

// Covers two causes of a redraw: a key that moves the window down the page, and a change of
// terminal size that first makes the window too small and then large enough again.
TEST(GraphicsInTmux, AScrollStepAndAResizeRedrawTheFrame) {
  TmuxDemo demo;
  ASSERT_TRUE(demo.ready());
  demo.session.send_key("g");
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  const std::string first = demo.session.capture();
  demo.session.send_key("Down");
  const auto give_up = Clock::now() + 5s;
  while (demo.session.capture() == first && Clock::now() < give_up) std::this_thread::sleep_for(20ms);
  const std::string scrolled = demo.session.capture();
  EXPECT_NE(scrolled, first) << "the window moved down the page";
  EXPECT_TRUE(contains(scrolled, "Press ESC to continue..."));

  // Below 80 x 25 a message replaces the picture. The demo gets no key in between, so the frame
  // that returns at 90 x 28 is redrawn by the presenter alone.
  demo.session.resize(60, 20);
  ASSERT_TRUE(demo.session.wait_for("at least 80 x 25"));
  demo.session.resize(90, 28);
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  EXPECT_FALSE(contains(demo.session.capture(), "at least 80 x 25"));
  // The frame takes the whole 90x28 window: line 179 of 200, the texts' middle, is row 25.
  EXPECT_EQ(demo.session.lines().at(25).substr(0, 8), "DEMO.DGX");
}

// The last column any of the lines reaches with something other than blanks.
size_t widest(const std::vector<std::string>& lines) {
  // Assumes that each character takes one cell. UTF-8 bytes of the form 10xxxxxx are skipped, so a
  // block symbol of three bytes counts as one column and not three.
  size_t widest = 0;
  for (const std::string& line : lines) {
    // column counts the characters so far and last remembers the count at the latest non-blank
    // one. For "ab  c " they end at 6 and 5: inner blanks count, trailing ones do not. An empty or
    // blank line gives 0.
    size_t column = 0;
    size_t last = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // inside a character
      ++column;
      if (line[i] != ' ') last = column;
    }
    widest = std::max(widest, last);
  }
  return widest;
}

TEST(GraphicsInTmux, ALargeWindowIsFilledTheHintsAtTheirScaledCellsAndEscLeavesTheRestBlank) {
  TmuxDemo demo(kGraphicsDemo, 160, 50);
  ASSERT_TRUE(demo.ready());
  const std::string text_screen = demo.session.capture_with_attributes();
  demo.session.send_key("g");
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  const std::vector<std::string> lines = demo.session.lines();
  ASSERT_EQ(lines.size(), 50u);
  // The texts' middle line, 179 of 200, is row 44 of 50; the press hint starts at pixel 120.
  EXPECT_TRUE(lines[44].starts_with("DEMO.DGX" + std::string(22, ' ') + "Press ESC to continue...")) << lines[44];
  EXPECT_TRUE(lines[47].starts_with("Press cursor keys, page keys to scroll")) << lines[47];
  // Only the first 40 rows are measured, to keep the hints out: the line art fills 170 of 200
  // lines, or 42 whole rows here. The page has ink in its last pixel column on every line, so the
  // art should reach close to column 160.
  EXPECT_GT(widest(std::vector<std::string>(lines.begin(), lines.begin() + 40)), 150u) << demo.session.capture();

  demo.session.send_key("Escape");
  ASSERT_TRUE(demo.session.wait_for("graphics demo"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(demo.session.capture_with_attributes(), text_screen);
  const std::vector<std::string> back = demo.session.lines();
  // The text screen is 80 x 25 in the corner of a 160 x 50 window. These two checks look at the
  // area to its right and below it, where symbols of the larger frame could stay behind.
  EXPECT_LE(widest(back), 80u) << "nothing beside the text screen";
  EXPECT_EQ(widest(std::vector<std::string>(back.begin() + 25, back.end())), 0u) << "nothing below it";
}

TEST(GraphicsInTmux, GrowingTheWindowWhileViewingRedrawsAtTheNewSize) {
  TmuxDemo demo;
  ASSERT_TRUE(demo.ready());
  demo.session.send_key("g");
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  EXPECT_TRUE(demo.session.lines().at(22).starts_with("DEMO.DGX")) << demo.session.capture();
  // The hint text is already on the screen, so waiting for it would succeed at once. The sign of a
  // redraw is DEMO.DGX moving from row 22 to row 44, the row it has at 50 rows.
  demo.session.resize(160, 50);
  const auto give_up = Clock::now() + 5s;
  while (!demo.session.lines().at(44).starts_with("DEMO.DGX") && Clock::now() < give_up)
    std::this_thread::sleep_for(20ms);
  const std::vector<std::string> lines = demo.session.lines();
  EXPECT_TRUE(lines.at(44).starts_with("DEMO.DGX")) << demo.session.capture();
  EXPECT_GT(widest(std::vector<std::string>(lines.begin(), lines.begin() + 40)), 150u) << demo.session.capture();
}

TEST(GraphicsInTmux, KilledInGraphicsLeavesTheTerminalRestored) {
  TmuxDemo demo;
  ASSERT_TRUE(demo.ready());
  // Read before "g" is sent, because the line with the number is gone once graphics shows.
  const pid_t pid = demo.pid();
  ASSERT_GT(pid, 0);
  demo.session.send_key("g");
  ASSERT_TRUE(demo.session.wait_for("Press ESC to continue..."));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const auto ended = demo.session.wait_for_exit();
  ASSERT_TRUE(ended.has_value());
  // The shell's way to report death by a signal: 128 + 15 = 143. The demo must therefore restore
  // the terminal and still end by the signal, not by a normal exit.
  EXPECT_EQ(ended->status, 128 + SIGTERM);
  // The blanks around the name matter: a mode that is off is listed with a minus, as "-echo", and
  // a search for "echo" alone would match that too.
  EXPECT_TRUE(contains(ended->terminal_modes, " echo ")) << ended->terminal_modes;
  EXPECT_TRUE(contains(ended->terminal_modes, " icanon ")) << ended->terminal_modes;
  // Off the alternate screen and with the cursor visible again. The demo hides the cursor on its
  // text screen, so this too has to be undone on the way out.
  EXPECT_EQ(demo.session.pane_format("#{alternate_on}"), "0");
  EXPECT_EQ(demo.session.pane_format("#{cursor_flag}"), "1");
}

// ---- the probe, answered on a pseudo-terminal ----

class PtyDemo {
 public:
  // 80x25 cells of 9x19 pixels unless told; TMUX and TRAXIM_GRAPHICS left out.
  explicit PtyDemo(unsigned short x_pixels = 720, unsigned short y_pixels = 475, unsigned short columns = 80,
                   unsigned short rows = 25) {
    // The pixel sizes are how the program learns its cell size: 720 / 80 = 9 and 475 / 25 = 19.
    // Passing 0 for both plays a terminal that does not report them.
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    size.ws_xpixel = x_pixels;
    size.ws_ypixel = y_pixels;
    // Returns in both processes: 0 in the child, whose standard streams are now the
    // pseudo-terminal, and the child's id in the test, which keeps the master end and plays the
    // terminal.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // The child's surroundings are fixed here, so the result does not depend on where the tests
      // run, for example inside tmux or with a graphics setting exported.
      setenv("TERM", "xterm-256color", 1);
      unsetenv("TMUX");
      unsetenv("TRAXIM_GRAPHICS");
      unsetenv("NO_COLOR");
      execl(GRAPHICS_DEMO_PATH, GRAPHICS_DEMO_PATH, static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit ends the forked copy of the test program without
      // running its exit handlers or flushing its buffers a second time.
      _exit(127);
    }
  }
  ~PtyDemo() {
    // The test for a positive id is needed because kill with -1, the value after a failed fork,
    // would signal every process the user may signal. The waitpid then collects the child so that
    // no zombie stays behind.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  // True once the fork worked, which says nothing about the exec. A program that could not be run
  // shows up later as output that ends early.
  bool started() const { return pid_ > 0; }

  // Everything the program writes until `done` holds for what came, or the time is up.
  std::string read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout = 5s) {
    // Each call starts with an empty string and consumes what it reads. Bytes that arrive in the
    // same read as the awaited ones are returned with them, and a later call does not see them.
    std::string out;
    const auto give_up = Clock::now() + timeout;
    pollfd entry{master_, POLLIN, 0};
    while (!done(out) && Clock::now() < give_up) {
      // Waits in slices of 50 ms so that the deadline is checked even when the program writes
      // nothing.
      if (poll(&entry, 1, 50) <= 0) continue;
      char buffer[65536];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      // The program has ended or closed its side; what came before is still returned for the
      // caller to judge.
      if (count <= 0) break;
      out.append(buffer, size_t(count));
    }
    return out;
  }
  // At the timeout this returns the output without the text, so a caller that depends on the text
  // must look for it in the result.
  std::string read_until_text(std::string_view text) {
    return read_until([&](const std::string& out) { return contains(out, text); });
  }
  // What arrives until the program has been quiet a while.
  std::string read_quietly(std::chrono::milliseconds quiet = 300ms) {
    std::string out;
    pollfd entry{master_, POLLIN, 0};
    while (poll(&entry, 1, int(quiet.count())) > 0) {
      char buffer[65536];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      out.append(buffer, size_t(count));
    }
    return out;
  }
  // The ! is there for GCC, which warns about an ignored result of write even when it is cast to
  // void.
  void type(std::string_view bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

// Asks whether the terminal knows kitty's graphics protocol. The id 31 comes back in the answer,
// as in the reply typed in the kitty test; a terminal without the protocol stays silent.
constexpr std::string_view kKittyQuery = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
// Asks for the device attributes, which terminals with and without graphics answer. Sent after the
// kitty query, its reply marks the end of the probe, so silence on the first question can be
// recognised.
constexpr std::string_view kDeviceAttributes = "\033[c";
// The 4 in the list announces sixel. The kitty test replies without a 4, so there only the answer
// to the kitty query can bring graphics.
constexpr std::string_view kXtermReply = "\033[?63;1;2;4;6;9;15;16;22;28c";

// The sixel image in `bytes`, decoded; an error when there is none.
graphics_decoders::RgbImage sixel_in(const std::string& bytes) {
  // These bytes introduce a sixel image. Text and cursor moves before them are cut off, and if
  // several images came, decoding starts at the first.
  const size_t start = bytes.find("\033P0;1;0q");
  if (start == std::string::npos) return {0, 0, {}, "no sixel image"};
  return graphics_decoders::decode_sixel(std::string_view(bytes).substr(start));
}

// A frame is complete when an image has begun and the last bytes read are the string terminator.
// This relies on the image being the last thing written for a frame; without the ends_with part, a
// half-read image would go to the decoder.
bool ends_image(const std::string& out) { return contains(out, "\033P0;1;0q") && out.ends_with("\033\\"); }

TEST(GraphicsProbe, XtermsAnswerGivesSixelFramesOfTheScreen) {
  PtyDemo demo;
  ASSERT_TRUE(demo.started());
  const std::string query = demo.read_until_text(kDeviceAttributes);
  EXPECT_TRUE(contains(query, kKittyQuery)) << "the kitty query goes first";
  demo.type(kXtermReply);
  ASSERT_TRUE(contains(demo.read_until_text(" text"), "graphics demo"));
  demo.type("g");
  const std::string frame = demo.read_until(ends_image);
  const graphics_decoders::RgbImage image = sixel_in(frame);
  ASSERT_EQ(image.error, "");
  // The image is as wide as the window, 80 * 9 = 720, but leaves out the bottom row: 24 * 19 = 456
  // lines, which is also 76 whole sixel bands of 6 lines.
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 456);
  const std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
  EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xFFFFFF})) << "the screen's two colours, every pixel set";
  int bar_white = 0;
  int image_white = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // A 4:3 screen 456 lines high is 608 pixels wide. Centred in 720 it leaves 112 / 2 = 56
      // pixels on each side, so the picture runs from 56 to 663.
      const bool in_bar = x < 56 || x >= 664;
      (in_bar ? bar_white : image_white) += image.at(x, y) == 0xFFFFFF;
    }
  }
  EXPECT_EQ(bar_white, 0) << "the bars beside the 4:3 screen are black";
  EXPECT_GT(image_white, 1000) << "the line art";

  demo.type("\033[B");  // Down
  const graphics_decoders::RgbImage scrolled = sixel_in(demo.read_until(ends_image));
  ASSERT_EQ(scrolled.error, "");
  EXPECT_NE(scrolled.pixels, image.pixels);
  demo.type("\033");
  const std::string back = demo.read_until_text("graphics demo");
  EXPECT_TRUE(contains(back, "graphics demo"));
  EXPECT_FALSE(contains(back, "\033P")) << "no pixels once the text is back";
}

// xterm shows sixel images up to its maxGraphicSize, 1000x1000 unless set: asked, it says so,
// and a large window gets a frame of that size in its middle.
TEST(GraphicsProbe, ASixelTerminalsLargestImageBoundsTheFrameInALargeWindow) {
  // 1800 / 200 = 9 and 1140 / 60 = 19, so the cells are those of the other tests and only the
  // window is larger.
  PtyDemo demo(1800, 1140, 200, 60);
  ASSERT_TRUE(demo.started());
  demo.read_until_text(kDeviceAttributes);
  demo.type(kXtermReply);
  // The second round of the probe, sent once sixel is known: a request for the largest sixel
  // image, again followed by the attributes request, so that a terminal that ignores the first
  // part still ends the wait.
  const std::string asked = demo.read_until_text("\033[?2;4;0S\033[c");
  ASSERT_TRUE(contains(asked, "\033[?2;4;0S\033[c")) << "the largest image asked for";
  // Plays a terminal that grants 1000 x 1000 and then answers the closing attributes request.
  demo.type("\033[?2;0;1000;1000S\033[?63;1;2;4;6;9;15;16;22;28c");
  ASSERT_TRUE(contains(demo.read_until_text(" text"), "graphics demo"));
  demo.type("g");
  // The raw output is kept because the last check needs the cursor move just before the image.
  // Cursor positions count from 1: (200 - 112) / 2 = 44 cells to the left give column 45, and (59
  // - 53) / 2 = 3 rows above give row 4.
  const std::string frame = demo.read_until(ends_image);
  const graphics_decoders::RgbImage image = sixel_in(frame);
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.width, 1000);
  // A sixel band is 6 lines high, and 1000 / 6 leaves 166 whole bands: 166 * 6 = 996.
  EXPECT_EQ(image.height, 996) << "1000 lines cut to whole bands";
  // 1000 pixels are 112 cells of 200, 996 lines 53 rows of the 59 above the last.
  EXPECT_TRUE(contains(frame, "\033[4;45H\033P0;1;0q")) << "drawn from the cell that centres it";
}

TEST(GraphicsProbe, KittysAnswerGivesPngFramesThatLeavingDeletes) {
  PtyDemo demo;
  ASSERT_TRUE(demo.started());
  demo.read_until_text(kDeviceAttributes);
  demo.type("\033_Gi=31;OK\033\\\033[?62;22c");
  demo.read_until_text(" text");
  demo.type("g");
  // The picture comes in chunks, and m=0 marks the last one. The frame is complete only when the
  // terminator after that mark has arrived too.
  const std::string frame = demo.read_until([](const std::string& out) {
    const size_t last = out.find("m=0;");
    return last != std::string::npos && out.find("\033\\", last) != std::string::npos;
  });
  const size_t start = frame.find("\033_Ga=T");
  ASSERT_NE(start, std::string::npos) << frame.substr(0, 200);
  // Cuts from the first chunk's start through the last chunk's terminator; the 2 includes the two
  // bytes of that terminator. Text around the picture stays out of the decoder and of the size
  // check below.
  const std::string transmission = frame.substr(start, frame.find("\033\\", frame.find("m=0;")) + 2 - start);
  const auto sent = graphics_decoders::decode_kitty(transmission);
  ASSERT_EQ(sent.error, "");
  const graphics_decoders::RgbImage image = graphics_decoders::decode_png(sent.payload);
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 456);
  // Shows that the picture is compressed: 720 * 456 pixels at 3 bytes are 984,960 bytes even
  // before base64 adds a third.
  EXPECT_LT(transmission.size(), 100u * 1024);

  demo.type("\033");
  const std::string back = demo.read_until_text("graphics demo");
  // Kitty keeps images apart from the text, so writing text over one does not remove it; it has to
  // be deleted by its id. q=2 asks for no reply, which would otherwise arrive as keyboard input.
  EXPECT_TRUE(contains(back, "\033_Ga=d,d=I,q=2,i=7301\033\\")) << "the image deleted";
}

TEST(GraphicsProbe, KeysTypedDuringTheProbeAreReadAfterIt) {
  PtyDemo demo;
  ASSERT_TRUE(demo.started());
  demo.read_until_text(kDeviceAttributes);
  // Typed ahead of the reply, so the program meets this key while it is looking for the terminal's
  // answer. It has to keep the key for later and not drop it with the reply's bytes.
  demo.type("g");
  demo.type(kXtermReply);
  // The condition is tested again on the result, since read_until also returns at its timeout.
  EXPECT_TRUE(ends_image(demo.read_until(ends_image))) << "the g went to graphics";
}

TEST(GraphicsProbe, NoAnswerMeansSymbolsAfterAShortWait) {
  PtyDemo demo;
  ASSERT_TRUE(demo.started());
  // Taken before the query is read, so the measured time includes the program's start as well as
  // its wait for an answer.
  const auto asked = Clock::now();
  demo.read_until_text(kDeviceAttributes);
  ASSERT_TRUE(contains(demo.read_until_text(" text"), "graphics demo"));
  EXPECT_LT(Clock::now() - asked, 3s);
  demo.type("g");
  const std::string frame = demo.read_until_text("Press ESC to continue...");
  EXPECT_TRUE(contains(frame, "Press ESC to continue...")) << "the texts as text";
  EXPECT_FALSE(contains(frame, "\033P")) << "no sixel";
}

TEST(GraphicsProbe, ATerminalThatGivesNoCellSizeGetsSymbols) {
  // The terminal announces sixel below but gives no pixel size. Without the size of a cell a
  // picture cannot be fitted to the rows and columns, so symbols are expected in spite of the
  // reply.
  PtyDemo demo(0, 0);
  ASSERT_TRUE(demo.started());
  demo.read_until_text(kDeviceAttributes);
  demo.type(kXtermReply);
  demo.read_until_text(" text");
  demo.type("g");
  const std::string frame = demo.read_until_text("Press ESC to continue...");
  EXPECT_TRUE(contains(frame, "Press ESC to continue..."));
  EXPECT_FALSE(contains(frame, "\033P"));
}

// ---- sixel in xterm under Xvfb ----

// A screenshot as 0xRRGGBB per pixel.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // Pixels are stored row by row from the top left. There is no range check: callers keep x and y
  // inside the picture.
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  size_t count(uint32_t colour) const { return size_t(std::count(pixels.begin(), pixels.end(), colour)); }
};

// A private X server with one xterm -ti vt340 of 80x25 cells (or as many as asked) of 9x19
// pixels running the demo; screenshots take its window without the X border, so cells start
// 2 pixels in.
class XtermDemo {
 public:
  static constexpr const char* kTools[] = {"Xvfb", "xterm", "xdotool", "import"};

  static std::string missing_tool() {
    for (const char* tool : kTools) {
      if (!e2e::in_path(tool)) return tool;
    }
    return "";
  }

  // These sizes belong to the font and point size given to xterm in the constructor. Another font
  // would shift the crop of the screenshots and each pixel position the tests compute from them.
  static constexpr int kCellWidth = 9;
  static constexpr int kCellHeight = 19;
  static constexpr int kInnerBorder = 2;

  // Builds up in steps that depend on each other: server, a first client, xterm, its visible
  // window, the pointer on it. A step that fails leaves its reason in failure_ and started_ false,
  // so check started() before using the object.
  explicit XtermDemo(const std::vector<std::string>& command, int columns = 80, int rows = 25)
      : columns_(columns), rows_(rows) {
    environment_ = e2e::environment_without({"TMUX", "TRAXIM_GRAPHICS=", "DISPLAY=", "LC_ALL=", "NO_COLOR="});
    environment_.emplace_back("LC_ALL=C.UTF-8");
    // A display number of its own (servers that pick one side by side can collide); one
    // left by another server is skipped.
    for (int attempt = 0; attempt < 5 && !start_server(100 + (getpid() + attempt * 7919) % 30000); ++attempt) {
      // Stops what the failed attempt left and resets the id, so that the destructor does not stop
      // it again. The step of 7919 moves the next attempt well away: with process id 4321 the
      // displays are 4421, then 12340.
      e2e::stop(std::exchange(server_, -1));
    }
    if (display_.empty()) {
      failure_ = "Xvfb did not start";
      return;
    }
    // Added only now that the number is known. The tools and xterm started from here on use this
    // environment, so they reach the private server and not the user's screen.
    environment_.push_back("DISPLAY=:" + display_);
    if (!accepts_clients()) {
      failure_ = "Xvfb on :" + display_ + " takes no clients";
      return;
    }
    const std::string geometry = std::to_string(columns) + "x" + std::to_string(rows) + "+0+0";
    // The vt340 setting makes xterm offer sixel. -hold keeps the window after its program ends,
    // which the test that kills the demo needs. -e must come last, as what follows it is the
    // command to run.
    std::vector<std::string> arguments = {"xterm",     "-ti",    "vt340", "-fa", "DejaVu Sans Mono", "-fs", "11",
                                          "-geometry", geometry, "-hold", "-e"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    posix_spawn_file_actions_t in_samples;
    posix_spawn_file_actions_init(&in_samples);
    // Changes the folder in the child only; the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&in_samples, TRAXIM_SAMPLES_DIR);
    xterm_ = e2e::spawn(arguments, environment_, &in_samples);
    posix_spawn_file_actions_destroy(&in_samples);
    if (xterm_ <= 0) {
      failure_ = "xterm did not start";
      return;
    }
    // Without a window manager the keyboard goes to the window under the pointer: once
    // xterm's window shows, the pointer is put on it.
    int found = -1;
    // xdotool's exit status is 0 once a visible window matches. The loop ends at the first match
    // or after 10 s, and found then tells which it was.
    for (auto give_up = Clock::now() + 10s; found != 0 && Clock::now() < give_up; std::this_thread::sleep_for(100ms)) {
      found = quietly({"xdotool", "search", "--onlyvisible", "--class", "xterm"});
    }
    // xterm sits in the top left corner, so the point 100,100 is inside it at the sizes used here.
    // --sync waits until the pointer has moved, so a key sent next goes to the right window.
    if (found == 0) found = quietly({"xdotool", "mousemove", "--sync", "100", "100"});
    started_ = found == 0;
    if (!started_) {
      failure_ = "no xterm window to type into on :" + display_ + (kill(xterm_, 0) == 0 ? "" : " (xterm ended)") +
                 (waitpid(server_, nullptr, WNOHANG) == 0 ? " server alive" : " server gone");
    }
  }
  // xterm goes first, while its server still runs. This also runs after a failed start, when
  // either id can still be -1.
  ~XtermDemo() {
    e2e::stop(xterm_);
    e2e::stop(server_);
  }
  bool started() const { return started_; }
  const std::string& failure() const { return failure_; }

  // Waits for xdotool to finish, so keys from successive calls are sent in order. That the program
  // has reacted has to be seen on the screen.
  void key(const std::string& name) {
    const pid_t pid = e2e::spawn({"xdotool", "key", name}, environment_);
    if (pid > 0) e2e::wait_for_exit(pid);
  }

  std::optional<Screenshot> screenshot() {
    const std::string path = testing::TempDir() + "xterm-" + std::to_string(getpid()) + ".ppm";
    // For 80 x 25 this is 724x479: 720 by 475 pixels of cells and 2 pixels of inner border on each
    // side. The +1+1 steps over the one-pixel X border.
    const std::string crop = std::to_string(columns_ * kCellWidth + 2 * kInnerBorder) + "x" +
                             std::to_string(rows_ * kCellHeight + 2 * kInnerBorder) + "+1+1";
    const pid_t pid =
        e2e::spawn({"import", "-window", "root", "-crop", crop, "-depth", "8", "ppm:" + path}, environment_);
    if (pid <= 0 || e2e::wait_for_exit(pid) != 0) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::remove(path.c_str());  // read through the open stream
    std::string magic;
    Screenshot shot;
    int depth = 0;
    file >> magic >> shot.width >> shot.height >> depth;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks.
    file.get();
    // Only the binary form with one byte per colour is read, since the size of the buffer and the
    // loop below count on 3 bytes per pixel.
    if (magic != "P6" || depth != 255 || shot.width <= 0 || shot.height <= 0) return std::nullopt;
    std::vector<unsigned char> bytes(size_t(shot.width) * size_t(shot.height) * 3);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) return std::nullopt;
    for (size_t i = 0; i < bytes.size(); i += 3)
      shot.pixels.push_back(uint32_t(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    return shot;
  }

  // Screenshots until one satisfies `wanted`, or the last one at the timeout.
  std::optional<Screenshot> wait_for_screen(const std::function<bool(const Screenshot&)>& wanted,
                                            std::chrono::milliseconds timeout = 10s) {
    const auto give_up = Clock::now() + timeout;
    std::optional<Screenshot> shot;
    // Takes at least one picture. At the timeout the result can be a picture that fails the
    // condition, or nothing if the last attempt failed, so callers test both again.
    do {
      shot = screenshot();
      if (shot && wanted(*shot)) return shot;
      std::this_thread::sleep_for(100ms);
    } while (Clock::now() < give_up);
    return shot;
  }

  // The demo, a child of xterm.
  pid_t demo_pid() const {
    // Linux lists the direct children of a thread here. If the file cannot be read or is empty,
    // pid stays 0, which callers must rule out before they pass it to kill.
    std::ifstream children("/proc/" + std::to_string(xterm_) + "/task/" + std::to_string(xterm_) + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

 private:
  // Said ready, a server under load can still refuse the first clients for a moment.
  bool accepts_clients() {
    for (auto give_up = Clock::now() + 10s; Clock::now() < give_up; std::this_thread::sleep_for(50ms)) {
      // Asking for the pointer needs a connection to the server but no window, so it can be tried
      // before xterm exists.
      if (quietly({"xdotool", "getmouselocation"}) == 0) return true;
    }
    return false;
  }

  // A tool's exit status, its output dropped.
  int quietly(const std::vector<std::string>& arguments) { return e2e::quietly(arguments, environment_); }

  bool start_server(int display) {
    // The screen must hold the whole window, or the crop would come out smaller. 200 x 60 cells
    // need 1864x1204 with the margin of 64; 80 x 25 would need less than 1024x768, so that size is
    // used. The depth of 24 keeps colours exact.
    const std::string screen = std::to_string(std::max(1024, columns_ * kCellWidth + 64)) + "x" +
                               std::to_string(std::max(768, rows_ * kCellHeight + 64)) + "x24";
    if (!e2e::start_xvfb(display, screen, environment_, server_)) return false;
    // Set only on success: the constructor takes an empty display_ to mean that no attempt worked.
    display_ = std::to_string(display);
    return true;
  }

  int columns_;
  int rows_;
  std::vector<std::string> environment_;
  std::string display_;
  pid_t server_ = -1;
  pid_t xterm_ = -1;
  bool started_ = false;
  std::string failure_;
};

// The demos' title boxes: yellow on blue.
bool shows_text_screen(const Screenshot& shot) { return shot.count(0x0000EE) + shot.count(0x0000CD) > 500; }

// Only black and white inside the canvas, white line art in the 4:3 image, black bars.
bool shows_sixel_frame(const Screenshot& shot) {
  // The loops start at 2 to step over xterm's inner border and cover the 720x456 canvas above the
  // bottom row. They read at fixed positions, so the picture must be of a window of at least 80 x
  // 25 cells.
  size_t white = 0;
  for (int y = 2; y < 2 + 456; ++y) {
    for (int x = 2; x < 2 + 720; ++x) {
      const uint32_t pixel = shot.at(x, y);
      // One pixel of another colour rejects the picture, so a text screen, or a frame that covers
      // only part of it, does not pass.
      if (pixel != 0x000000 && pixel != 0xFFFFFF) return false;
      const bool bar = x < 2 + 56 || x >= 2 + 664;
      if (bar && pixel != 0x000000) return false;
      white += pixel == 0xFFFFFF;
    }
  }
  // Keeps an all-black canvas, which passes both colour checks, from being taken for a frame.
  return white > 5000;
}

class GraphicsInXterm : public testing::Test {
 protected:
  // A skip or a failed assertion in here returns from this function only. Each test therefore
  // checks IsSkipped() and HasFatalFailure() right after the call, before it touches demo_, which
  // may still be empty.
  void start(const std::vector<std::string>& command = kGraphicsDemo, int columns = 80, int rows = 25) {
    const std::string missing = XtermDemo::missing_tool();
    REQUIRE_TOOL(missing.empty(), missing);
    // Built in place and only once the tools are known to be there, because the constructor starts
    // the processes at once.
    demo_.emplace(command, columns, rows);
    ASSERT_TRUE(demo_->started()) << demo_->failure();
  }
  std::optional<XtermDemo> demo_;
};

TEST_F(GraphicsInXterm, SixelShowsAsPixelsAndEscBringsTheTextScreenBackWithNoneLeft) {
  start();
  if (IsSkipped() || HasFatalFailure()) return;
  const auto text = demo_->wait_for_screen(shows_text_screen);
  ASSERT_TRUE(text && shows_text_screen(*text));
  demo_->key("g");
  const auto frame = demo_->wait_for_screen(shows_sixel_frame);
  ASSERT_TRUE(frame && shows_sixel_frame(*frame)) << "no sixel frame in xterm";
  demo_->key("Down");
  // Both conditions are needed: the old frame still passes as a sixel frame until the redraw, and
  // a moment between two frames would differ without being one.
  const auto scrolled = demo_->wait_for_screen(
      [&](const Screenshot& shot) { return shows_sixel_frame(shot) && shot.pixels != frame->pixels; });
  ASSERT_TRUE(scrolled && shows_sixel_frame(*scrolled) && scrolled->pixels != frame->pixels) << "the scroll step";
  demo_->key("Escape");
  const auto back = demo_->wait_for_screen([&](const Screenshot& shot) { return shot.pixels == text->pixels; });
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->pixels == text->pixels) << "the text screen differs from before the graphics";
}

TEST_F(GraphicsInXterm, ThePreviewsViewerShowsAsSixelAndGivesTheTextScreenBack) {
  // The same frame check serves for the viewer, as it asks only for black and white, black side
  // bars and enough white, not for particular lines.
  start(kViewerDemo);
  if (IsSkipped() || HasFatalFailure()) return;
  const auto text = demo_->wait_for_screen(shows_text_screen);
  ASSERT_TRUE(text && shows_text_screen(*text));
  demo_->key("v");
  const auto frame = demo_->wait_for_screen(shows_sixel_frame);
  ASSERT_TRUE(frame && shows_sixel_frame(*frame)) << "no sixel frame of the page";
  demo_->key("Escape");
  const auto back = demo_->wait_for_screen([&](const Screenshot& shot) { return shot.pixels == text->pixels; });
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->pixels == text->pixels) << "the text screen differs from before the viewer";
}

// The box of the pixels of a colour in the cells of a screenshot (inside xterm's border).
struct Box {
  // The defaults describe an empty box: right is one less than left, so width() gives 0, and
  // likewise for the height.
  int left = 0;
  int top = 0;
  int right = -1;  // last column, inclusive
  int bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Box box_of(const Screenshot& shot, uint32_t colour) {
  // Starts inside out, so the first match sets all four edges. If no pixel matches, width and
  // height come out negative and the tests' minimum sizes fail.
  Box box{shot.width, shot.height, -1, -1};
  for (int y = XtermDemo::kInnerBorder; y < shot.height - XtermDemo::kInnerBorder; ++y) {
    for (int x = XtermDemo::kInnerBorder; x < shot.width - XtermDemo::kInnerBorder; ++x) {
      if (shot.at(x, y) != colour) continue;
      // Widens the box just enough to take in this pixel: after (10, 5) and (7, 9) it runs from 7
      // to 10 and from 5 to 9, so it is 4 wide and 5 high.
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
  }
  return box;
}

TEST_F(GraphicsInXterm, ALargeWindowShowsTheScreenLargerCentredInItsOwnColours) {
  constexpr int kColumns = 200;
  constexpr int kRows = 60;
  start(kGraphicsDemo, kColumns, kRows);
  if (IsSkipped() || HasFatalFailure()) return;
  const auto text = demo_->wait_for_screen(shows_text_screen);
  ASSERT_TRUE(text && shows_text_screen(*text));
  // The window's cells, the screen's two colours and nothing else, the line art in white.
  auto frame_shown = [](const Screenshot& shot) {
    size_t white = 0;
    // Stays on the cells, because the border around them belongs to xterm and is not painted by
    // the frame.
    for (int y = XtermDemo::kInnerBorder; y < XtermDemo::kInnerBorder + kRows * XtermDemo::kCellHeight; ++y) {
      for (int x = XtermDemo::kInnerBorder; x < XtermDemo::kInnerBorder + kColumns * XtermDemo::kCellWidth; ++x) {
        const uint32_t pixel = shot.at(x, y);
        if (pixel != 0x000000 && pixel != 0xFFFFFF) return false;
        white += pixel == 0xFFFFFF;
      }
    }
    return white > 20000;
  };
  demo_->key("g");
  const auto frame = demo_->wait_for_screen(frame_shown);
  ASSERT_TRUE(frame && frame_shown(*frame)) << "no sixel frame of only black and white";
  const Box art = box_of(*frame, 0xFFFFFF);
  // 720 by 456 pixels is all that a frame has in an 80 x 25 window, so exceeding both shows that
  // the picture grew with the window.
  EXPECT_GT(art.width(), 80 * XtermDemo::kCellWidth) << "wider than 80 cells";
  EXPECT_GT(art.height(), 24 * XtermDemo::kCellHeight) << "taller than 24 rows";
  // The line art spans the screen's width: its middle is the window's, to a cell. The
  // pixels keep off the last row.
  const int middle = XtermDemo::kInnerBorder + kColumns * XtermDemo::kCellWidth / 2;
  // The middle of the cells is 2 + 1800 / 2 = 902. One cell of tolerance allows for an image that
  // can start only at a cell's edge.
  EXPECT_LE(std::abs((art.left + art.right) / 2 - middle), XtermDemo::kCellWidth) << art.left << "-" << art.right;
  const int above = art.top - XtermDemo::kInnerBorder;
  const int below = XtermDemo::kInnerBorder + (kRows - 1) * XtermDemo::kCellHeight - art.bottom;
  EXPECT_LE(std::abs(above - below), 3 * XtermDemo::kCellHeight) << above << " above, " << below << " below";

  demo_->key("Escape");
  const auto back = demo_->wait_for_screen([&](const Screenshot& shot) { return shot.pixels == text->pixels; });
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->pixels == text->pixels) << "pixels of the frame are left";
}

TEST_F(GraphicsInXterm, KilledInGraphicsLeavesNoPixels) {
  start();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(demo_->wait_for_screen(shows_text_screen));
  demo_->key("g");
  const auto frame = demo_->wait_for_screen(shows_sixel_frame);
  ASSERT_TRUE(frame && shows_sixel_frame(*frame));
  // The signal must go to the demo and not to xterm, whose window has to stay open for the
  // screenshots.
  const pid_t pid = demo_->demo_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // xterm holds its window: the normal screen it started with, white, a cursor, a border.
  const auto after = demo_->wait_for_screen([](const Screenshot& shot) { return shot.count(0x000000) < 3000; });
  ASSERT_TRUE(after);
  // Checked again because the wait also returns at its timeout. The limit is far below what a
  // left-over frame would show: its two side bars alone are 112 * 456 = 51,072 black pixels.
  EXPECT_LT(after->count(0x000000), 3000u) << "pixels of the frame are left";
}

}  // namespace
