// The main menu: the bar's four items with their pull-downs and commands, the help line
// of each item, and the bar's step in the main loop.
#pragma once

#include "textui/help_line.h"
#include "textui/menu_bar.h"

namespace shell {

constexpr int kMainMenuItems = 4;
constexpr const char* kMainMenuTitle = " T R A X I M   1.2 ";

// Writable: fit_main_menu_to_display sets their colours for the display in use.
extern textui::MenuItem main_menu[kMainMenuItems];
extern textui::HelpLine main_menu_help[kMainMenuItems];

// The commands of "Convert File": they store the direction and run the convert command.
void convert_drawing_to_pcx();
void convert_pcx_to_drawing();

// The tables' colours as the display needs them: as written on an 80-column colour display
// (or when none was recorded); otherwise the help lines and the "Modify Parameters"
// pull-down go dark on light, and the first help line moves to column 0.
void fit_main_menu_to_display();

// Runs the bar until the user leaves it with ESC (or at once when it cannot start).
void main_menu_step();

}  // namespace shell
