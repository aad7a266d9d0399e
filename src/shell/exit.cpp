#include "shell/exit.h"

#include <cstdio>
#include <cstdlib>

#include "host_base/cp437.h"
#include "pc/machine.h"
#include "shell/globals.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace shell {

namespace {

constexpr int kInsideWidth = 59;

std::string framed(char left, char fill, char right) {
  return std::string(1, left) + std::string(kInsideWidth, fill) + std::string(1, right);
}

// A text centred between two vertical bars, the odd blank on the right.
std::string centred(const std::string& text) {
  const size_t left = (kInsideWidth - text.size()) / 2;
  const size_t right = kInsideWidth - text.size() - left;
  const char bar = char(179);
  return std::string(1, bar) + std::string(left, ' ') + text + std::string(right, ' ') + std::string(1, bar);
}

}  // namespace

std::vector<std::string> credit_box_lines() {
  const std::vector<std::string> cp437_lines = {
      framed(char(218), char(196), char(191)),
      centred("TRAXIM"),
      centred("DIAGRIX drawing and PCX image converter"),
      centred("Version 1.2"),
      framed(char(192), char(196), char(217)),
  };
  std::vector<std::string> lines;
  for (const std::string& line : cp437_lines) lines.push_back(pc::host::cp437_to_utf8(line));
  return lines;
}

void leave_screen() {
  textui::win_close(screen.settings_window);
  screen.settings_window = nullptr;
  textui::clear_screen();
  textui::cursor_show();
  pc::current().presenter().release_display_cleared();
}

void exit_program() {
  // The box starts at the top-left corner of a cleared screen, as the program left it.
  leave_screen();
  for (const std::string& line : credit_box_lines()) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace shell
