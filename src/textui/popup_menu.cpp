/*
 * Shows a menu, waits for a choice and puts back the screen it covered. One key loop drives it: a
 * mouse click is turned into the arrow keys and Enter that would reach the same entry, so both
 * inputs share one path. The state they share is the highlighted screen row, and the result is
 * that row less the first text row. Saving the cells must come before drawing, and restoring them
 * after the loop ends.
 */
#include "textui/popup_menu.h"

#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/screen.h"

namespace textui {
namespace {

// A click on an entry chooses it, as moving there and Enter do.
class PopupRun final : public MouseTarget {
 public:
  PopupRun(const MenuBox& box, int count, int fg, int bg, const int16_t* hot_keys, const HelpLine* help)
      : box_(box), count_(count), fg_(fg), bg_(bg), hot_keys_(hot_keys),
        hot_keys_active_(hot_keys_differ(hot_keys, count)), help_(help), hl_row_(box.text_top) {}

  void draw(const char* const* entries, int frame, const char* title) {
    region_scroll(0, fg_, bg_, box_.top, box_.left, box_.bottom, box_.right, 0);
    if (frame != kFrameNone) win_frame(box_.top, box_.left, box_.bottom, box_.right, fg_, bg_, frame);
    if (title[0] != 0) {
      cursor_set(box_.title_row, box_.title_column);
      put_string(title, fg_, bg_);
    }
    for (int i = 0; i < count_; ++i) print_at(box_.text_top + i, box_.text_left, fg_, bg_, entries[i]);
    highlight();
  }

  int run() {
    for (;;) {
      const int16_t code = menu_key_read();
      if (code == 0) continue;
      // The fixed keys are tested before the hot keys, so a space moves down even if an entry has
      // it as its hot key.
      if (code == kKeyUp) {
        move(hl_row_ == box_.text_top ? box_.text_last : hl_row_ - 1);
      } else if (code == kKeyDown || code == ' ') {
        move(hl_row_ == box_.text_last ? box_.text_top : hl_row_ + 1);
      } else if (code == kKeyEscape) {
        return -1;
      } else if (code == kKeyEnter) {
        // With text_top 5 and the highlight on row 7, Enter returns 2.
        return hl_row_ - box_.text_top;
      } else if (const int match = hot_key_match(code); match >= 0) {
        return match;
      } else {
        beep_error();
      }
    }
  }

  void end() { help_.hide(); }

  void keys_for(const MouseEvent& event, MouseKeys& keys) override {
    if (event.kind != MouseEvent::Kind::left_click) return;
    if (event.row < box_.text_top || event.row > box_.text_last || event.column < box_.text_left ||
        event.column > box_.text_right)
      return;
    // The moves start from the current highlight and must precede Enter, which takes whatever row
    // is highlighted when it is read.
    add_row_moves(keys, hl_row_, event.row);
    keys.add(kKeyEnter);
  }

 private:
  void colour_row(int fg, int bg) { region_colour(hl_row_, box_.text_left, hl_row_, box_.text_right, fg, bg); }
  void highlight() {
    colour_row(bg_, fg_);
    help_.show(hl_row_ - box_.text_top);
  }
  // The old row gets its normal colours back while hl_row_ still names it.
  void move(int row) {
    help_.hide();
    colour_row(fg_, bg_);
    hl_row_ = row;
    highlight();
  }
  int hot_key_match(int16_t code) const {
    if (!hot_keys_active_) return -1;
    code = hot_key_fold(code);
    int match = -1;
    // The scan runs on after a match, so of equal codes the last entry's wins.
    for (int i = 0; i < count_; ++i)
      if (hot_keys_[i] == code) match = i;
    return match;
  }

  MenuBox box_;
  int count_, fg_, bg_;
  // Not owned: it points into the MenuMemory, which must outlive the run.
  const int16_t* hot_keys_;
  bool hot_keys_active_;
  HelpRow help_;
  int hl_row_;
};

}  // namespace

int popup_menu(int top, int left, const char* const* entries, int count, int fg, int bg, int frame, const char* title,
               int title_below, const HelpLine* help) {
  if (count < 1) return -1;
  if (title == nullptr) title = "";
  const MenuMemory memory(top, left, entries, count, count, frame, title, title_below);
  if (!memory.ready()) return -1;

  PopupRun menu(memory.box(), count, fg, bg, memory.hot_keys(), help);
  int cursor_row = 0;
  int cursor_column = 0;
  // Read before drawing, because placing the title moves the cursor.
  cursor_get(cursor_row, cursor_column);
  cursor_shape(1, 0, 0);
  memory.save_under();
  menu.draw(entries, frame, title);
  menu_entered();

  const int result = menu.run();

  menu.end();
  memory.restore_under();
  menu_left();
  cursor_set(cursor_row, cursor_column);
  return result;
}

}  // namespace textui
