// A fixed-width question box with push buttons, zooming open and shut by animation_step.
#include "textui/message_box.h"

#include <algorithm>

#include "host_base/capitals.h"
#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "textui/window.h"

namespace textui {

namespace {

constexpr int kInsideWidth = 29;

// Each frame holds a blank on both sides of the label: YES from 2 to 8 has borders on 2 and 8 and
// the word on 4 to 6. label_offset is therefore first_offset + 2.
struct Button {
  const char* label;
  int first_offset;  // columns from the inside's left edge
  int last_offset;
  int label_offset;
  int letter;  // the key that picks it at once
};

struct ButtonSet {
  int count;
  Button buttons[3];
};

// The buttons argument of message_box indexes this table, and a button's place in its set is the
// value returned, so neither order can change without the callers.
constexpr ButtonSet kButtonSets[3] = {
    {2, {{"YES", 2, 8, 4, 'Y'}, {"NO", 21, 26, 23, 'N'}, {}}},
    {2, {{"OK", 2, 7, 4, 'O'}, {"CANCEL", 17, 26, 19, 'C'}, {}}},
    {3, {{"YES", 1, 7, 3, 'Y'}, {"NO", 10, 15, 12, 'N'}, {"CANCEL", 18, 27, 20, 'C'}}},
};

struct Box {
  int top, left, bottom, right;
  int inside_left;
  int fg, bg, frame;
  int button_fg, button_bg;
  const ButtonSet* set;  // none for a set without buttons
  int label_row() const { return bottom - 3; }
};

// A step below 1 would keep the zoom loops from ever ending.
int current_step() { return animation_step < 1 ? 1 : animation_step; }

void draw_button_frame(const Box& box, int index, bool selected) {
  if (box.set == nullptr || index >= box.set->count) return;
  const Button& button = box.set->buttons[index];
  const int first = box.inside_left + button.first_offset;
  const int last = box.inside_left + button.last_offset;
  if (selected) {
    win_frame(box.bottom - 4, first, box.bottom - 2, last, box.button_bg, box.button_fg, kFrameDouble);
  } else {
    win_frame(box.bottom - 4, first, box.bottom - 2, last, box.button_fg, box.button_bg, kFrameSingle);
  }
}

void draw_buttons(const Box& box) {
  if (box.set == nullptr) return;
  for (int i = 0; i < box.set->count; ++i) {
    const Button& button = box.set->buttons[i];
    cursor_set(box.label_row(), box.inside_left + button.label_offset);
    region_colour(box.bottom - 4, box.inside_left + button.first_offset, box.bottom - 2,
                  box.inside_left + button.last_offset, box.button_fg, box.button_bg);
    put_string(button.label, box.button_fg, box.button_bg);
    // The first button starts selected, matching the selection of 0 in choose.
    draw_button_frame(box, i, i == 0);
  }
}

void zoom_open(const Box& box) {
  const int width = box.right - box.left + 1;
  const int height = box.bottom - box.top + 1;
  // The zoom starts from a single cell near the middle. A box on columns 10 to 40 gives l = 10 +
  // 15 - 1 = 24 and r = 40 - 16 = 24. An even height takes one more off t so that t and b meet
  // too.
  int l = box.left + width / 2 - 1;
  int r = box.right - (width / 2 + 1);
  int t = height % 2 != 0 ? box.top + height / 2 - 1 : box.top + height / 2 - 2;
  int b = box.bottom - (height / 2 + 1);
  const int step = current_step();
  while (t > box.top || r < box.right || l > box.left || b < box.bottom) {
    win_frame(t, l, b, r, box.fg, box.bg, box.frame);
    region_scroll(0, box.fg, box.bg, t, l, b, r, 0);
    // Clamping each edge lets a large step stop at the final size. The loop ends without drawing
    // that size; message_box does it.
    t = std::max(t - step, box.top);
    b = std::min(b + step, box.bottom);
    l = std::max(l - step, box.left);
    r = std::min(r + step, box.right);
  }
}

void zoom_close(const Box& box, const uint8_t* saved) {
  int top = box.top, left = box.left, bottom = box.bottom, right = box.right;
  const int step = current_step();
  bool animated = false;
  while (left + step < right || top + step < bottom) {
    animated = true;
    region_scroll(0, box.fg, box.bg, top, left, bottom, right, 0);
    win_frame(top, left, bottom, right, box.fg, box.bg, box.frame);
    // An edge moves only while the two are more than a step apart, tested again after the first
    // has moved, so they cannot cross. With left 10, right 40 and step 20, right goes to 20 and
    // left stays.
    if (left + step < right) right -= step;
    if (left + step < right) left += step;
    if (top + step < bottom) bottom -= step;
    if (top + step < bottom) top += step;
    // Each pass puts the whole saved area back, so the next smaller box is drawn on the old screen
    // and the last pass leaves it restored.
    region_restore(box.top, box.left, box.bottom, box.right, saved);
  }
  // A step at least as large as both spans skips the loop, and the box must still go.
  if (!animated) region_restore(box.top, box.left, box.bottom, box.right, saved);
}

// The button a letter names in this set, or -1.
int button_for_letter(const Box& box, int code) {
  if (box.set == nullptr) return -1;
  for (int i = 0; i < box.set->count; ++i) {
    if (box.set->buttons[i].letter == pc::host::capital(code)) return i;
  }
  return -1;
}

int16_t next_key() {
  int16_t code = 0;
  int kind = -1;
  while (kind == -1) {
    if (mouse_key(code)) return code;
    kind = key_poll(code);
  }
  return kind == 1 ? int16_t(-code) : code;
}

// A click on a button chooses it, as the letter that names it does.
class ButtonClicks final : public MouseTarget {
 public:
  explicit ButtonClicks(const Box& box) : box_(box) {}
  void keys_for(const MouseEvent& event, MouseKeys& keys) override {
    if (box_.set == nullptr || event.kind != MouseEvent::Kind::left_click) return;
    if (event.row < box_.bottom - 4 || event.row > box_.bottom - 2) return;
    for (int i = 0; i < box_.set->count; ++i) {
      const Button& button = box_.set->buttons[i];
      if (event.column >= box_.inside_left + button.first_offset &&
          event.column <= box_.inside_left + button.last_offset)
        keys.add(int16_t(button.letter));
    }
  }

 private:
  const Box& box_;
};

int choose(const Box& box, int last_button) {
  int selection = 0;
  for (;;) {
    const int code = next_key();
    const int letter = pc::host::capital(code);
    const bool forward =
        code == kKeyRight || code == kKeyTab || letter == 'C' || letter == 'N' || letter == 'O' || letter == 'Y';
    const bool backward = code == kKeyLeft || code == kKeyShiftTab;
    if (forward || backward) {
      const int previous = selection;
      if (forward) {
        selection = selection >= last_button ? 0 : selection + 1;
        const int named = code > 0 ? button_for_letter(box, code) : -1;
        if (named >= 0) return named;
      } else {
        selection = selection <= 0 ? last_button : selection - 1;
      }
      draw_button_frame(box, selection, true);
      draw_button_frame(box, previous, false);
    } else if (code == kKeyEnter) {
      return selection;
    } else {
      beep_error();
    }
  }
}

}  // namespace

int message_box(int buttons, int top, int left, int frame, int fg, int bg, int button_fg, int button_bg, char** lines,
                int line_count) {
  int saved_row = 0, saved_column = 0;
  cursor_get(saved_row, saved_column);
  cursor_shape(1, 0, 0);

  const int margin = frame != kFrameNone ? 1 : 0;
  const int width = kInsideWidth + 2 * margin;
  const int count = line_count < 0 ? 0 : line_count;
  Box box{};
  box.top = top;
  box.left = left;
  box.right = left + width - 1;
  box.bottom = top + count + 6;
  box.inside_left = left + margin;
  box.fg = fg;
  box.bg = bg;
  box.frame = frame;
  box.button_fg = button_fg;
  box.button_bg = button_bg;
  box.set = buttons >= 0 && buttons <= 2 ? &kButtonSets[buttons] : nullptr;
  const int height = box.bottom - box.top + 1;

  const UiArray<uint8_t> saved(size_t(width) * size_t(height) * kCellBytes);
  if (!saved) return -1;
  region_save(box.top, box.left, box.bottom, box.right, saved.get());

  zoom_open(box);
  win_frame(box.top, box.left, box.bottom, box.right, fg, bg, frame);
  region_scroll(0, fg, bg, box.top + 1, box.left + 1, box.bottom - 1, box.right - 1, 0);
  for (int i = 0; i < count; ++i) {
    if (lines == nullptr || lines[i] == nullptr) continue;
    cursor_set(box.top + margin + i, box.inside_left);
    put_string_max(lines[i], fg, bg, width);
  }
  draw_buttons(box);

  ButtonClicks clicks(box);
  const int selection = choose(box, buttons == kButtonsYesNoCancel ? 2 : 1);

  zoom_close(box, saved.get());
  cursor_show();
  cursor_set(saved_row, saved_column);
  return selection;
}

}  // namespace textui
