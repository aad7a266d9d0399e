#include "shell/startup.h"

#include "pc/dos/runtime.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace shell {

namespace {

// Beyond the last row and column of any text screen: the cursor is parked there.
constexpr int kOffScreen = 100;

// The equipment word's video field for the kind equipment() reports.
int16_t video_field(int video) {
  switch (video) {
    case 0: return 3;
    case 2: return 1;
    default: return 2;
  }
}

void read_equipment() {
  int printers = 0, game_port = 0, serial_ports = 0, diskette_drives = 0, video = 1, memory_kb = 0;
  textui::equipment(printers, game_port, serial_ports, diskette_drives, video, memory_kb);
  screen.display_kind = video_field(video);
}

void select_current_drive() {
  int drive = 0;
  int count = 0;
  textui::drive_get(drive);
  textui::drive_select(drive, count);
  names.drive_count = int16_t(count);
}

// Built on page 1 and copied over page 0 at once, so the screen never shows it half-done.
void clear_through_page_one() {
  textui::page_select(1);
  textui::clear_screen();
  textui::page_copy(1, 0);
  textui::page_select(0);
  textui::cursor_hide();
}

void show_current_directory() {
  settings_write(kDirectoryRow, 0, "Current Directory:");
  if (pc::dos::runtime::getcwd(names.current_dir, kStartDirBytes) == nullptr) {
    names.current_dir[0] = '\0';
    show_message(0, nullptr);
  }
  settings_write(kDirectoryRow, kValueColumn, names.current_dir);
}

void show_settings() {
  settings_write(kOutputTypeRow, 0, "Output type:");
  settings_write(kOutputTypeRow, kValueColumn, setting_text(output_type_text, settings.output_type));
  settings_write(kOutputColorRow, 0, "Output Color:");
  settings_write(kOutputColorRow, kValueColumn, setting_text(output_color_text, settings.output_color));
  settings_write(kViewModeRow, 0, "View File:");
  settings.view_mode = ViewMode::input;
  settings_write(kViewModeRow, kValueColumn, setting_text(view_mode_text, settings.view_mode));
}

}  // namespace

void startup() {
  screen.saved_screen_pointer = screen.saved_screen;
  // A step as wide as the screen opens and closes every window at once.
  textui::animation_step = textui::kScreenColumns;
  read_equipment();
  select_current_drive();
  textui::cursor_hide();
  textui::cursor_set(kOffScreen, kOffScreen);
  for (int i = 0; i < kMessageLineCount; ++i) screen.message_lines[i] = screen.message_line_buffers[i];
  clear_through_page_one();
  screen.settings_window = textui::win_open(14, 0, 22, textui::kLastColumn, textui::kFrameNone, textui::kNormalFg,
                                            textui::kNormalBg, textui::kNormalFg, textui::kNormalBg);
  show_current_directory();
  show_settings();
  textui::cursor_hide();
}

}  // namespace shell
