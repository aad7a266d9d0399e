#include "shell/messages.h"

#include <cerrno>

#include "pc/dos/runtime.h"
#include "shell/globals.h"
#include "textui/keyboard.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace shell {

namespace {

constexpr const char* kMessages[kMessageCount] = {
    "0 - No error",
    "1 - Invalid DOS function",
    "2 - File not found",
    "3 - Path not found",
    "4 - Too many files",
    "5 - Access denied",
    "6 - Invalid handle",
    "7 - Memory destroyed",
    "8 - Insufficient memory",
    "9 - Invalid memory",
    "10 - Environment invalid",
    "11 - Format invalid",
    "12 - Invalid file access",
    "13 - Invalid data",
    "14 - N.A.",
    "15 - Invalid drive",
    "16 - Removing current dir",
    "17 - Not same device",
    "18 - No more files",
    "19 - unknown error",
    "20 - Not a DIAGRIX file",
    "21 - Format error in DIAGRIX file",
    "22 - Can't open DIAGRIX file",
    "23 - Can't open PCX file",
    "24 - Format error in PCX file",
    "25 - TBA",
    "26 - PCX file is not black & white",
    "27 - Error in PCX header",
    "28 - Conversion successfully completed",
    "29 - Invalid file name",
    "30 - No files found for this name",
    "31 - Unable to display PCX file",
    "32 - PCX file too wide for DIAGRIX",
    "33 - Truncating length for DIAGRIX",
    "34 - Displaying PCX without help",
    "35 - TBA",
    "36 - TBA",
    "37 - TBA",
    "38 - TBA",
    "39 - TBA",
};

// Both boxes: rows 11-16, columns 20-62, a single-line frame, light grey on black.
textui::Window* open_message_window() { return textui::win_open(11, 20, 16, 62, textui::kFrameSingle, 7, 0, 7, 0); }

void write_at(textui::Window* window, int row, int column, const char* text) {
  textui::win_goto(window, row, column);
  textui::win_print(window, text, 7, 0, 0);
}

}  // namespace

std::string message_text(int code) {
  if (code >= 0 && code < kMessageCount) return kMessages[code];
  return std::to_string(code) + " - Unknown message";
}

void show_message(int16_t code, const char* extra) {
  // Read first: opening the window must not change what is reported.
  const int error_number = errno;
  textui::Window* window = open_message_window();
  if (window == nullptr) {
    textui::beep_error();
    return;
  }
  const std::string text = code >= 1 ? message_text(code) : pc::dos::runtime::error_text(error_number);
  write_at(window, 1, 2, text.c_str());
  if (extra != nullptr && extra[0] != '\0') write_at(window, 2, 7, extra);
  write_at(window, 3, 7, "Press any key to continue...");
  int16_t key = 0;
  textui::key_flush_read(key);
  textui::win_close(window);
}

void status_open(const char* text) {
  // Only one status window at a time: a second one replaces the first.
  if (globals.status_window != nullptr) status_close();
  globals.status_window = open_message_window();
  if (globals.status_window != nullptr) write_at(globals.status_window, 1, 2, text);
}

void status_close() {
  textui::win_close(globals.status_window);
  globals.status_window = nullptr;
}

}  // namespace shell
