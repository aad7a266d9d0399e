/*
 * Supplies the parts menu widgets build on. MenuMemory measures the entries, lays out the box and
 * reserves room for the cells beneath it; once ready() holds, a widget saves those cells, draws,
 * and restores them at the end. The running widgets share menu_depth, which decides when the
 * cursor returns, and HelpRow does for a single row what MenuMemory does for a box.
 */
#include "textui/help_line.h"

#include <cstring>

#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/screen.h"

namespace textui {

int menu_depth = 0;

int16_t hot_key_of(const char* text) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(text);
  if (*cursor == 0) return 0;
  while (*cursor == ' ') ++cursor;
  if (*cursor == 0) return ' ';
  return hot_key_fold(*cursor);
}

// 'a' (97) becomes 'A' (65). Every code above 90 shifts, not letters alone, so '{' compares as
// '['.
int16_t hot_key_fold(int16_t code) { return code > 90 ? int16_t(code - 32) : code; }

bool hot_keys_differ(const int16_t* hot_keys, int count) {
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (hot_keys[i] == hot_keys[j]) return false;
  return true;
}

namespace {

// Framed at top 5, left 10 with 4 rows and max 12, the box spans rows 5 to 10 and columns 10 to
// 23, the text rows 6 to 9 and columns 11 to 22. A title of 6 starts at column 10 + (14 - 6) / 2 =
// 14.
MenuBox menu_box(int top, int left, int rows, int frame, int max, int title_length, int title_below) {
  MenuBox box{};
  const bool titled = title_length > 0;
  const int width = frame != kFrameNone ? max + 2 : max;
  const int height = frame != kFrameNone ? rows + 2 : rows + (titled ? 1 : 0);
  box.top = top;
  box.left = left;
  box.bottom = top + height - 1;
  box.right = left + width - 1;
  if (frame != kFrameNone) {
    box.text_top = top + 1;
    box.text_left = left + 1;
    box.text_last = top + rows;
    box.text_right = left + max;
    box.title_row = title_below ? top + rows + 1 : top;
  } else {
    box.text_top = titled && !title_below ? top + 1 : top;
    box.text_left = left;
    box.text_last = box.text_top + rows - 1;
    box.text_right = left + max - 1;
    box.title_row = title_below ? box.text_last + 1 : top;
  }
  box.title_column = left + (width - title_length) / 2;
  return box;
}

}  // namespace

MenuMemory::MenuMemory(int top, int left, const char* const* entries, int count, int rows, int frame, const char* title,
                       int title_below) {
  lengths_.emplace(size_t(count));
  // Leaving early keeps saved_ empty, which is how ready() reports the failure.
  if (!*lengths_) return;
  hot_keys_.emplace(size_t(count));
  if (!*hot_keys_) return;
  int max = 0;
  for (int i = 0; i < count; ++i) {
    (*lengths_)[i] = int16_t(std::strlen(entries[i]));
    (*hot_keys_)[i] = hot_key_of(entries[i]);
    if ((*lengths_)[i] > max) max = (*lengths_)[i];
  }
  const int title_length = int(std::strlen(title));
  if (title_length > max) max = title_length;
  box_ = menu_box(top, left, rows, frame, max, title_length, title_below);
  const size_t cells = size_t(box_.right - box_.left + 1) * size_t(box_.bottom - box_.top + 1);
  saved_.emplace(cells * kCellBytes);
}

void MenuMemory::save_under() const { region_save(box_.top, box_.left, box_.bottom, box_.right, saved_->get()); }

void MenuMemory::restore_under() const { region_restore(box_.top, box_.left, box_.bottom, box_.right, saved_->get()); }

int16_t menu_key_read() {
  int16_t code = 0;
  int kind = -1;
  while (kind == -1) {
    // The keys a click stands for come before anything typed after it.
    if (mouse_key(code)) return code;
    kind = key_poll(code);
  }
  // key_poll hands extended keys over as positive codes with kind 1; the sign is put back here, so
  // F1 arrives as 59 and leaves as -59.
  return kind == 1 ? int16_t(-code) : code;
}

void menu_entered() { ++menu_depth; }

void menu_left() {
  // Of two nested menus the inner one only lowers the count to 1; the cursor returns with the
  // outer.
  if (--menu_depth <= 0) {
    menu_depth = 0;
    cursor_show();
  }
}

void HelpRow::show(int index) {
  // An entry without text leaves the line already showing in place.
  if (table_ == nullptr || index < 0 || table_[index].text == nullptr) return;
  // cells_ holds one row, so the old row goes back before the next is saved over it.
  hide();
  const HelpLine& line = table_[index];
  saved_row_ = line.row;
  region_save(line.row, 0, line.row, kLastColumn, cells_);
  print_at(line.row, line.col, line.fg, line.bg, line.text);
}

void HelpRow::hide() {
  if (saved_row_ < 0) return;
  region_restore(saved_row_, 0, saved_row_, kLastColumn, cells_);
  saved_row_ = -1;
}

}  // namespace textui
