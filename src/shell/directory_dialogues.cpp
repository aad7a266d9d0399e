#include "shell/directory_dialogues.h"

#include <cstring>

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
constexpr int kToUpperCase = 64;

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

char current_drive_letter() {
  const char letter = names.current_dir[0];
  if (letter >= 'A' && letter <= 'Z') return letter;
  int drive = 0;
  textui::drive_get(drive);
  return char('A' + drive);
}

// After DOS accepted `text`: the drive it names becomes the current one, and the panel
// shows where the change led. DOS says that for every form; the text alone misnames a
// relative path (SUB, .., D:SUB).
void take_new_directory(char* text, char current_drive) {
  if (text[1] == ':') {
    const char letter = text[0] >= 'a' && text[0] <= 'z' ? char(text[0] - 32) : text[0];
    int count = 0;
    if (letter != current_drive) textui::drive_select(letter - 'A', count);
  } else {
    if (text[0] != '\\') textui::text_pad_left(1, '\\', text);
    textui::text_pad_left(1, ':', text);
    textui::text_pad_left(1, current_drive, text);
  }
  textui::win_goto(screen.settings_window, kDirectoryRow, kValueColumn);
  textui::put_cells(kPanelDirectoryCells, ' ', kNormalFg, kNormalBg);
  char reported[kCurrentDirBytes];
  if (pc::dos::runtime::getcwd(reported, kCurrentDirBytes) != nullptr) {
    std::memcpy(names.current_dir, reported, sizeof reported);
  } else {
    text[kCurrentDirBytes - 1] = '\0';
    textui::text_filter(names.current_dir, text, kToUpperCase);
  }
  panel_show_directory(names.current_dir);
}

// An ordinary key naming a drive DOS has: it becomes the current drive.
bool select_drive(int16_t key) {
  const int letter = key >= 'a' && key <= 'z' ? key - 32 : key;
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
  if (pc::dos::runtime::getcwd(names.current_dir, kStartDirBytes) == nullptr) show_message(0, nullptr);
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
    const int error = textui::dir_change(text);
    if (error == 0) {
      take_new_directory(text, current_drive);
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
    show_message(15, nullptr);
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
