// dgxconv show on real terminals: symbols in tmux (the pages one after another with their
// names under them, each terminal's colours, the terminal as found), and on a
// pseudo-terminal with the probe answered as xterm and kitty would: the strips decoded and
// put together are the page at the window's width; Ctrl-C and Ctrl-Z in the middle of an
// image leave no sequence open.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"
#include "graphics_decoders.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using graphics_decoders::RgbImage;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string file_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ---- symbols in tmux ----

e2e::TmuxOptions in_samples(std::string term = "tmux-256color", std::vector<std::string> environment = {},
                            int columns = 80, int rows = 25) {
  e2e::TmuxOptions options;
  options.working_directory = SAMPLES_DIR;
  options.term = std::move(term);
  options.environment = std::move(environment);
  options.columns = columns;
  options.rows = rows;
  return options;
}

// Every line the pane holds, its history included.
std::vector<std::string> all_lines(const e2e::TmuxSession& session) {
  const std::string text = session.tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "e2e"});
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

size_t line_index(const std::vector<std::string>& lines, const std::string& wanted) {
  return size_t(std::find(lines.begin(), lines.end(), wanted) - lines.begin());
}

// A line of 80 cells of block elements, box drawing and blanks.
bool symbol_line(const std::string& line) {
  std::u32string cells;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x80) {
      if (lead != ' ') return false;
      ++i;
      continue;
    }
    if (lead >> 4 != 0xE || i + 2 >= line.size()) return false;
    const char32_t code =
        char32_t(lead & 0x0F) << 12 | char32_t(line[i + 1] & 0x3F) << 6 | char32_t(line[i + 2] & 0x3F);
    if (code < 0x2500 || code > 0x259F) return false;
    i += 3;
  }
  return true;
}

TEST(ShowInTmux, EachPageAtTheWidthWithItsNameUnderAndTheBadFileSaid) {
  e2e::TmuxSession session({DGXCONV_PATH, "show", "PLAN.DGX", "nothere.dgx", "SMALL.PCX"}, in_samples());
  ASSERT_TRUE(session.started());
  const auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended.has_value()) << session.capture();
  EXPECT_EQ(ended->status, 1) << "a file was not shown";
  EXPECT_TRUE(contains(ended->terminal_modes, " echo ")) << ended->terminal_modes;
  EXPECT_TRUE(contains(ended->terminal_modes, " icanon ")) << ended->terminal_modes;
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "1");

  // tmux gives cells of 16x32 pixels: 640x480 takes 30 rows at 80 columns, 320x200 25.
  const std::vector<std::string> lines = all_lines(session);
  const size_t plan = line_index(lines, "PLAN.DGX");
  const size_t error = line_index(lines, "dgxconv: nothere.dgx: 2 - File not found");
  const size_t small = line_index(lines, "SMALL.PCX");
  ASSERT_LT(small, lines.size()) << session.capture();
  EXPECT_EQ(plan, 30u);
  EXPECT_EQ(error, plan + 1);
  EXPECT_EQ(small, error + 26);
  for (size_t i = 0; i < small; ++i) {
    if (i == plan || i == error) continue;
    EXPECT_TRUE(symbol_line(lines[i])) << "line " << i << ": " << lines[i];
  }
  EXPECT_TRUE(std::any_of(lines.begin(), lines.begin() + ptrdiff_t(plan), [](const std::string& line) {
    return !line.empty();
  })) << "the plan's lines";
}

// The characters of a line, as code points.
std::u32string code_points(const std::string& line) {
  std::u32string out;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + size_t(k) < line.size(); ++k) code = code << 6 | (line[i + size_t(k)] & 0x3F);
    out.push_back(code);
    i += size_t(length);
  }
  return out;
}

TEST(ShowInTmux, AWideWindowGetsThePageAtItsWidthInTheSymbolsChosen) {
  const struct {
    const char* what;
    std::vector<std::string> environment;
    char32_t first, last;  // the symbols' range
  } cases[] = {
      {"the default: block elements and box drawing", {}, 0x2500, 0x259F},
      {"TRAXIM_SYMBOLS=braille", {"TRAXIM_SYMBOLS=braille"}, 0x2800, 0x28FF},
  };
  for (const auto& c : cases) {
    e2e::TmuxSession session({DGXCONV_PATH, "show", "PLAN.DGX"}, in_samples("tmux-256color", c.environment, 160, 50));
    ASSERT_TRUE(session.started()) << c.what;
    ASSERT_TRUE(session.wait_for_exit().has_value()) << c.what;
    const std::vector<std::string> lines = all_lines(session);
    const size_t name = line_index(lines, "PLAN.DGX");
    ASSERT_LT(name, lines.size()) << c.what << "\n" << session.capture();
    size_t widest = 0;
    for (size_t i = 0; i < name; ++i) {
      const std::u32string cells = code_points(lines[i]);
      widest = std::max(widest, cells.size());
      for (char32_t cell : cells) {
        EXPECT_TRUE(cell == U' ' || (cell >= c.first && cell <= c.last))
            << c.what << ": U+" << std::hex << unsigned(cell) << " in line " << std::dec << i;
      }
    }
    // 640 pixels at 160 cells; the plan's right wall stands a few cells in from its edge.
    EXPECT_GT(widest, 150u) << c.what;
    EXPECT_LE(widest, 160u) << c.what;
  }
}

TEST(ShowInTmux, SymbolsInTheColoursOfEachKindOfTerminal) {
  const std::regex any_colour(R"(\x1b\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7]|10[0-7])m)");
  const struct {
    const char* what;
    std::string term;
    std::vector<std::string> environment;
    std::string wanted;  // an SGR tmux shows for the page
    bool colours;
  } cases[] = {
      {"256 colours: bright white", "tmux-256color", {}, "\033[107m", true},
      {"8 colours: white", "xterm", {}, "\033[47m", true},
      {"NO_COLOR: reverse video only", "tmux-256color", {"NO_COLOR=1"}, "\033[7m", false},
  };
  for (const auto& c : cases) {
    e2e::TmuxSession session({DGXCONV_PATH, "show", "SMALL.DGX"}, in_samples(c.term, c.environment));
    ASSERT_TRUE(session.started()) << c.what;
    ASSERT_TRUE(session.wait_for_exit().has_value()) << c.what;
    const std::string screen = session.capture_with_attributes();
    EXPECT_TRUE(contains(screen, c.wanted)) << c.what;
    EXPECT_EQ(std::regex_search(screen, any_colour), c.colours) << c.what;
    EXPECT_TRUE(contains(screen, "SMALL.DGX")) << c.what;
  }
}

// ---- on a pseudo-terminal, the probe answered ----

constexpr unsigned short kColumns = 80;
constexpr unsigned short kRows = 25;
constexpr std::string_view kKittyQuery = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
constexpr std::string_view kDeviceAttributes = "\033[c";
constexpr std::string_view kXtermReply = "\033[?63;1;2;4;6;9;15;16;22;28c";
constexpr std::string_view kKittyReply = "\033_Gi=31;OK\033\\\033[?62;22c";

struct PtyWindow {
  unsigned short columns = kColumns;
  unsigned short rows = kRows;
  unsigned short cell_width = 9;
  unsigned short cell_height = 19;
};

// dgxconv show in the samples folder on a pseudo-terminal of its own, as the session leader
// of a terminal with no shell (so a stop it would take is dropped by the kernel).
class PtyShow {
 public:
  PtyShow(const std::vector<std::string>& files, const std::vector<std::string>& environment = {},
          PtyWindow window = {}, bool input_elsewhere = false) {
    winsize size{};
    size.ws_row = window.rows;
    size.ws_col = window.columns;
    size.ws_xpixel = window.columns * window.cell_width;
    size.ws_ypixel = window.rows * window.cell_height;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(SAMPLES_DIR) != 0) _exit(126);
      if (input_elsewhere && freopen("/dev/null", "r", stdin) == nullptr) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      for (const char* name : {"TMUX", "TRAXIM_GRAPHICS", "NO_COLOR"}) unsetenv(name);
      for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
      std::vector<char*> argv = {const_cast<char*>(DGXCONV_PATH), const_cast<char*>("show")};
      for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
      argv.push_back(nullptr);
      execv(DGXCONV_PATH, argv.data());
      _exit(127);
    }
    if (master_ >= 0) tcgetattr(master_, &modes_at_start_);
  }
  ~PtyShow() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }

  // What arrives until `done` holds or the time is up; all of it is kept in output().
  void read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout = 10s) {
    const auto give_up = Clock::now() + timeout;
    pollfd entry{master_, POLLIN, 0};
    while (!done(output_) && Clock::now() < give_up) {
      if (poll(&entry, 1, 50) <= 0) continue;
      char buffer[65536];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) {
        ended_ = true;
        return;
      }
      output_.append(buffer, size_t(count));
    }
  }
  void read_until_text(std::string_view text) {
    read_until([&](const std::string& out) { return contains(out, text); });
  }
  // Everything up to the program's end, and how it ended.
  int read_to_end() {
    read_until([&](const std::string&) { return ended_; }, 20s);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
    return status;
  }
  void type(std::string_view bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  const std::string& output() const { return output_; }
  // The tty's modes are those it had when the program started.
  bool modes_as_found() const {
    termios now{};
    tcgetattr(master_, &now);
    return now.c_lflag == modes_at_start_.c_lflag && now.c_iflag == modes_at_start_.c_iflag &&
           now.c_oflag == modes_at_start_.c_oflag;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  bool ended_ = false;
  std::optional<int> status_;
  termios modes_at_start_{};
};

// The images in `bytes`, in order: each sixel image, or each kitty transmission's PNG.
std::vector<RgbImage> images_in(const std::string& bytes) {
  std::vector<RgbImage> images;
  size_t at = 0;
  while (true) {
    const size_t sixel = bytes.find("\033P", at);
    const size_t kitty = bytes.find("\033_Ga=T", at);
    const size_t start = std::min(sixel, kitty);
    if (start == std::string::npos) break;
    if (start == sixel) {
      const size_t end = bytes.find("\033\\", start);
      if (end == std::string::npos) break;
      images.push_back(graphics_decoders::decode_sixel(std::string_view(bytes).substr(start, end + 2 - start)));
      at = end + 2;
    } else {
      const size_t last = bytes.find("m=0;", start);
      const size_t end = last == std::string::npos ? last : bytes.find("\033\\", last);
      if (end == std::string::npos) break;
      const auto sent = graphics_decoders::decode_kitty(std::string_view(bytes).substr(start, end + 2 - start));
      images.push_back(sent.error.empty() ? graphics_decoders::decode_png(sent.payload)
                                          : RgbImage{0, 0, {}, sent.error});
      at = end + 2;
    }
  }
  return images;
}

// Images one above the other.
RgbImage stacked(const std::vector<RgbImage>& images) {
  RgbImage whole;
  for (const RgbImage& image : images) {
    if (!image.error.empty()) return {0, 0, {}, image.error};
    if (whole.width != 0 && image.width != whole.width) return {0, 0, {}, "strips of different widths"};
    whole.width = image.width;
    whole.height += image.height;
    whole.pixels.insert(whole.pixels.end(), image.pixels.begin(), image.pixels.end());
  }
  return whole;
}

// A drawing's pixels, a set one drawn.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<bool> drawn;
  bool at(int x, int y) const { return drawn[size_t(y) * size_t(width) + size_t(x)]; }
};

Page drawing_page(const std::string& bytes) {
  const auto header = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const auto geometry =
      convert::drawing_page_geometry(header.first(convert::kDrawingHeaderBytes), convert::OutputType::black_and_white);
  if (!geometry.ok()) return {};
  std::vector<uint8_t> bits(geometry.value().page_bytes());
  convert::MemorySource body(header.subspan(convert::kDrawingHeaderBytes));
  if (!convert::decode_drawing_body(body, geometry.value(), bits).ok()) return {};
  Page page{int(geometry.value().page_width), int(geometry.value().page_height), {}};
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      page.drawn.push_back((bits[size_t(y) * geometry.value().bytes_per_row + size_t(x / 8)] >> (7 - x % 8)) & 1);
    }
  }
  return page;
}

// Pixels of the picture other than the page enlarged to it by the nearest pixel, drawn black
// on white.
int differing_from_page(const RgbImage& picture, const Page& page) {
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool drawn =
          page.at(int(int64_t(x) * page.width / picture.width), int(int64_t(y) * page.height / picture.height));
      wrong += picture.at(x, y) != (drawn ? 0x000000u : 0xFFFFFFu);
    }
  }
  return wrong;
}

TEST(ShowOnAPty, TheProbesAnswerGivesStripsThatMakeUpThePageAtTheWindowsWidth) {
  const Page page = drawing_page(file_bytes(fs::path(SAMPLES_DIR) / "FULLPAGE.DGX"));
  ASSERT_EQ(page.width, 640);
  const struct {
    const char* terminal;
    std::string_view reply;
    bool input_elsewhere;  // the terminal is still asked, through /dev/tty
  } cases[] = {
      {"xterm: sixel", kXtermReply, false},
      {"kitty", kKittyReply, false},
      {"xterm, standard input from /dev/null", kXtermReply, true},
  };
  for (const auto& c : cases) {
    PtyShow show({"FULLPAGE.DGX"}, {}, {}, c.input_elsewhere);
    ASSERT_TRUE(show.started());
    show.read_until_text(kDeviceAttributes);
    EXPECT_TRUE(contains(show.output(), kKittyQuery)) << c.terminal << ": the terminal is asked";
    show.type(c.reply);
    const int status = show.read_to_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.terminal;
    const RgbImage picture = stacked(images_in(show.output()));
    ASSERT_EQ(picture.error, "") << c.terminal;
    EXPECT_EQ(picture.width, 720) << c.terminal;
    EXPECT_EQ(picture.height, 864) << c.terminal << ": 640x768 at 720 wide";
    EXPECT_EQ(differing_from_page(picture, page), 0) << c.terminal;
    EXPECT_TRUE(show.output().ends_with("FULLPAGE.DGX\r\n")) << c.terminal << ": the name under the picture";
    EXPECT_TRUE(show.modes_as_found()) << c.terminal;
  }
}

TEST(ShowOnAPty, TraximGraphicsDecidesAndNoAnswerMeansSymbols) {
  const struct {
    const char* what;
    std::vector<std::string> environment;
    bool asked;
    const char* image_start;  // null: symbols
  } cases[] = {
      {"TRAXIM_GRAPHICS=kitty", {"TRAXIM_GRAPHICS=kitty"}, false, "\033_Ga=T"},
      {"TRAXIM_GRAPHICS=sixel", {"TRAXIM_GRAPHICS=sixel"}, false, "\033P"},
      {"TRAXIM_GRAPHICS=symbols", {"TRAXIM_GRAPHICS=symbols"}, false, nullptr},
      {"no answer", {}, true, nullptr},
  };
  for (const auto& c : cases) {
    PtyShow show({"SMALL.DGX"}, c.environment);
    ASSERT_TRUE(show.started());
    const auto start = Clock::now();
    const int status = show.read_to_end();
    EXPECT_LT(Clock::now() - start, 5s) << c.what;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    EXPECT_EQ(contains(show.output(), kDeviceAttributes), c.asked) << c.what;
    if (c.image_start != nullptr) {
      EXPECT_TRUE(contains(show.output(), c.image_start)) << c.what;
      EXPECT_EQ(stacked(images_in(show.output())).height, 450) << c.what << ": 320x200 at 720 wide";
    } else {
      EXPECT_FALSE(contains(show.output(), "\033P")) << c.what;
      EXPECT_FALSE(contains(show.output(), "\033_Ga=T")) << c.what;
      EXPECT_TRUE(contains(show.output(), "\342\226")) << c.what << ": block elements";
    }
    EXPECT_TRUE(show.output().ends_with("SMALL.DGX\r\n")) << c.what;
  }
}

// A drawing of 80x96 cells in a checkerboard of single pixels: line art's runs do not
// shorten it, so its sixel strips are larger than a pseudo-terminal holds.
std::string checkerboard_drawing() {
  std::string bytes;
  for (const auto value : convert::drawing_header_bytes(80, 80 * 96)) bytes.push_back(char(value));
  for (int cell = 0; cell < 80 * 96; ++cell) {
    bytes.push_back(char(convert::kCellRecord));
    for (int line = 0; line < 8; ++line) bytes.push_back(char(line % 2 ? 0x55 : 0xAA));
  }
  return bytes;
}

class ShowInterrupted : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("dgxconv-show-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "CHECKER.DGX", std::ios::binary) << checkerboard_drawing();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // dgxconv show in sixel, stopped in the middle of an image: the program's writes wait once
  // the terminal reads no more, then `key` is typed.
  std::unique_ptr<PtyShow> interrupted_by(std::string_view key) {
    auto show =
        std::make_unique<PtyShow>(std::vector<std::string>{(folder_ / "CHECKER.DGX").string()},
                                  std::vector<std::string>{"TRAXIM_GRAPHICS=sixel"}, PtyWindow{200, 25, 10, 20});
    if (!show->started()) return show;
    show->read_until([](const std::string& out) {
      const size_t start = out.find("\033P");
      return start != std::string::npos && out.size() > start + 20000;
    });
    std::this_thread::sleep_for(300ms);  // the terminal full, the program waits in a write
    show->type(key);
    return show;
  }

  fs::path folder_;
};

// Every sixel image begun is ended before anything else is drawn, and nothing is left open.
bool no_sequence_left_open(const std::string& out) {
  for (size_t start = out.find("\033P"); start != std::string::npos; start = out.find("\033P", start + 2)) {
    const size_t end = out.find("\033\\", start);
    if (end == std::string::npos) return false;
    const size_t next = out.find("\033P", start + 2);
    if (next != std::string::npos && next < end) return false;
  }
  return true;
}

TEST_F(ShowInterrupted, CtrlCEndsTheImageAndTheProgramAsTheSignalWould) {
  auto show = interrupted_by("\x03");
  ASSERT_TRUE(show->started());
  const int status = show->read_to_end();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(no_sequence_left_open(show->output()));
  // After the image's end the cursor goes back below the strip: no image sent after it.
  const size_t last_end = show->output().rfind("\033\\");
  ASSERT_NE(last_end, std::string::npos);
  EXPECT_FALSE(contains(show->output().substr(last_end), "\033P"));
  EXPECT_TRUE(contains(show->output().substr(last_end), "\0338"));
  EXPECT_TRUE(show->modes_as_found());
}

TEST_F(ShowInterrupted, CtrlZEndsTheImageAndTheStripIsDrawnAgain) {
  auto show = interrupted_by("\x1a");
  ASSERT_TRUE(show->started());
  const int status = show->read_to_end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(no_sequence_left_open(show->output()));
  // 640x768 at 2000 wide is 2400 lines: five strips of 24 rows of 20, one of them twice.
  std::vector<RgbImage> images = images_in(show->output());
  EXPECT_EQ(images.size(), 6u);
  size_t whole = 0;
  for (const RgbImage& image : images) whole += image.error.empty() && image.width == 2000 ? 1 : 0;
  EXPECT_GE(whole, 5u) << "each strip drawn whole once";
  EXPECT_TRUE(show->output().ends_with("CHECKER.DGX\r\n"));
}

}  // namespace
