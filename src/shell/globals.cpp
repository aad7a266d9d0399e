/*
 * Holds the one instance of each state record, which the shell's steps read and change directly,
 * and the panel texts for the settings.
 */
#include "shell/globals.h"

#include "shell/conversion_state.h"

namespace shell {

Settings settings;
FileNames names;
Dialogue dialogue;
Screen screen;
ConversionState conversion;

const char* const output_type_text[2] = {"Color (320x200)       ", "B & W (640x200)       "};
const char* const output_color_text[2] = {"Black & White         ", "Black & White Reversed"};
const char* const view_mode_text[2] = {"No Files Viewed                                 ",
                                       "View Input File                                 "};

void reset_globals() {
  // Assignment only overwrites: window pointers in screen become null without their windows being
  // closed.
  settings = Settings{};
  names = FileNames{};
  dialogue = Dialogue{};
  screen = Screen{};
  conversion = ConversionState{};
}

void settings_write(int row, int column, const char* text) {
  // If the cursor cannot be placed, nothing is written, so the text cannot land elsewhere.
  if (textui::win_goto(screen.settings_window, row, column) != 0) return;
  textui::win_print(screen.settings_window, text, textui::kNormalFg, textui::kNormalBg, 1);
}

}  // namespace shell
