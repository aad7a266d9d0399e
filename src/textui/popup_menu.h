// A small boxed menu with every entry visible: Up and Down move, Enter or a hot key
// chooses, ESC leaves; it never scrolls.
#pragma once

#include "textui/help_line.h"

namespace textui {

// The chosen index, or -1 for ESC and when memory runs out (nothing drawn then).
int popup_menu(int top, int left, const char* const* entries, int count, int fg, int bg, int frame, const char* title,
               int title_below, const HelpLine* help);

}  // namespace textui
