// TRAXIM started in a private folder (with SUB and DATA below it, and a folder of its own
// for drive D), every screen it showed while waiting for a key, and key scripts that
// survive the dialogues' discarding of typed-ahead keys.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_base/key_words.h"
#include "shell/globals.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "test_machine.h"
#include "textui/help_line.h"
#include "textui/keyboard.h"
#include "textui/screen.h"

namespace shell_testing {

// 80x25 cells as the display showed them, character then attribute.
using Page = std::vector<uint8_t>;

inline std::vector<Page> pages_seen;
inline void log_page() {
  const auto cells = watched->displayed_text();
  Page page(cells.begin(), cells.end());
  if (pages_seen.empty() || pages_seen.back() != page) pages_seen.push_back(std::move(page));
}

inline std::string chars_at(const Page& page, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += char(page[size_t(row * 80 + column + i) * 2]);
  return text;
}
inline uint8_t attribute_at(const Page& page, int row, int column) { return page[size_t(row * 80 + column) * 2 + 1]; }

struct Folders {
  Folders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root = pattern;
    std::filesystem::create_directories(root / "start" / "sub");
    std::filesystem::create_directories(root / "start" / "data");
    std::filesystem::create_directories(root / "d" / "data");
  }
  ~Folders() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root;
};

class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folders.root.empty());
    shell::reset_globals();
    textui::menu_depth = 0;
    previous_hook_ = textui::extended_key_hook;
  }
  void TearDown() override {
    if (pc) close_shell_windows();
    textui::extended_key_hook = previous_hook_;
    textui::idle_hook = [] {};
    textui::animation_step = 1;
    pages_seen.clear();
  }

  // Drive D is the private folder d unless told otherwise.
  void boot(const std::string& dos_drives = "", bool monochrome = false) {
    if (pc) close_shell_windows();
    shell::reset_globals();
    textui::menu_depth = 0;
    auto config = config_in((folders.root / "start").string(), monochrome);
    config.dos_drives = dos_drives.empty() ? "D=" + (folders.root / "d").string() : dos_drives;
    pc.emplace(config);
    watched = &pc->machine;
    pages_seen.clear();
    textui::idle_hook = log_page;
    shell::startup();
    start_dir = shell::names.current_dir;
  }

  // A key read after the program discarded what was typed ahead (messages, dialogues),
  // and after the screen was logged while it waited.
  void key(uint16_t word) {
    pc->presenter.pause(3);
    pc->presenter.push_key(word);
  }
  void key(char character) { key(pc::keys::for_ascii(uint8_t(character))); }
  // Keys that follow at once, in bursts the BIOS buffer of 15 keys can hold.
  void type(const std::string& text) {
    int burst = 0;
    for (unsigned char c : text) {
      pc->presenter.push_key(pc::keys::for_ascii(c));
      if (++burst == 15) {
        pc->presenter.pause(1);
        burst = 0;
      }
    }
  }
  // Replaces the directory entry's starting text (the current directory) and ends it.
  void retype_directory(const std::string& text) {
    pc->presenter.pause(3);
    type(std::string(std::strlen(shell::names.current_dir), '\b') + text + "\r");
  }

  // The first screen shown while waiting that holds `text` at (row, column); null if none.
  const Page* page_showing(int row, int column, const std::string& text) const {
    for (const Page& page : pages_seen) {
      if (chars_at(page, row, column, int(text.size())) == text) return &page;
    }
    return nullptr;
  }
  bool seen_anywhere(const std::string& text) const {
    for (const Page& page : pages_seen) {
      for (int row = 0; row < 25; ++row) {
        if (chars_at(page, row, 0, 80).find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
  std::string panel_directory() const { return pc->text(17, 19, 61); }
  static std::string padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
  }
  int current_drive() const {
    int drive = -1;
    textui::drive_get(drive);
    return drive;
  }

  Folders folders;
  std::optional<testing_support::TestMachine> pc;
  std::string start_dir;

 private:
  textui::KeyHook previous_hook_ = nullptr;
};

}  // namespace shell_testing
