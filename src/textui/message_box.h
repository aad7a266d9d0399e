// A question in a box with two or three push buttons; returns the chosen button.
#pragma once

namespace textui {

constexpr int kButtonsYesNo = 0;
constexpr int kButtonsOkCancel = 1;
constexpr int kButtonsYesNoCancel = 2;

int message_box(int buttons, int top, int left, int frame, int fg, int bg, int button_fg, int button_bg, char** lines,
                int line_count);

}  // namespace textui
