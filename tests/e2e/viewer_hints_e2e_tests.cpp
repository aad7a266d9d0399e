// TRAXIM's viewer in tmux (symbols): in every display mode the hint texts show as terminal
// text on the rows below the image, and ESC, which they name, leads on to the question.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "start_folder.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kEscapeHint = "Press ESC to continue...";
constexpr const char* kScrollHint = "Press cursor keys, page keys to scroll";

// The sample page (640x768, far taller than any window) with the display resolution the
// header names: that alone picks the mode.
void write_sample_for(const fs::path& path, int horizontal, int vertical) {
  std::ifstream in(fs::path(SAMPLES_DIR) / "FULLPAGE.PCX", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(bytes.size(), 128u);
  bytes[12] = char(horizontal & 0xFF);
  bytes[13] = char(horizontal >> 8);
  bytes[14] = char(vertical & 0xFF);
  bytes[15] = char(vertical >> 8);
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

struct Viewer {
  explicit Viewer(const e2e::StartFolder& folder)
      : session({TRAXIM_PATH}, e2e::TmuxOptions{.working_directory = folder.path}) {}
  std::string screen() const { return session.capture(); }
  // Convert File, PCX to DIAGRIX, the name typed over the entry's "*.*": viewing is on at start.
  bool open(const std::string& name) const {
    if (!session.started() || !session.wait_for("Modify Parameters")) return false;
    session.send_text("c2");
    if (!session.wait_for("I N P U T    F I L E")) return false;
    for (int i = 0; i < 13; ++i) session.send_key("BSpace");
    session.send_text(name);
    if (!session.wait_for("  " + name + " ")) return false;
    session.send_key("Enter");
    return session.wait_for(kEscapeHint);
  }
  e2e::TmuxSession session;
};

TEST(ViewerHintsInTmux, EveryModeShowsItsHintsAsTextBelowTheImageAndEscLeadsOn) {
  // Rows of the 25 the hints take (the name and ESC hint, then the scroll hint): in symbols a
  // text's row is where its middle line falls on the screen; two texts in one row move apart.
  const struct {
    const char* name;
    int horizontal, vertical;
    int hint_row, scroll_hint_row;
  } cases[] = {
      {"CGA.PCX", 640, 200, 22, 23},  // lines 175 and 187 of 200
      {"EGA.PCX", 640, 350, 23, 24},  // 325 and 337 of 350, below the 320-line window
      {"VGA.PCX", 640, 480, 22, 23},  // 425 and 437 of 480, below the 420-line window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::StartFolder folder;
    write_sample_for(fs::path(folder.path) / c.name, c.horizontal, c.vertical);
    Viewer viewer(folder);
    ASSERT_TRUE(viewer.open(c.name)) << viewer.screen();
    const std::string hints = std::string(c.name) + std::string(15 - std::strlen(c.name), ' ') + kEscapeHint;
    std::vector<std::string> lines = viewer.session.lines();
    ASSERT_GT(lines.size(), size_t(c.scroll_hint_row)) << viewer.screen();
    // Alone on their rows: no piece of the image or of a hidden text beside them.
    EXPECT_EQ(trimmed(lines[size_t(c.hint_row)]), hints) << viewer.screen();
    EXPECT_EQ(trimmed(lines[size_t(c.scroll_hint_row)]), kScrollHint) << viewer.screen();

    // A page further down: a new frame, the hints where they were.
    const std::string first = viewer.screen();
    viewer.session.send_key("NPage");
    for (auto give_up = std::chrono::steady_clock::now() + 5s;
         viewer.screen() == first && std::chrono::steady_clock::now() < give_up;)
      std::this_thread::sleep_for(20ms);
    EXPECT_NE(viewer.screen(), first) << "the view moved";
    lines = viewer.session.lines();
    EXPECT_EQ(trimmed(lines[size_t(c.hint_row)]), hints) << viewer.screen();
    EXPECT_EQ(trimmed(lines[size_t(c.scroll_hint_row)]), kScrollHint) << viewer.screen();

    viewer.session.send_key("Escape");
    EXPECT_TRUE(viewer.session.wait_for("Do you want to")) << viewer.screen();
  }
}

}  // namespace
