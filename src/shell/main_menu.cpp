#include "shell/main_menu.h"

#include "shell/convert_command.h"
#include "shell/directory_dialogues.h"
#include "shell/exit.h"
#include "shell/globals.h"
#include "shell/setting_commands.h"
#include "textui/screen.h"

namespace shell {

namespace {

using textui::kFrameSingle;
using textui::kNormalBg;
using textui::kNormalFg;
using textui::MenuCommand;

const char* const kConvertTexts[] = {"1 - DIAGRIX to PCX", "2 - PCX to DIAGRIX"};
const MenuCommand kConvertCommands[] = {convert_drawing_to_pcx, convert_pcx_to_drawing};
const MenuCommand kDirectoryCommands[] = {change_drive, change_directory};
const char* const kParameterTexts[] = {"1 - B & W (640x200)", "2 - Color (320x200)", "3 - Black & White Reversed",
                                       "4 - Black & White",   "5 - View Input File", "6 - No Files Viewed"};
const MenuCommand kParameterCommands[] = {set_output_bw640, set_output_color320, set_color_reversed,
                                          set_color_normal, set_view_input,      set_view_none};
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
    {"Convert File", kConvertTexts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, kConvertCommands, nullptr},
    {"Directory", directory_menu_texts, 2, 2, kNormalFg, kNormalBg, kFrameSingle, kDirectoryCommands, nullptr},
    {"Modify Parameters", kParameterTexts, 6, 6, kNormalFg, kNormalBg, kFrameSingle, kParameterCommands, nullptr},
    {"Quit", kQuitTexts, 1, 1, kNormalFg, kNormalBg, kFrameSingle, kQuitCommands, nullptr},
};

textui::HelpLine main_menu_help[kMainMenuItems] = {
    {"Convert DIAGRIX to PCX or PCX to DIAGRIX", kNormalFg, kNormalBg, 3, 1},
    {"Change Drive, Change Directory", kNormalFg, kNormalBg, 3, 20},
    {"Change Parameters Used in Conversion", kNormalFg, kNormalBg, 3, 43},
    {"Return to DOS", kNormalFg, kNormalBg, 3, 66},
};

void convert_drawing_to_pcx() {
  dialogue.convert_direction = Direction::drawing_to_pcx;
  convert_command();
}

void convert_pcx_to_drawing() {
  dialogue.convert_direction = Direction::pcx_to_drawing;
  convert_command();
}

// Away from an 80-column colour display these texts take a black foreground; on the normal
// black background they would vanish, so they get the reverse pair: black on light grey.
void fit_main_menu_to_display() {
  const bool colour = colour_display();
  const auto fg = int16_t(colour ? kNormalFg : textui::kReverseFg);
  const auto bg = int16_t(colour ? kNormalBg : textui::kReverseBg);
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
  textui::menu_bar(kMainMenuTitle, 0, 0, kNormalFg, kNormalBg, main_menu, kMainMenuItems, textui::kFrameDouble, 1,
                   main_menu_help, &last_pull_down);
}

}  // namespace shell
