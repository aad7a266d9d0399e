// A bar of items across the screen; items own pull-down menus or are commands, and the
// bar runs the commands itself until the user leaves it.
#pragma once
#include <cstdint>

#include "textui/help_line.h"

namespace textui {

using MenuCommand = void (*)();

struct MenuItem {
  const char* text;
  const char* const* pull_texts;
  int16_t pull_count;  // 0: no pull-down
  int16_t pull_rows;
  int16_t pull_fg, pull_bg, pull_frame;
  const MenuCommand* commands;  // per sub-item; without sub-items element 0 is the item's own
  const HelpLine* pull_help;
};

// -2 when the items do not fit on one row, -1 when memory runs out or the user left before
// moving the highlight; else the item last moved to or chosen. out_sub gets every pull-down
// result, -1 first.
int menu_bar(const char* title, int title_below, int row, int fg, int bg, const MenuItem* items, int count, int frame,
             int keep, const HelpLine* help, int16_t* out_sub);

// A sub-item index, -1 (ESC or no memory), -2 (Left), -3 (Right).
int pulldown_menu(int top, int left, const char* const* pull_texts, int pull_count, int pull_rows, int pull_fg,
                  int pull_bg, int pull_frame, const HelpLine* pull_help);

}  // namespace textui
