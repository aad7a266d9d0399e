#include "shell/directory_dialogues.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/codec_result.h"
#include "host_base/capitals.h"
#include "pc/dos/runtime.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "textui/keyboard.h"
#include "textui/line_editor.h"
#include "textui/popup_menu.h"
#include "textui/screen.h"
#include "textui/text.h"
#include "textui/window.h"

namespace shell {

const char* const directory_menu_texts[2] = {"1 - Change Drive", "2 - Change Directory"};

namespace {

using textui::kNormalBg;
using textui::kNormalFg;

constexpr int kEditBytes = 72;
constexpr int kDirectoryMaxLength = 60;
constexpr int kDirectoryFieldWidth = 25;
// The panel's directory line: from the value column, room for this many cells.
constexpr int kPanelDirectoryCells = 60;
// What DOS holds as a drive's directory: "C:\", 63 characters and the terminator.
constexpr int kDosDirectoryBytes = 67;

// A dialogue's framed window, closed however the dialogue ends.
class DialogueWindow {
 public:
  DialogueWindow(int top, int left, int bottom, int right)
      : window_(textui::win_open(top, left, bottom, right, textui::kFrameSingle, kNormalFg, kNormalBg, kNormalFg,
                                 kNormalBg)) {}
  ~DialogueWindow() { textui::win_close(window_); }
  DialogueWindow(const DialogueWindow&) = delete;
  DialogueWindow& operator=(const DialogueWindow&) = delete;

  bool open() const { return window_ != nullptr; }
  void place_cursor(int row, int column) const { textui::win_goto(window_, row, column); }
  void write(int row, int column, const char* text) const {
    place_cursor(row, column);
    textui::win_print(window_, text, kNormalFg, kNormalBg, 0);
  }

 private:
  textui::Window* window_;
};

// The panel's directory line, never spilling into the line below it.
void panel_show_directory(const char* text) {
  if (textui::win_goto(screen.settings_window, kDirectoryRow, kValueColumn) != 0) return;
  textui::put_string_max(text, kNormalFg, kNormalBg, kPanelDirectoryCells);
}

void panel_clear_directory() {
  if (textui::win_goto(screen.settings_window, kDirectoryRow, kValueColumn) != 0) return;
  textui::put_cells(kPanelDirectoryCells, ' ', kNormalFg, kNormalBg);
}

char current_drive_letter() {
  const char letter = names.current_dir[0];
  if (letter >= 'A' && letter <= 'Z') return letter;
  int drive = 0;
  textui::drive_get(drive);
  return char('A' + drive);
}

// The current directory as the panel shows it and patterns start from. A directory DOS cannot
// tell (a drive without a medium, a folder gone) or one too long for that line is said with its
// number and the run-time's text, and leaves current_dir and the line empty: the entry then
// starts empty, and a pattern is searched where DOS stands.
void read_current_directory() {
  char reported[kStartDirBytes];
  if (pc::dos::runtime::getcwd(reported, kStartDirBytes) != nullptr) {
    std::memcpy(names.current_dir, reported, sizeof reported);
    return;
  }
  const int error_number = errno;
  char held[kDosDirectoryBytes];
  int code = textui::dir_get(0, held);
  // DOS holds it, but TRAXIM's line has no room: to TRAXIM it is a path it cannot reach.
  if (code == 0) code = convert::message::kPathNotFound;
  names.current_dir[0] = '\0';
  panel_clear_directory();
  show_message(int16_t(code), pc::dos::runtime::error_text(error_number));
}

// The drive a typed directory is on, 0 = A; -1 for a letter that names none.
int drive_named(const char* text, char current_drive) {
  if (text[0] == '\0' || text[1] != ':') return current_drive - 'A';
  const char letter = pc::host::capital(text[0]);
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

// The directory DOS holds for a drive, from its root: "C:\WORK". False when it cannot tell,
// or when the text needs more than `bytes`.
bool drive_directory(int drive, char* text, int bytes) {
  char path[kDosDirectoryBytes];
  if (drive < 0 || textui::dir_get(drive + 1, path) != 0) return false;
  return std::snprintf(text, size_t(bytes), "%c:\\%s", 'A' + drive, path) < bytes;
}

// After DOS accepted a change on `drive`: that drive becomes the current one, and the panel
// shows where the change led, as DOS says it. The typed text would misname a relative path
// (SUB, .., D:SUB); a directory DOS cannot tell leaves the line empty.
void take_new_directory(int drive, char current_drive) {
  int count = 0;
  if (drive != current_drive - 'A') textui::drive_select(drive, count);
  panel_clear_directory();
  char reported[kStartDirBytes];
  if (pc::dos::runtime::getcwd(reported, kStartDirBytes) != nullptr) {
    std::memcpy(names.current_dir, reported, sizeof reported);
  } else {
    names.current_dir[0] = '\0';
  }
  panel_show_directory(names.current_dir);
}

// DOS took the change, but its directory is too long for the panel's line and the patterns
// built from it: DOS goes back where it was, and the change counts as refused. False when it
// cannot go back (the old directory was one DOS could not tell either).
bool undo_too_deep_change(int drive, const char* before) {
  char after[kStartDirBytes];
  if (drive_directory(drive, after, kStartDirBytes)) return false;
  return before[0] != '\0' && textui::dir_change(before) == 0;
}

// An ordinary key naming a drive DOS has: it becomes the current drive.
bool select_drive(int16_t key) {
  const int letter = pc::host::capital(int(key));
  const int drive = letter - 'A';
  if (drive < 0 || drive >= names.drive_count) return false;
  int count = 0;
  textui::drive_select(drive, count);
  if (drive >= count) return false;
  textui::text_blank(0, int(std::strlen(names.current_dir)), names.current_dir);
  panel_show_directory(names.current_dir);
  // A drive without a readable directory (no medium) keeps the blanks.
  char reported[kCurrentDirBytes];
  if (pc::dos::runtime::getcwd(reported, kStartDirBytes) != nullptr)
    std::memcpy(names.current_dir, reported, sizeof reported);
  panel_show_directory(names.current_dir);
  return true;
}

}  // namespace

void change_directory() {
  DialogueWindow window(4, 20, 12, 50);
  if (!window.open()) {
    textui::beep_error();
    return;
  }
  window.write(1, 2, "Enter new directory:");
  window.write(5, 2, "ESC = return to menu");
  read_current_directory();
  const char current_drive = current_drive_letter();
  char text[kEditBytes];
  for (;;) {
    window.place_cursor(3, 2);
    textui::key_flush();
    std::strncpy(text, names.current_dir, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    textui::cursor_show();
    // Typing the last place ends the entry (-2) as Enter does.
    const int result = textui::line_edit(kDirectoryMaxLength, 0, textui::kEndEnter, textui::kKeyEscape, 0, 2, text, 0,
                                         kNormalFg, kNormalBg, kDirectoryFieldWidth);
    textui::cursor_hide();
    if (result == textui::kKeyEscape) return;
    const int drive = drive_named(text, current_drive);
    char before[kDosDirectoryBytes] = "";
    if (!drive_directory(drive, before, sizeof before)) before[0] = '\0';
    const int error = textui::dir_change(text);
    if (error == 0 && undo_too_deep_change(drive, before)) {
      show_message(convert::message::kPathNotFound, pc::dos::runtime::error_text(ERANGE));
      continue;
    }
    if (error == 0) {
      take_new_directory(drive, current_drive);
      return;
    }
    show_message(int16_t(error), nullptr);
  }
}

void change_drive() {
  DialogueWindow window(4, 20, 10, 50);
  if (!window.open()) {
    textui::beep_error();
    return;
  }
  window.write(1, 2, "Enter new drive letter:");
  window.place_cursor(3, 2);
  textui::print_formatted(0, kNormalFg, kNormalBg, "Valid drives are A thru %c", 'A' + names.drive_count - 1);
  window.write(4, 2, "ESC = return to menu");
  for (;;) {
    // The echo of the last key is erased before the next one is read.
    window.place_cursor(1, 26);
    textui::put_cell(' ', kNormalFg, kNormalBg);
    textui::cursor_show();
    int16_t key = 0;
    const int extended = textui::key_flush_read_echo(key);
    textui::cursor_hide();
    if (extended == 0 && select_drive(key)) return;
    if (extended == 0 && key == textui::kKeyEscape) return;
    show_message(convert::message::kInvalidDrive, nullptr);
  }
}

void directory_hotkey(int16_t& key) {
  if (dialogue.dir_hotkey_busy != 0 || key != textui::kKeyAltD || dialogue.dir_hotkey_enabled == 0) return;
  dialogue.dir_hotkey_busy = 1;
  int row = 0;
  int column = 0;
  textui::cursor_get(row, column);
  textui::cursor_hide();
  const int choice = textui::popup_menu(5, 26, directory_menu_texts, 2, kNormalFg, kNormalBg, textui::kFrameSingle,
                                        "Directory", 0, nullptr);
  if (choice == 0) change_drive();
  if (choice == 1) change_directory();
  dialogue.dir_hotkey_busy = 0;
  key = 0;
  textui::cursor_show();
  textui::cursor_set(row, column);
}

}  // namespace shell
