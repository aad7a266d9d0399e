#include "textui/menu_bar.h"

#include <cstring>

#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/pick_list.h"
#include "textui/screen.h"

namespace textui {
namespace {

struct BarGeometry {
  int height, item_row, title_row, first_column, drop_row;
};

// A frame puts the title on a border row and the items between. With row 0, a frame and the title
// below, items go on row 1, the title on row 2, and pull-downs start on row 3. The title_row of -1
// is never printed, since draw skips an empty title.
BarGeometry bar_geometry(int row, int frame, bool titled, int title_below) {
  if (frame != kFrameNone) return {3, row + 1, title_below ? row + 2 : row, 2, row + 3};
  if (!titled) return {1, row, -1, 0, row + 1};
  if (title_below) return {2, row, row + 1, 0, row + 2};
  return {2, row + 1, row, 0, row + 2};
}

// Spreads the items over the usable width; the first `extra` gaps are one column wider.
void spread_items(const int16_t* lengths, int count, int first_column, int usable, int16_t* start, int16_t* end) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += lengths[i];
  // Lengths 4, 4 and 5 over 76 columns from column 2 leave 63 free: gap 31, extra 1. The items
  // start at 2, 38 and 73, and the last ends on 77. A single item would divide by zero, which
  // menu_bar rules out.
  const int gap = (usable - sum) / (count - 1);
  int extra = (usable - sum) % (count - 1);
  start[0] = int16_t(first_column);
  end[0] = int16_t(start[0] + lengths[0] - 1);
  for (int i = 1; i < count; ++i) {
    start[i] = int16_t(end[i - 1] + gap + 1 + (extra > 0 ? 1 : 0));
    --extra;
    end[i] = int16_t(start[i] + lengths[i] - 1);
  }
}

// A click on an item opens its pull-down or runs it as its hot key does (as stepping there and
// Enter do where the hot keys do not work); the open pull-down takes the clicks itself.
class BarRun final : public MouseTarget {
 public:
  BarRun(const MenuItem* items, int count, int row, int fg, int bg, int keep, const BarGeometry& geometry,
         const int16_t* hot_keys, const int16_t* start, const int16_t* end, uint8_t* background, const HelpLine* help,
         int16_t* out_sub)
      : items_(items), count_(count), row_(row), fg_(fg), bg_(bg), keep_(keep), geometry_(geometry),
        hot_keys_(hot_keys), hot_keys_active_(hot_keys_differ(hot_keys, count)), start_(start), end_(end),
        background_(background), help_(help), out_sub_(out_sub) {}

  void draw(const char* title, int frame) {
    const int bottom = row_ + geometry_.height - 1;
    // Must come before any drawing, as this picture is what the bar later gives back.
    region_save(row_, 0, bottom, kLastColumn, background_);
    region_scroll(0, fg_, bg_, row_, 0, bottom, kLastColumn, 0);
    if (frame != kFrameNone) win_frame(row_, 0, bottom, kLastColumn, fg_, bg_, frame);
    if (title[0] != 0)
      put_string_at(title, fg_, bg_, geometry_.title_row, (kScreenColumns - int(std::strlen(title))) / 2);
    for (int i = 0; i < count_; ++i) print_at(geometry_.item_row, start_[i], fg_, bg_, items_[i].text);
    highlight();
    show_help();
  }

  int run() {
    for (;;) {
      int16_t code = menu_key_read();
      // Space turns into Right before the hot key search, so an item of blanks, whose hot key is
      // 32, cannot be chosen by it.
      if (code == ' ') code = kKeyRight;
      if (code == kKeyLeft) {
        step(count_ - 1);
      } else if (code == kKeyRight) {
        step(1);
      } else if (code == kKeyEscape) {
        return result_;
      } else if (code == kKeyEnter) {
        result_ = current_;
        hide_help();
        if (choose()) return result_;
      } else if (code == 0) {
        // a key the keyboard layer already handled
      } else if (const int match = hot_key_match(code); match >= 0) {
        result_ = match;
        move_to(match);
        if (choose()) return result_;
      } else {
        beep_error();
      }
    }
  }

  void end() {
    help_.hide();
    if (!keep_) region_restore(row_, 0, row_ + geometry_.height - 1, kLastColumn, background_);
  }

  void keys_for(const MouseEvent& event, MouseKeys& keys) override {
    if (event.kind != MouseEvent::Kind::left_click || event.row != geometry_.item_row) return;
    int item = -1;
    for (int i = 0; i < count_; ++i)
      if (event.column >= start_[i] && event.column <= end_[i]) item = i;
    if (item < 0) return;
    // A blank hot key would read as Space, which steps; the bar turns it into Right.
    if (hot_keys_active_ && hot_keys_[item] > ' ') {
      keys.add(hot_keys_[item]);
      return;
    }
    // Stepping while pull-downs drop would open those in between.
    if (drop_mode_ && item != current_) return;
    keys.add(kKeyRight, (item - current_ + count_) % count_);
    keys.add(kKeyEnter);
  }

 private:
  size_t bar_bytes() const { return size_t(geometry_.height) * kScreenColumns * kCellBytes; }
  bool has_pulldown(int index) const { return items_[index].pull_count > 0; }
  // In drop mode an item with a pull-down shows its list in place of its help line.
  bool help_wanted() const { return !drop_mode_ || !has_pulldown(current_); }
  void show_help() {
    if (help_wanted()) help_.show(current_);
  }
  void hide_help() {
    if (help_wanted()) help_.hide();
  }
  void colour_item(int index, int fg, int bg) {
    region_colour(geometry_.item_row, start_[index], geometry_.item_row, end_[index], fg, bg);
  }
  void highlight() { colour_item(current_, bg_, fg_); }

  void move_to(int index) {
    // Hiding the help and removing the highlight both go by current_, so they precede its change.
    hide_help();
    colour_item(current_, fg_, bg_);
    current_ = index;
    highlight();
  }

  // run filters out code 0 first; an item with empty text has hot key 0 and would otherwise match
  // a refused key.
  int hot_key_match(int16_t code) const {
    if (!hot_keys_active_) return -1;
    code = hot_key_fold(code);
    for (int i = 0; i < count_; ++i)
      if (hot_keys_[i] == code) return i;
    return -1;
  }

  // Left is a step of count - 1: the previous item, wrapping.
  void step(int distance) {
    // With 5 items and the first highlighted, Left gives (0 + 4) % 5, the last one.
    move_to((current_ + distance) % count_);
    result_ = current_;
    if (drop_mode_ && has_pulldown(current_))
      open_pulldown();
    else
      show_help();
  }

  // Whether the bar is left.
  bool choose() {
    const MenuItem& item = items_[current_];
    if (has_pulldown(current_)) {
      open_pulldown();
      return false;
    }
    // An item with neither pull-down nor commands is a plain choice and ends the bar with its
    // index.
    if (item.commands == nullptr) return true;
    // A missing command does nothing rather than call through a null pointer.
    if (item.commands[0] != nullptr) run_command(item.commands[0]);
    drop_mode_ = false;
    show_help();
    return false;
  }

  // Left and Right inside a pull-down pass on to the neighbour's pull-down at once.
  void open_pulldown() {
    for (;;) {
      const MenuItem& item = items_[current_];
      const int choice = pulldown_menu(geometry_.drop_row, start_[current_], item.pull_texts, item.pull_count,
                                       item.pull_rows, item.pull_fg, item.pull_bg, item.pull_frame, item.pull_help);
      if (out_sub_ != nullptr) *out_sub_ = int16_t(choice);
      if (choice == kListLeft || choice == kListRight) {
        // Drop mode stays on when the neighbour has no pull-down, so the next Left or Right that
        // reaches one opens it without Enter.
        drop_mode_ = true;
        move_to((current_ + (choice == kListLeft ? count_ - 1 : 1)) % count_);
        result_ = current_;
        if (has_pulldown(current_)) continue;
        show_help();
        return;
      }
      // ESC and lack of memory give -1, which runs nothing but still ends drop mode.
      if (choice >= 0 && item.commands != nullptr && item.commands[choice] != nullptr)
        run_command(item.commands[choice]);
      drop_mode_ = false;
      show_help();
      return;
    }
  }

  // One buffer serves both exchanges: without it neither happens, so the bar can never be
  // left on screen or lost because only one of the two could run.
  void run_command(MenuCommand command) {
    if (keep_) {
      command();
      return;
    }
    UiArray<uint8_t> screen{bar_bytes()};
    if (screen) exchange(screen.get());
    command();
    // The second swap stores what the command left on screen as the new background, so the end of
    // the bar restores that and not the older picture.
    if (screen) exchange(screen.get());
  }

  // Swaps the bar's rectangle on screen with what the background buffer holds.
  void exchange(uint8_t* screen) {
    const int bottom = row_ + geometry_.height - 1;
    region_save(row_, 0, bottom, kLastColumn, screen);
    region_restore(row_, 0, bottom, kLastColumn, background_);
    std::memcpy(background_, screen, bar_bytes());
  }

  const MenuItem* items_;
  int count_, row_, fg_, bg_, keep_;
  BarGeometry geometry_;
  const int16_t* hot_keys_;
  bool hot_keys_active_;
  const int16_t* start_;
  const int16_t* end_;
  uint8_t* background_;
  HelpRow help_;
  int16_t* out_sub_;
  int current_ = 0;
  // Follows the highlight from the first move or choice on; -1 until then.
  int result_ = -1;
  bool drop_mode_ = false;
};

}  // namespace

int menu_bar(const char* title, int title_below, int row, int fg, int bg, const MenuItem* items, int count, int frame,
             int keep, const HelpLine* help, int16_t* out_sub) {
  if (out_sub != nullptr) *out_sub = -1;
  if (count < 2) return -2;
  if (title == nullptr) title = "";
  UiArray<int16_t> lengths{size_t(count)};
  if (!lengths) return -1;
  UiArray<int16_t> hot_keys{size_t(count)};
  if (!hot_keys) return -1;
  UiArray<int16_t> start{size_t(count)};
  if (!start) return -1;
  UiArray<int16_t> end{size_t(count)};
  if (!end) return -1;
  int total = 0;
  for (int i = 0; i < count; ++i) {
    lengths[i] = int16_t(std::strlen(items[i].text));
    hot_keys[i] = hot_key_of(items[i].text);
    // Each item is charged one column more for a gap: ten items of 7 come to exactly 80 and still
    // fit.
    total += lengths[i] + 1;
  }
  if (total > kScreenColumns) return -2;

  const BarGeometry geometry = bar_geometry(row, frame, title[0] != 0, title_below);
  UiArray<uint8_t> background(size_t(geometry.height) * kScreenColumns * kCellBytes);
  if (!background) return -1;
  // The items keep as far from the right edge as the first one does from the left.
  spread_items(lengths.get(), count, geometry.first_column, kScreenColumns - 2 * geometry.first_column, start.get(),
               end.get());

  BarRun bar(items, count, row, fg, bg, keep, geometry, hot_keys.get(), start.get(), end.get(), background.get(), help,
             out_sub);
  int cursor_row = 0;
  int cursor_column = 0;
  cursor_get(cursor_row, cursor_column);
  cursor_shape(1, 0, 0);
  bar.draw(title, frame);
  menu_entered();

  const int result = bar.run();

  bar.end();
  menu_left();
  // Commands may have moved the cursor, so the place saved before drawing is set again.
  cursor_set(cursor_row, cursor_column);
  return result;
}

int pulldown_menu(int top, int left, const char* const* pull_texts, int pull_count, int pull_rows, int pull_fg,
                  int pull_bg, int pull_frame, const HelpLine* pull_help) {
  int max = 0;
  for (int i = 0; i < pull_count; ++i) {
    const int length = int(std::strlen(pull_texts[i]));
    if (length > max) max = length;
  }
  // Pushed left just enough to end on the last column.
  const int width = pull_frame != kFrameNone ? max + 2 : max;
  // Left 74 with a widest entry of 8 and a frame needs 10 columns, so the list moves to column 70
  // and ends on 79.
  if (left + width > kScreenColumns) left = kScreenColumns - width;
  return list_select(kListPulldown, top, left, pull_texts, pull_count, pull_rows, pull_fg, pull_bg, pull_frame, "", 0,
                     pull_help);
}

}  // namespace textui
