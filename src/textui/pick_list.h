// A boxed, scrolling column of entries with one highlighted; the same loop serves the
// file browser (pick mode) and the menu bar's pull-downs (two more exits, no title).
#pragma once

#include "textui/help_line.h"

namespace textui {

constexpr int kListPick = 0;
constexpr int kListPulldown = 1;

// Pull-down results besides an index: ESC or no memory -1, Left -2, Right -3.
constexpr int kListLeft = -2;
constexpr int kListRight = -3;

// The chosen index; -1 for ESC or no memory; -2 in pick mode when a key the keyboard
// layer consumed arrives while hot keys are active.
int pick_list(int top, int left, const char* const* entries, int count, int rows, int fg, int bg, int frame,
              const char* title, int title_below, const HelpLine* help);

int list_select(int mode, int top, int left, const char* const* entries, int count, int rows, int fg, int bg, int frame,
                const char* title, int title_below, const HelpLine* help);

}  // namespace textui
