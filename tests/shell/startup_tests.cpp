// What start-up leaves for the rest of the run: the screen and its panel, the cursor, the
// message for a current directory it cannot read, and the settings the first conversion uses.
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "host_base/key_words.h"
#include "pc/dos/runtime.h"
#include "shell/drawing_steps.h"
#include "shell_fixture.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace {

namespace fs = std::filesystem;
using shell::names;
using textui::kNormalBg;
using textui::kNormalFg;
using textui::kScreenColumns;
namespace keys = pc::keys;

// The panel's rows on the screen.
constexpr int kPanelTop = 14;
constexpr int kPanelBottom = 22;

// A folder whose DOS name ("C:\..." in capitals) is exactly `dos_length` characters long,
// built of short lower-case names that DOS shows as they are.
struct DeepFolder {
  explicit DeepFolder(size_t dos_length) {
    fs::path path = fs::temp_directory_path() / ("t" + std::to_string(::getpid() % 10'000'000));
    root = path;
    auto dos_size = [](const fs::path& p) { return 2 + p.string().size(); };
    // Each component costs its name and a backslash; the last one needs at least one letter.
    for (size_t left = dos_length - dos_size(path); left > 9; left = dos_length - dos_size(path)) {
      path /= left == 10 ? "abcdefg" : "abcdefgh";
    }
    path /= std::string(dos_length - dos_size(path) - 1, 'z');
    fs::create_directories(path);
    folder = path.string();
  }
  ~DeepFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string dos_name() const {
    std::string name = "C:" + folder;
    std::replace(name.begin(), name.end(), '/', '\\');
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return name;
  }
  fs::path root;
  std::string folder;
};

std::string padded(const std::string& text) { return text + std::string(kScreenColumns - text.size(), ' '); }

// Letters in colours on the shown page and on page 1, where start-up builds its screen.
void scribble_on_two_pages(pc::Machine& machine) {
  auto cells = machine.far_span(machine.text_segment(), 0, 2 * pc::memory_map::kTextPageBytes);
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = uint8_t('A' + (i / 2) % 26);
    cells[i + 1] = uint8_t(1 + (i / 2) % 15);
  }
}

// The first cell, as "row,column", whose attribute is not the normal light grey on black.
std::string first_cell_not_normal(const testing_support::TestMachine& pc) {
  for (int row = 0; row < textui::kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      if (pc.attribute(row, column) != 0x07) return std::to_string(row) + "," + std::to_string(column);
    }
  }
  return "";
}

class StartupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (machine_) shell_testing::close_shell_windows();
    textui::idle_hook = [] {};
    textui::animation_step = 1;
  }
  // A fresh machine started in the folder, and fresh program state, not yet started up.
  testing_support::TestMachine& machine_in(const std::string& folder, bool monochrome = false) {
    if (machine_) shell_testing::close_shell_windows();
    machine_.reset();
    shell::reset_globals();
    machine_.emplace(shell_testing::config_in(folder, monochrome));
    shell_testing::watched = &machine_->machine;
    return *machine_;
  }
  std::optional<testing_support::TestMachine> machine_;
};

TEST_F(StartupTest, TheScreenIsClearedToThePanelAndTheCursorHidden) {
  DeepFolder folder(40);
  ASSERT_EQ(folder.dos_name().size(), 40u);
  testing_support::TestMachine& pc = machine_in(folder.folder);
  scribble_on_two_pages(pc.machine);
  textui::cursor_show();
  shell::startup();
  const std::vector<std::string> panel = {"",
                                          "",
                                          "",
                                          "Current Directory: " + folder.dos_name(),
                                          "Output type:       B & W (640x200)",
                                          "Output Color:      Black & White Reversed",
                                          "View File:         View Input File",
                                          "",
                                          ""};
  for (int row = 0; row < textui::kScreenRows; ++row) {
    const bool in_panel = row >= kPanelTop && row <= kPanelBottom;
    EXPECT_EQ(pc.line(row), padded(in_panel ? panel[size_t(row - kPanelTop)] : "")) << "row " << row;
  }
  EXPECT_EQ(first_cell_not_normal(pc), "");
  EXPECT_FALSE(pc.cursor().visible);
}

TEST_F(StartupTest, LaterOutputIsShownAndWindowsOpenAndCloseAtOnce) {
  testing_support::TestMachine& pc = machine_in(fs::temp_directory_path().string());
  shell::startup();
  // Start-up builds its screen on page 1; what comes after must reach the page shown.
  textui::print_at(0, 0, kNormalFg, kNormalBg, "later");
  EXPECT_EQ(pc.text(0, 0, 5), "later");
  textui::Window* window =
      textui::win_open(4, 20, 12, 50, textui::kFrameSingle, kNormalFg, kNormalBg, kNormalFg, kNormalBg);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(textui::win_close(window), 0) << "no frames of an animation";
}

TEST_F(StartupTest, ACurrentDirectoryOfMoreThan59IsLeftEmptyWithTheRangeMessage) {
  struct Case {
    size_t dos_length;
    bool shown;
  };
  for (const Case& c : {Case{59, true}, Case{60, false}, Case{70, false}}) {
    SCOPED_TRACE(c.dos_length);
    DeepFolder folder(c.dos_length);
    ASSERT_EQ(folder.dos_name().size(), c.dos_length);
    testing_support::TestMachine& pc = machine_in(folder.folder);
    shell_testing::shown_lines.clear();
    textui::idle_hook = shell_testing::remember_screen;
    if (!c.shown) {
      pc.presenter.pause(2);
      pc.presenter.push_key(keys::kEnter);
    }
    shell::startup();
    EXPECT_EQ(pc.presenter.keys_left(), 0u);
    if (c.shown) {
      EXPECT_EQ(pc.line(17), padded("Current Directory: " + folder.dos_name()));
      EXPECT_TRUE(shell_testing::shown_lines.empty()) << "no message";
    } else {
      EXPECT_EQ(pc.line(17), padded("Current Directory:"));
      ASSERT_EQ(shell_testing::shown_lines.size(), 25u);
      const std::string range_text = pc::dos::runtime::error_text(ERANGE);
      EXPECT_EQ(shell_testing::shown_lines[13].substr(20, 5 + range_text.size()), "│  " + range_text);
      EXPECT_EQ(shell_testing::shown_lines[17], padded("Current Directory:")) << "box before the empty line";
      EXPECT_EQ(pc.line(13), std::string(kScreenColumns, ' ')) << "and gone after it";
    }
  }
}

TEST_F(StartupTest, AMonochromeDisplayHidesTheCursorByItsOwnShape) {
  testing_support::TestMachine& pc = machine_in(fs::temp_directory_path().string(), true);
  shell::startup();
  EXPECT_EQ(pc.line(18), padded("Output type:       B & W (640x200)"));
  EXPECT_FALSE(pc.cursor().visible);
  EXPECT_EQ(pc.cursor().first_line, 13);
}

// A drawing of one cell (a full line on top, a blob, two dots at the bottom): the header for
// one cell across and one in all, then the cell's record.
std::vector<uint8_t> one_cell_drawing() {
  const auto header = convert::drawing_header_bytes(1, 1);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint8_t byte : {0xFF, 0xFF, 0x00, 0x18, 0x3C, 0x3C, 0x18, 0x00, 0x81}) bytes.push_back(byte);
  return bytes;
}

// What dgxconv writes for the drawing in black and white at 640x200, reversed.
std::vector<uint8_t> black_and_white_reversed(const std::vector<uint8_t>& drawing) {
  convert::MemorySource source(drawing);
  convert::VectorSink sink;
  convert::ConversionSettings settings;
  settings.output_type = convert::OutputType::black_and_white;
  settings.reversed = true;
  std::vector<uint8_t> work;
  EXPECT_TRUE(convert::drawing_to_pcx(source, sink, settings, work).status.ok());
  return sink.bytes;
}

TEST_F(StartupTest, TheFirstConversionIsShownFirstAndWrittenBlackAndWhite640Reversed) {
  DeepFolder folder(30);
  const std::vector<uint8_t> drawing = one_cell_drawing();
  std::ofstream(fs::path(folder.folder) / "ONE.DGX", std::ios::binary)
      .write(reinterpret_cast<const char*>(drawing.data()), std::streamsize(drawing.size()));
  testing_support::TestMachine& pc = machine_in(folder.folder);
  shell::startup();

  std::snprintf(names.input_name, sizeof names.input_name, "ONE.DGX");
  pc.presenter.pause(3);
  pc.presenter.push_key(keys::kEscape);  // leaves the viewer
  pc.presenter.push_key(keys::for_ascii('y'));
  shell::drawing_preview();
  const std::vector<uint8_t>& modes = pc.presenter.modes_set();
  EXPECT_NE(std::find(modes.begin(), modes.end(), 6), modes.end()) << "viewed in 640x200 black and white";

  std::snprintf(names.output_name, sizeof names.output_name, "ONE.PCX");
  pc.presenter.pause(3);
  pc.presenter.push_key(keys::kSpace);  // after the message of success
  shell::drawing_to_pcx();
  EXPECT_EQ(pc.presenter.keys_left(), 0u);
  std::ifstream written(fs::path(folder.folder) / "ONE.PCX", std::ios::binary);
  const std::vector<uint8_t> output{std::istreambuf_iterator<char>(written), {}};
  EXPECT_EQ(output, black_and_white_reversed(drawing));
}

}  // namespace
