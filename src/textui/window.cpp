// Windows save the cells they cover, grow from their centre when they open and shrink
// when they close, by animation_step cells per side and frame.
#include "textui/window.h"

#include <cstring>

#include "textui/screen.h"
#include "textui/ui_memory.h"

namespace textui {

int animation_step = 1;

namespace {

// A step below 1 would never reach the window's size.
int current_step() { return animation_step < 1 ? 1 : animation_step; }

// Screen cells with both ends inside the box, so its width is right - left + 1.
struct Box {
  int top, left, bottom, right;
};

void clear_box(const Box& box, int fg, int bg) {
  region_scroll(0, fg, bg, box.top, box.left, box.bottom, box.right, 0);
}

// Moves each side outward by step but no further than full, so sides may arrive in different
// frames and none overshoots.
void grow_toward(Box& box, const Box& full, int step) {
  box.left = box.left - step > full.left ? box.left - step : full.left;
  box.right = box.right + step < full.right ? box.right + step : full.right;
  box.top = box.top - step > full.top ? box.top - step : full.top;
  box.bottom = box.bottom + step < full.bottom ? box.bottom + step : full.bottom;
}

// Draws the growing boxes from a one-cell start near the centre. The loop stops as soon as box
// equals full, so the full-size window is not drawn here; win_open does that afterwards.
void animate_opening(const Window& window, const Box& full) {
  const int width = full.right - full.left + 1;
  const int height = full.bottom - full.top + 1;
  Box box{};
  // For rows 5 to 14 the height is 10 and the start row is 5 + 5 - 2 = 8. With fewer than 3 rows
  // or columns the result falls before the edge, hence the clamps below.
  box.top = full.top + (height + 1) / 2 - 2;
  box.left = full.left + (width + 1) / 2 - 2;
  if (box.top < full.top) box.top = full.top;
  if (box.left < full.left) box.left = full.left;
  box.bottom = box.top;
  box.right = box.left;
  const int step = current_step();
  while (box.left > full.left || box.right < full.right || box.top > full.top || box.bottom < full.bottom) {
    clear_box(box, window.text_fg, window.text_bg);
    if (window.frame_style != kFrameNone) {
      win_frame(box.top, box.left, box.bottom, box.right, window.frame_fg, window.frame_bg, window.frame_style);
    }
    grow_toward(box, full, step);
  }
}

// A closing frame: the rectangle blank in the text colours, framed in the window's style
// (style 0 frames with character 0, which shows blank).
void draw_closing_frame(const Window& window, const Box& box) {
  clear_box(box, window.text_fg, window.text_bg);
  win_frame(box.top, box.left, box.bottom, box.right, window.frame_fg, window.frame_bg, window.frame_style);
}

}  // namespace

// Returns null for an empty rectangle or when either allocation fails, before anything is drawn.
// The caller owns the result and gives it back through win_close.
Window* win_open(int top, int left, int bottom, int right, int frame_style, int text_fg, int text_bg, int frame_fg,
                 int frame_bg) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  if (width < 1 || height < 1) return nullptr;
  auto* window = static_cast<Window*>(ui_alloc(sizeof(Window)));
  if (window == nullptr) return nullptr;
  const size_t bytes = size_t(width) * size_t(height) * kCellBytes;
  auto* cells = static_cast<uint8_t*>(ui_alloc(bytes));
  if (cells == nullptr) {
    ui_free(window);
    return nullptr;
  }
  std::memset(cells, 0, bytes);
  *window = Window{};
  window->text_fg = int16_t(text_fg);
  window->text_bg = int16_t(text_bg);
  window->frame_fg = int16_t(frame_fg);
  window->frame_bg = int16_t(frame_bg);
  window->saved_cells = cells;
  // The covered cells must be read before animate_opening draws over them, since win_close
  // restores the screen from this copy.
  region_save(top, left, bottom, right, cells);
  window->left = int16_t(left);
  window->top = int16_t(top);
  window->right = int16_t(right);
  window->bottom = int16_t(bottom);
  window->frame_style = int16_t(frame_style);
  const int inset = frame_style != kFrameNone ? 1 : 0;
  window->cursor_row = int16_t(top + inset);
  window->cursor_column = int16_t(left + inset);

  const Box full{top, left, bottom, right};
  animate_opening(*window, full);
  region_scroll(0, text_fg, text_bg, top + 1, left + 1, bottom - 1, right - 1, 0);
  if (frame_style != kFrameNone) {
    win_frame(top, left, bottom, right, frame_fg, frame_bg, frame_style);
  } else {
    clear_box(full, text_fg, text_bg);
  }
  return window;
}

// Shrinks the window, restores the covered cells and frees both blocks, so the pointer is dead
// afterwards. Returns 1 if at least one shrinking frame ran, 0 for null or a window too small to
// shrink.
int win_close(Window* window) {
  if (window == nullptr) return 0;
  const Box full{window->top, window->left, window->bottom, window->right};
  Box box = full;
  const int step = current_step();
  bool animated = false;
  while (box.right > box.left + step || box.bottom > box.top + step) {
    animated = true;
    draw_closing_frame(*window, box);
    if (box.right > box.left + step) box.right -= step;
    // Testing again after the right side has moved keeps the sides from crossing: with step 1,
    // columns 0 to 5 become 1 to 4, then 2 to 3, and stop.
    if (box.right > box.left + step) box.left += step;
    if (box.bottom > box.top + step) box.bottom -= step;
    if (box.bottom > box.top + step) box.top += step;
    // Putting everything back after each frame uncovers the ring that the next, smaller frame no
    // longer paints.
    region_restore(full.top, full.left, full.bottom, full.right, window->saved_cells);
  }
  if (!animated) {
    draw_closing_frame(*window, box);
    region_restore(full.top, full.left, full.bottom, full.right, window->saved_cells);
  }
  ui_free(window->saved_cells);
  ui_free(window);
  return animated ? 1 : 0;
}

// Row and column count from 0 at the inside's top left corner. A refused position returns -1 and
// leaves the window's recorded cursor alone.
int win_goto(Window* window, int row, int column) {
  if (window == nullptr || row < 0 || column < 0) return -1;
  if (window->left + column >= window->right || window->top + row >= window->bottom) return -1;
  const int inset = window->frame_style != kFrameNone ? 1 : 0;
  const int screen_row = window->top + row + inset;
  const int screen_column = window->left + column + inset;
  cursor_set(screen_row, screen_column);
  window->cursor_row = int16_t(screen_row);
  window->cursor_column = int16_t(screen_column);
  return 0;
}

// The first piece gets the cells from the cursor column up to the one before the right edge; with
// wrap 0 the rest is dropped. written is the offset of the text still to print, and wrapping ends
// when it reaches length or the rows run out.
void win_print(Window* window, const char* text, int fg, int bg, int wrap) {
  if (window == nullptr || text == nullptr) return;
  const int length = int(std::strlen(text));
  int written = put_string_max(text, fg, bg, window->right - window->cursor_column);
  window->cursor_column = int16_t(window->cursor_column + written);
  if (wrap == 0) return;
  // Continuation rows start at the inside's left column and never use the last inside row.
  const int inside_width = window->right - window->left - 1;
  for (int next_row = window->cursor_row + 1; written < length && next_row < window->bottom - 1; ++next_row) {
    window->cursor_row = int16_t(window->cursor_row + 1);
    cursor_set(next_row, window->left + 1);
    const int more = put_string_max(text + written, fg, bg, inside_width);
    window->cursor_column = int16_t(window->left + 1 + more);
    written += more;
  }
}

}  // namespace textui
