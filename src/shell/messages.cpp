/*
 * Shows numbered or system messages in a box that waits for a key, and keeps at most one status
 * window open. Both forms of show_message end in the Status one, which picks the text, draws the
 * box and closes it again. The status window's pointer lives in the screen record between
 * status_open and status_close.
 */
#include "shell/messages.h"

#include <cerrno>

#include "convert/messages.h"
#include "pc/dos/runtime.h"
#include "shell/globals.h"
#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace shell {

namespace {

// Both boxes: rows 11-16, columns 20-62, a single-line frame.
textui::Window* open_message_window() {
  return textui::win_open(11, 20, 16, 62, textui::kFrameSingle, textui::kNormalFg, textui::kNormalBg, textui::kNormalFg,
                          textui::kNormalBg);
}

void write_at(textui::Window* window, int row, int column, const char* text) {
  textui::win_goto(window, row, column);
  textui::win_print(window, text, textui::kNormalFg, textui::kNormalBg, 0);
}

}  // namespace

std::string message_text(int code) {
  if (code == 0) return "0 - No error";
  if (code > 0 && code < convert::kMessageCount) return std::string(convert::message_text(code));
  return std::to_string(code) + " - Unknown message";
}

void show_message(int16_t code, const char* extra) {
  // Read first: opening the window must not change what is reported.
  const int error_number = errno;
  // Codes below 1 carry no table text, so the errno saved above stands in for them.
  show_message(code >= 1 ? convert::Status::failure(code) : convert::Status::system_error(error_number), extra);
}

void show_message(convert::Status status, const char* extra) {
  // Leaves before a window is opened, so the user is not asked for a key.
  if (status.code() == convert::message::kUntold) return;
  textui::Window* window = open_message_window();
  if (window == nullptr) {
    textui::beep_error();
    return;
  }
  const std::string text =
      status.code() >= 1 ? message_text(status.code()) : pc::dos::runtime::error_text(status.errno_value());
  write_at(window, 1, 2, text.c_str());
  // The status's own detail wins over the caller's extra line; an empty string leaves the row
  // blank.
  const char* line = status.detail() != nullptr ? status.detail() : extra;
  if (line != nullptr && line[0] != '\0') write_at(window, 2, 7, line);
  write_at(window, 3, 7, "Press any key to continue...");
  int16_t key = 0;
  textui::ClickAsKey any_click(textui::kKeyEnter);
  textui::key_flush_read(key);
  textui::win_close(window);
}

void status_open(const char* text) {
  // Only one status window at a time: a second one replaces the first.
  if (screen.status_window != nullptr) status_close();
  screen.status_window = open_message_window();
  if (screen.status_window != nullptr) write_at(screen.status_window, 1, 2, text);
}

void status_close() {
  textui::win_close(screen.status_window);
  // Null means no status window is open; status_open tests it, and an old pointer would be closed
  // a second time.
  screen.status_window = nullptr;
}

}  // namespace shell
