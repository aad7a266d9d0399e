// A fresh machine and fresh shell state for each test, started in a short folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/globals.h"
#include "test_machine.h"
#include "textui/keyboard.h"
#include "textui/ui_memory.h"
#include "textui/window.h"

namespace shell_testing {

inline std::vector<uint8_t> page_zero(pc::Machine& machine) {
  auto span = machine.far_span(machine.text_segment(), 0, 4000);
  return {span.begin(), span.end()};
}

// The shown page at the program's last wait for a key.
inline std::vector<std::string> shown_lines;
inline pc::Machine* watched = nullptr;
inline void remember_screen() { shown_lines = pc::screen_lines(*watched); }

// The windows the shell keeps open, closed while their machine still exists.
inline void close_shell_windows() {
  for (textui::Window** window : {&shell::screen.status_window, &shell::screen.settings_window}) {
    if (*window != nullptr) textui::win_close(*window);
    *window = nullptr;
  }
}

inline pc::MachineConfig config_in(const std::string& folder, bool monochrome = false) {
  auto config = testing_support::TestMachine::default_config();
  config.host_start_dir = folder;
  config.monochrome = monochrome;
  return config;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::reset_globals();
    watched = &pc.machine;
    shown_lines.clear();
    textui::idle_hook = remember_screen;
  }
  void TearDown() override {
    close_shell_windows();
    textui::idle_hook = [] {};
    textui::animation_step = 1;
  }
  testing_support::TestMachine pc{config_in(std::filesystem::temp_directory_path().string())};
};

}  // namespace shell_testing
