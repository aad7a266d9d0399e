// What the menu widgets share: help lines in one saved row, hot keys, the count of
// running menus that keeps the cursor hidden, the key reader and owned working memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "textui/screen.h"
#include "textui/ui_memory.h"

namespace textui {

struct HelpLine {
  const char* text;  // null: this entry has no help line
  int16_t fg, bg, row, col;
};

// Menu bars, pick lists in pick mode and pop-up menus now running.
extern int menu_depth;

// The first non-blank character, capitals for letters; 32 for blanks only, 0 for "".
int16_t hot_key_of(const char* text);
// A typed code as hot keys compare it.
int16_t hot_key_fold(int16_t code);
// Hot keys work only when no two entries share one.
bool hot_keys_differ(const int16_t* hot_keys, int count);

// The box of a pick list or pop-up menu: max is the widest entry or title, rows the
// entry rows shown. A title goes on the border of a framed box, on its own row otherwise.
struct MenuBox {
  int top, left, bottom, right;
  int text_top, text_left, text_last, text_right;
  int title_row, title_column;
};

// The working memory of a pick list or pop-up menu, asked for in order (entry lengths,
// hot keys, the cells under the box) and no further once a request fails.
class MenuMemory {
 public:
  MenuMemory(int top, int left, const char* const* entries, int count, int rows, int frame, const char* title,
             int title_below);
  bool ready() const { return saved_.has_value() && bool(*saved_); }
  const MenuBox& box() const { return box_; }
  const int16_t* hot_keys() const { return hot_keys_->get(); }
  void save_under() const;
  void restore_under() const;

 private:
  std::optional<UiArray<int16_t>> lengths_;
  std::optional<UiArray<int16_t>> hot_keys_;
  std::optional<UiArray<uint8_t>> saved_;
  MenuBox box_{};
};

// Waits for a key, or for a mouse event the widget waiting takes as keys; extended keys come
// negative, as key_read gives them.
int16_t menu_key_read();

// A menu widget counts itself once it is drawn (it hid the cursor before); the cursor
// comes back when the last running menu ends.
void menu_entered();
void menu_left();

// The one saved screen row behind all help lines of one widget. Remembers which row it
// holds, so a hide without a show restores nothing.
class HelpRow {
 public:
  explicit HelpRow(const HelpLine* table) : table_(table) {}
  void show(int index);
  void hide();

 private:
  const HelpLine* table_;
  int saved_row_ = -1;
  uint8_t cells_[kScreenColumns * kCellBytes] = {};
};

}  // namespace textui
