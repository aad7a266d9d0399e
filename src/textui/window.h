// Windows that save what they cover and give it back when closed, in reverse order.
#pragma once
#include <cstdint>

namespace textui {

struct Window {
  int16_t left, top, right, bottom;
  int16_t text_fg, text_bg, frame_fg, frame_bg;
  int16_t cursor_column, cursor_row;
  int16_t frame_style;
  uint8_t* saved_cells;  // from ui_alloc, (right - left + 1) x (bottom - top + 1) cells
};

// Cells per side by which windows grow and shrink per animation frame.
extern int animation_step;

// None when memory for the window cannot be had; nothing is drawn then.
Window* win_open(int top, int left, int bottom, int right, int frame_style, int text_fg, int text_bg, int frame_fg,
                 int frame_bg);
int win_close(Window* window);
int win_goto(Window* window, int row, int column);
void win_print(Window* window, const char* text, int fg, int bg, int wrap);

}  // namespace textui
