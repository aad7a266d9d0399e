#include "shell/globals.h"

namespace shell {

Globals globals;

const char* const output_type_text[2] = {"Color (320x200)       ", "B & W (640x200)       "};
const char* const output_color_text[2] = {"Black & White         ", "Black & White Reversed"};
const char* const view_mode_text[2] = {"No Files Viewed                                 ",
                                       "View Input File                                 "};

void reset_globals() { globals = Globals{}; }

void settings_write(int row, int column, const char* text) {
  if (textui::win_goto(globals.settings_window, row, column) != 0) return;
  textui::win_print(globals.settings_window, text, 7, 0, 1);
}

}  // namespace shell
