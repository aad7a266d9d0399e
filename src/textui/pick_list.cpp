#include "textui/pick_list.h"

#include <algorithm>
#include <cstring>

#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/screen.h"

namespace textui {
namespace {

// One modal run of the list. The first visible entry is always current - (hl_row - text_top).
// Mouse events become its keys: a click on a row moves the highlight there, one on the
// highlighted row chooses it (a pull-down's entry is chosen by the first), one outside the
// box is ESC, a notch of the wheel moves three rows.
class ListRun final : public MouseTarget {
 public:
  // A pull-down takes Page Up and Page Down even when every entry is visible, where they jump to
  // the first or last entry. A pick list takes them only when rows is below count.
  ListRun(int mode, const MenuBox& box, const char* const* entries, int count, int rows, int fg, int bg,
          const int16_t* hot_keys, const HelpLine* help)
      : mode_(mode), box_(box), entries_(entries), count_(count), rows_(rows), fg_(fg), bg_(bg), hot_keys_(hot_keys),
        hot_keys_active_(hot_keys_differ(hot_keys, count)), scroll_enabled_(mode == kListPulldown || rows < count),
        help_(help), hl_row_(box.text_top) {}

  void draw(int frame, const char* title) {
    region_scroll(0, fg_, bg_, box_.top, box_.left, box_.bottom, box_.right, 0);
    if (frame != kFrameNone) win_frame(box_.top, box_.left, box_.bottom, box_.right, fg_, bg_, frame);
    if (mode_ == kListPick && title[0] != 0) {
      cursor_set(box_.title_row, box_.title_column);
      put_string(title, fg_, bg_);
    }
    for (int i = 0; i < rows_; ++i) print_at(box_.text_top + i, box_.text_left, fg_, bg_, entries_[i]);
    arrive();
  }

  int run() {
    for (;;) {
      const int16_t code = menu_key_read();
      if (handle(code)) return result_;
    }
  }

  void end() { help_.hide(); }

  void keys_for(const MouseEvent& event, MouseKeys& keys) override {
    if (event.kind == MouseEvent::Kind::wheel) {
      keys.add(event.wheel > 0 ? kKeyDown : kKeyUp, kWheelRows * (event.wheel > 0 ? event.wheel : -event.wheel));
      return;
    }
    const bool in_box =
        event.row >= box_.top && event.row <= box_.bottom && event.column >= box_.left && event.column <= box_.right;
    if (!in_box) {
      keys.add(kKeyEscape);
      return;
    }
    const bool on_entry = event.row >= box_.text_top && event.row <= box_.text_last && event.column >= box_.text_left &&
                          event.column <= box_.text_right;
    if (!on_entry) return;
    add_row_moves(keys, hl_row_, event.row);
    // A pull-down's entry is chosen at once; a list's row when it is clicked highlighted.
    if (mode_ == kListPulldown || event.row == hl_row_) keys.add(kKeyEnter);
  }

 private:
  static constexpr int kWheelRows = 3;

  void colour_row(int row, int fg, int bg) { region_colour(row, box_.text_left, row, box_.text_right, fg, bg); }
  // Must run while hl_row_ still names the old row; otherwise the highlight would stay behind or
  // be carried along by a scroll.
  void leave() {
    help_.hide();
    colour_row(hl_row_, fg_, bg_);
  }
  void arrive() {
    colour_row(hl_row_, bg_, fg_);
    help_.show(current_);
  }
  void redraw_from(int first) {
    // print_at writes only the characters of its text, so without this clearing a short entry
    // would keep the tail of a longer one.
    region_scroll(0, fg_, bg_, box_.text_top, box_.text_left, box_.text_last, box_.text_right, 0);
    for (int i = 0; i < rows_; ++i) print_at(box_.text_top + i, box_.text_left, fg_, bg_, entries_[first + i]);
  }
  void scroll(int down) {
    region_scroll(1, fg_, bg_, box_.text_top, box_.text_left, box_.text_last, box_.text_right, down);
  }

  void up() {
    leave();
    if (hl_row_ > box_.text_top) {
      --hl_row_;
      --current_;
    } else if (scroll_enabled_ && current_ > 0) {
      // The blank row opens at the top and hl_row_ stays, so lowering current_ by one moves the
      // whole window with it.
      scroll(1);
      --current_;
      print_at(box_.text_top, box_.text_left, fg_, bg_, entries_[current_]);
    } else {
      // Entry 0 is highlighted here, so the first page is showing and nothing is redrawn: with 20
      // entries in 5 rows the highlight goes to entry 4, not 19.
      hl_row_ = box_.text_last;
      current_ = rows_ - 1;
    }
    arrive();
  }

  void down() {
    leave();
    if (hl_row_ < box_.text_last) {
      ++hl_row_;
      ++current_;
    } else if (scroll_enabled_ && current_ != count_ - 1) {
      scroll(0);
      ++current_;
      print_at(box_.text_last, box_.text_left, fg_, bg_, entries_[current_]);
    } else {
      // The last page is showing here, so the wrap stays within it: with 20 entries in 5 rows,
      // entry 19 gives way to entry 15.
      hl_row_ = box_.text_top;
      current_ = count_ - rows_;
    }
    arrive();
  }

  void page_up() {
    if (current_ == 0) return;
    help_.hide();
    const int offset = hl_row_ - box_.text_top;
    if (current_ < 2 * rows_) {
      current_ = 0;
      hl_row_ = box_.text_top;
      redraw_from(0);
    } else {
      // With 5 rows and entry 12 on the third row, offset is 2 and first is 5, so entry 7 is
      // highlighted on the same row. current_ is at least 2 * rows_ and offset at most rows_ - 1,
      // so first stays above 0.
      const int first = current_ - offset - rows_;
      redraw_from(first);
      current_ = first + offset;
    }
    arrive();
  }

  void page_down() {
    if (current_ == count_ - 1) return;
    help_.hide();
    const int offset = hl_row_ - box_.text_top;
    // With 20 entries in 5 rows, entry 11 gives 16 > 15 and goes to the last page, while entry 7
    // on the third row gives 12 and a window starting at 10.
    if (current_ + rows_ > count_ - rows_) {
      redraw_from(count_ - rows_);
      hl_row_ = box_.text_last;
      current_ = count_ - 1;
    } else {
      const int first = current_ + rows_ - offset;
      redraw_from(first);
      current_ = first + offset;
    }
    arrive();
  }

  // The caller must pass an index equal to first plus the row's distance from text_top, or later
  // moves would print the wrong entries.
  void jump(int first, int index, int row) {
    help_.hide();
    redraw_from(first);
    current_ = index;
    hl_row_ = row;
    arrive();
  }

  // Whether the run ends.
  bool other_key(int16_t code) {
    if (!hot_keys_active_) {
      if (code != 0) beep_error();
      return false;
    }
    code = hot_key_fold(code);
    // The search does not stop at a match, so among equal hot keys the last entry wins.
    int match = -1;
    if (code != 0)
      for (int i = 0; i < count_; ++i)
        if (hot_keys_[i] == code) match = i;
    if (match >= 0) {
      result_ = match;
      return true;
    }
    if (code != 0) {
      beep_error();
      return false;
    }
    // A pull-down keeps running on code 0, so its -2 can only mean kListLeft.
    return mode_ == kListPick;  // result stays -2
  }

  // Space counts as Down before hot keys are looked at. Page keys without scrolling, and Left and
  // Right in pick mode, fall through to other_key.
  bool handle(int16_t code) {
    if (code == kKeyUp) {
      up();
    } else if (code == kKeyDown || code == ' ') {
      down();
    } else if (code == kKeyPageUp && scroll_enabled_) {
      page_up();
    } else if (code == kKeyPageDown && scroll_enabled_) {
      page_down();
    } else if (code == kKeyHome) {
      jump(0, 0, box_.text_top);
    } else if (code == kKeyEnd) {
      jump(count_ - rows_, count_ - 1, box_.text_last);
    } else if (code == kKeyLeft && mode_ == kListPulldown) {
      result_ = kListLeft;
      return true;
    } else if (code == kKeyRight && mode_ == kListPulldown) {
      result_ = kListRight;
      return true;
    } else if (code == kKeyEscape) {
      result_ = -1;
      return true;
    } else if (code == kKeyEnter) {
      result_ = current_;
      return true;
    } else {
      return other_key(code);
    }
    return false;
  }

  int mode_;
  MenuBox box_;
  const char* const* entries_;
  int count_, rows_, fg_, bg_;
  const int16_t* hot_keys_;
  bool hot_keys_active_;
  bool scroll_enabled_;
  HelpRow help_;
  int current_ = 0;
  int hl_row_;
  int result_ = -2;
};

// Code page 437's "«": more of the title came before it.
constexpr char kCutMark = '\xAE';

// A title that would carry the box past the screen's right edge (a browse list's deep
// folder) keeps its end, the place it names, behind the mark; never narrower than the
// entries, so every box that fits with its title keeps its place and its title whole.
const char* title_on_screen(const char* title, int left, int frame, const char* const* entries, int count,
                            char (&room)[kScreenColumns + 1]) {
  const int length = int(std::strlen(title));
  int widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max(widest, int(std::strlen(entries[i])));
  const int beside = kScreenColumns - left - (frame != kFrameNone ? 2 : 0);
  // No title wider than the screen: a box too wide for it is the caller's to place.
  const int fits = std::min(kScreenColumns, std::max(widest, beside));
  if (length <= fits) return title;
  if (fits < 2) return "";
  // A blank that opens the title still opens it, so the mark stands off the frame.
  const int kept_blank = title[0] == ' ' && fits > 2 ? 1 : 0;
  // With fits 18 and a leading blank, tail is 16: blank, mark and 16 characters fill room[0] to
  // room[17], and the terminator goes to room[18].
  const int tail = fits - kept_blank - 1;
  std::memset(room, ' ', size_t(kept_blank));
  room[kept_blank] = kCutMark;
  std::memcpy(room + kept_blank + 1, title + length - tail, size_t(tail));
  room[fits] = 0;
  return room;
}

}  // namespace

int list_select(int mode, int top, int left, const char* const* entries, int count, int rows, int fg, int bg, int frame,
                const char* title, int title_below, const HelpLine* help) {
  if (count < 1 || rows < 1) return -1;
  // draw reads one entry per row, and End starts its window at count - rows, which must not be
  // negative.
  if (rows > count) rows = count;
  if (mode != kListPick || title == nullptr) title = "";
  // title may point into this buffer from here on, so it has to outlive the drawing.
  char fitted_title[kScreenColumns + 1];
  title = title_on_screen(title, left, frame, entries, count, fitted_title);

  const MenuMemory memory(top, left, entries, count, rows, frame, title, title_below);
  if (!memory.ready()) return -1;

  ListRun list(mode, memory.box(), entries, count, rows, fg, bg, memory.hot_keys(), help);
  int cursor_row = 0;
  int cursor_column = 0;
  if (mode == kListPick) {
    cursor_get(cursor_row, cursor_column);
    cursor_shape(1, 0, 0);
  }
  memory.save_under();
  list.draw(frame, title);
  if (mode == kListPick) menu_entered();

  const int result = list.run();

  // The keys that end the run leave the last help line showing, so it is removed here.
  list.end();
  memory.restore_under();
  if (mode == kListPick) {
    menu_left();
    cursor_set(cursor_row, cursor_column);
  }
  return result;
}

int pick_list(int top, int left, const char* const* entries, int count, int rows, int fg, int bg, int frame,
              const char* title, int title_below, const HelpLine* help) {
  return list_select(kListPick, top, left, entries, count, rows, fg, bg, frame, title, title_below, help);
}

}  // namespace textui
