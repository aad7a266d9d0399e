#include "shell/main_menu.h"

#include "shell/convert_command.h"
#include "shell/directory_dialogues.h"
#include "shell/exit.h"
#include "shell/globals.h"
#include "shell/setting_commands.h"
#include "textui/screen.h"

namespace shell {

namespace {

using textui::MenuCommand;

const char* const kConvertTexts[] = {"1 - DIAGRIX to PCX", "2 - PCX to DIAGRIX"};
const MenuCommand kConvertCommands[] = {convert_drawing_to_pcx, convert_pcx_to_drawing};
const MenuCommand kDirectoryCommands[] = {change_drive, change_directory};
const char* const kParameterTexts[] = {"1 - B & W (640x200)",        "2 - Color (320x200)",
                                       "3 - Black & White Reversed", "4 - Black & White",
                                       "5 - View Input File",        "6 - No Files Viewed"};
const MenuCommand kParameterCommands[] = {set_output_bw640, set_output_color320, set_color_reversed,
                                          set_color_normal,  set_view_input,      set_view_none};
const char* const kQuitTexts[] = {"Exit to DOS"};
const MenuCommand kQuitCommands[] = {exit_program};

constexpr int kParametersItem = 2;
constexpr int16_t kColourDisplay80 = 2;
constexpr int16_t kNoDisplayRecorded = 0;

// The equipment word's video field: 2 is an 80-column colour display; -1 (before
// start-up) and 0 (none recorded) count as colour too.
bool colour_display() {
  return screen.display_kind == kColourDisplay80 || screen.display_kind == kNoDisplayRecorded ||
         screen.display_kind < 0;
}

}  // namespace

textui::MenuItem main_menu[kMainMenuItems] = {
    {"Convert File", kConvertTexts, 2, 2, 7, 0, textui::kFrameSingle, kConvertCommands, nullptr},
    {"Directory", directory_menu_texts, 2, 2, 7, 0, textui::kFrameSingle, kDirectoryCommands, nullptr},
    {"Modify Parameters", kParameterTexts, 6, 6, 7, 0, textui::kFrameSingle, kParameterCommands, nullptr},
    {"Quit", kQuitTexts, 1, 1, 7, 0, textui::kFrameSingle, kQuitCommands, nullptr},
};

textui::HelpLine main_menu_help[kMainMenuItems] = {
    {"Convert DIAGRIX to PCX or PCX to DIAGRIX", 7, 0, 3, 1},
    {"Change Drive, Change Directory", 7, 0, 3, 20},
    {"Change Parameters Used in Conversion", 7, 0, 3, 43},
    {"Return to DOS", 7, 0, 3, 66},
};

void convert_drawing_to_pcx() {
  dialogue.convert_direction = 0;
  convert_command();
}

void convert_pcx_to_drawing() {
  dialogue.convert_direction = 1;
  convert_command();
}

// Away from an 80-column colour display these texts take foreground 0; on background 0
// they would vanish, so they get background 7: black on light grey.
void fit_main_menu_to_display() {
  const bool colour = colour_display();
  const int16_t fg = colour ? 7 : 0;
  const int16_t bg = colour ? 0 : 7;
  main_menu[kParametersItem].pull_fg = fg;
  main_menu[kParametersItem].pull_bg = bg;
  for (textui::HelpLine& help : main_menu_help) {
    help.fg = fg;
    help.bg = bg;
  }
  main_menu_help[0].col = colour ? 1 : 0;
}

void main_menu_step() {
  fit_main_menu_to_display();
  // The bar reports every pull-down's result here; the shell needs none of them.
  int16_t last_pull_down = -1;
  textui::menu_bar(kMainMenuTitle, 0, 0, 7, 0, main_menu, kMainMenuItems, textui::kFrameDouble, 1, main_menu_help,
                   &last_pull_down);
}

}  // namespace shell
