#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include <filesystem>

#include "pc/bios/key_words.h"
#include "pc/dos/runtime.h"
#include "shell/startup.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using shell::names;
using shell::screen;
using shell::settings;
namespace keys = pc::keys;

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

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { shell::reset_globals(); }
  void TearDown() override {
    textui::idle_hook = [] {};
    textui::animation_step = 1;
  }
};

TEST_F(StartupTest, PanelRowsAfterStartUp) {
  DeepFolder folder(40);
  testing_support::TestMachine pc(shell_testing::config_in(folder.folder));
  shell_testing::watched = &pc.machine;
  shell::startup();
  ASSERT_EQ(folder.dos_name().size(), 40u);
  const std::vector<std::string> expected = {
      "", "", "", "Current Directory: " + folder.dos_name(), "Output type:       B & W (640x200)",
      "Output Color:      Black & White Reversed", "View File:         View Input File", "", ""};
  for (int row = 14; row <= 22; ++row) EXPECT_EQ(pc.line(row), padded(expected[size_t(row - 14)])) << "row " << row;
  for (int row = 0; row < 14; ++row) EXPECT_EQ(pc.line(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(pc.attribute(17, 0), 0x07);
  EXPECT_STREQ(names.current_dir, folder.dos_name().c_str());
  EXPECT_EQ(settings.view_mode, 1);
  EXPECT_EQ(settings.output_type, 1);
  EXPECT_EQ(settings.output_color, 1);
  EXPECT_EQ(screen.display_kind, 2);
  EXPECT_EQ(textui::animation_step, 80);
  EXPECT_EQ(screen.saved_screen_pointer, screen.saved_screen);
  for (int i = 0; i < shell::kMessageLineCount; ++i) EXPECT_EQ(screen.message_lines[i], screen.message_line_buffers[i]);
  EXPECT_NE(screen.settings_window, nullptr);
  EXPECT_FALSE(pc.cursor().visible);
  EXPECT_EQ(pc.machine.bda_byte(0x62), 0);  // output back on page 0
  shell_testing::close_shell_windows();
}

TEST_F(StartupTest, DirectoryOf59IsShownAndLongerOneGivesTheRangeMessage) {
  struct Case {
    size_t dos_length;
    bool shown;
  };
  for (const Case& c : {Case{59, true}, Case{60, false}, Case{70, false}}) {
    shell::reset_globals();
    DeepFolder folder(c.dos_length);
    ASSERT_EQ(folder.dos_name().size(), c.dos_length);
    testing_support::TestMachine pc(shell_testing::config_in(folder.folder));
    shell_testing::watched = &pc.machine;
    shell_testing::shown_lines.clear();
    textui::idle_hook = shell_testing::remember_screen;
    if (!c.shown) {
      pc.presenter.pause(2);
      pc.presenter.push_key(keys::kEnter);
    }
    shell::startup();
    EXPECT_EQ(pc.presenter.keys_left(), 0u) << c.dos_length;
    if (c.shown) {
      EXPECT_EQ(pc.line(17), padded("Current Directory: " + folder.dos_name())) << c.dos_length;
      EXPECT_TRUE(shell_testing::shown_lines.empty()) << "no message for " << c.dos_length;
    } else {
      EXPECT_EQ(pc.line(17), padded("Current Directory:")) << c.dos_length;
      ASSERT_EQ(shell_testing::shown_lines.size(), 25u) << c.dos_length;
      const std::string range_text = pc::dos::runtime::error_text(ERANGE);
      EXPECT_EQ(shell_testing::shown_lines[13].substr(20, 5 + range_text.size()), "│  " + range_text)
          << c.dos_length;
      EXPECT_EQ(shell_testing::shown_lines[17], padded("Current Directory:")) << "box before the empty line";
      EXPECT_EQ(pc.line(13), std::string(80, ' '));
    }
    shell_testing::close_shell_windows();
  }
}

TEST_F(StartupTest, MonochromeDisplay) {
  testing_support::TestMachine pc(shell_testing::config_in(fs::temp_directory_path().string(), true));
  shell::startup();
  EXPECT_EQ(screen.display_kind, 3);
  EXPECT_EQ(pc.line(18), padded("Output type:       B & W (640x200)"));
  EXPECT_FALSE(pc.cursor().visible);
  EXPECT_EQ(pc.cursor().first_line, 13);
  shell_testing::close_shell_windows();
}

}  // namespace
