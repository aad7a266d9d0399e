#include "textui/line_editor.h"

#include <cstdint>
#include <cstring>

#include "textui/keyboard.h"
#include "textui/mouse.h"
#include "textui/screen.h"

namespace textui {
namespace {

struct EndKey {
  int bit;
  int16_t code;
};

constexpr EndKey kEndKeys[] = {
    {kEndDown, kKeyDown},         {kEndUp, kKeyUp},       {kEndRight, kKeyRight},
    {kEndLeft, kKeyLeft},         {kEndEnd, kKeyEnd},     {kEndHome, kKeyHome},
    {kEndShiftTab, kKeyShiftTab}, {kEndTab, kKeyTab},     {kEndPageUp, kKeyPageUp},
    {kEndPageDown, kKeyPageDown}, {kEndEnter, kKeyEnter},
};

bool ends_editing(int end_keys, int16_t code) {
  for (const EndKey& key : kEndKeys)
    if ((end_keys & key.bit) != 0 && key.code == code) return true;
  return false;
}

// Keys with no job here unless they end editing; never characters of the text.
bool is_ignored(int16_t code) { return code < 0 || code == kKeyTab; }

// The shape shows the mode: a low bar while overwriting, a tall block while inserting.
void overwrite_cursor() { is_colour() ? cursor_shape(0, 6, 7) : cursor_shape(0, 12, 13); }
void insert_cursor() { is_colour() ? cursor_shape(0, 0, 7) : cursor_shape(0, 0, 13); }

// The field shows text[first .. first + width - 1], blanks after the end, and the cursor
// on cell pos - first, which always lies within the field.
class Field {
 public:
  Field(char* text, int max_len, int width, int fg, int bg, bool beeps)
      : text_(text), max_len_(max_len), width_(width), fg_(fg), bg_(bg), beeps_(beeps) {
    cursor_get(row_, column_);
  }

  void start(bool empty) {
    put_cells(width_, ' ', fg_, bg_);
    if (empty) text_[0] = 0;
    if (std::strlen(text_) > size_t(max_len_)) text_[max_len_] = 0;
    len_ = int(std::strlen(text_));
    const int shown = len_ < width_ ? len_ : width_;
    // A full text has no free place after it, so the cursor starts on the last shown character
    // instead. With width 10, a 25-character text and max_len 40, pos_ becomes 10 and first_ 1,
    // which puts the cursor on the last cell.
    pos_ = len_ == max_len_ ? shown - 1 : shown;
    first_ = pos_ == width_ ? 1 : 0;
    redraw();
  }

  int len() const { return len_; }
  int pos() const { return pos_; }
  bool insert_mode() const { return insert_mode_; }

  void toggle_insert() {
    insert_mode_ = !insert_mode_;
    insert_mode_ ? insert_cursor() : overwrite_cursor();
  }

  void home() {
    pos_ = 0;
    first_ = 0;
    redraw();
  }

  void end() {
    pos_ = end_place();
    first_ = pos_ - (width_ - 1) > 0 ? pos_ - (width_ - 1) : 0;
    redraw();
  }

  void left() {
    if (pos_ == 0) return refuse();
    // At the first cell the view scrolls along, or the cursor would leave the field.
    if (pos_ == first_) --first_;
    --pos_;
    redraw();
  }

  void right() {
    if (pos_ == end_place()) return refuse();
    if (on_last_cell()) ++first_;
    ++pos_;
    redraw();
  }

  void backspace() {
    if (pos_ == 0) return refuse();
    if (pos_ == first_) --first_;
    remove(pos_ - 1);
    --pos_;
    redraw();
  }

  void del() {
    if (pos_ == len_) return refuse();
    remove(pos_);
    redraw();
  }

  void clear() {
    text_[0] = 0;
    len_ = pos_ = first_ = 0;
    redraw();
  }

  // Stores the character that ended editing at the cursor; the text ends after it.
  void store_end(char character) {
    text_[pos_] = character;
    // pos_ is at most max_len - 1, so this NUL can land on index max_len: the buffer needs max_len
    // + 1 bytes.
    text_[pos_ + 1] = 0;
    len_ = pos_ + 1;
    redraw();
  }

  // Whether the character went into the last place.
  bool type(char character) {
    if (insert_mode_ && len_ == max_len_) {
      refuse();
      return false;
    }
    if (insert_mode_ || pos_ == len_) {
      // The count includes the NUL: with abc and pos_ 1, three bytes move up. At the end of the
      // text just the NUL moves.
      std::memmove(text_ + pos_ + 1, text_ + pos_, size_t(len_ - pos_ + 1));
      ++len_;
    }
    text_[pos_] = character;
    // The cursor stays on the last place, so a further character in overwrite mode replaces this
    // one.
    if (pos_ == max_len_ - 1) {
      redraw();
      return true;
    }
    if (on_last_cell()) ++first_;
    ++pos_;
    redraw();
    return false;
  }

  void refuse() const {
    if (beeps_) beep_short();
  }

  // The place in the text a click on a cell of the field puts the cursor on, within the
  // text; -1 for a cell outside the field.
  int place_at(int row, int column) const {
    if (row != row_ || column < column_ || column >= column_ + width_) return -1;
    const int place = first_ + column - column_;
    return place < end_place() ? place : end_place();
  }

 private:
  // With max_len 5, a text of 3 ends at place 3 and a text of 5 at place 4.
  int end_place() const { return len_ < max_len_ ? len_ : max_len_ - 1; }
  bool on_last_cell() const { return pos_ - first_ == width_ - 1; }

  void remove(int index) {
    std::memmove(text_ + index, text_ + index + 1, size_t(len_ - index));
    --len_;
  }

  // Every cell is rewritten; cells that did not change look the same.
  void redraw() {
    for (int cell = 0; cell < width_; ++cell) {
      const int index = first_ + cell;
      cursor_set(row_, column_ + cell);
      // The cast keeps bytes above 127 from turning negative.
      put_cell(index < len_ ? static_cast<unsigned char>(text_[index]) : ' ', fg_, bg_);
    }
    cursor_set(row_, column_ + pos_ - first_);
  }

  char* text_;
  int max_len_, width_, fg_, bg_;
  bool beeps_;
  int row_ = 0, column_ = 0;
  // Between edits 0 <= first_ <= pos_ <= len_ holds, and pos_ stays below max_len_.
  int len_ = 0, pos_ = 0, first_ = 0;
  bool insert_mode_ = false;
};

// A click inside the field moves the cursor there as Left and Right would, unless they end
// editing here; a click outside the field is nothing. A double click in the field is Enter
// where Enter ends editing, so that an entry can be finished with the mouse alone.
class FieldClicks final : public MouseTarget {
 public:
  FieldClicks(const Field& field, int end_keys) : field_(field), end_keys_(end_keys) {}
  void keys_for(const MouseEvent& event, MouseKeys& keys) override {
    if (event.kind != MouseEvent::Kind::left_click) return;
    const int place = field_.place_at(event.row, event.column);
    if (place < 0) return;
    if (event.clicks == 2 && ends_editing(end_keys_, kKeyEnter)) {
      keys.add(kKeyEnter);
      return;
    }
    if (place == field_.pos()) return;
    const int16_t step = place > field_.pos() ? kKeyRight : kKeyLeft;
    if (ends_editing(end_keys_, step)) return;
    keys.add(step, place > field_.pos() ? place - field_.pos() : field_.pos() - place);
  }

 private:
  const Field& field_;
  int end_keys_;
};

}  // namespace

int line_edit(int max_len, int start_empty, int end_keys, int end_char, int beep_on_error, int delete_keys, char* text,
              int full_ok, int fg, int bg, int width) {
  if (max_len < 1 || max_len > 2000 || width < 1 || text == nullptr) return -1;
  const int16_t end_code = int8_t(end_char);
  const bool backspace_works = delete_keys != 0 && delete_keys != 1;
  const bool del_works = delete_keys != 0 && delete_keys != -1;

  Field field(text, max_len, width, fg, bg, beep_on_error != 0);
  field.start(start_empty != 0);
  FieldClicks clicks(field, end_keys);
  for (;;) {
    const int16_t code = key_read();
    if (code == 0) continue;
    if (ends_editing(end_keys, code)) {
      overwrite_cursor();
      return code;
    }
    if (code == end_code) {
      field.store_end(char(code));
      overwrite_cursor();
      return end_code;
    }
    switch (code) {
      case kKeyInsert: field.toggle_insert(); break;
      case kKeyHome: field.home(); break;
      case kKeyEnd: field.end(); break;
      case kKeyLeft: field.left(); break;
      case kKeyRight: field.right(); break;
      case kKeyBackspace:
        if (backspace_works) field.backspace();
        break;
      case kKeyDelete:
        if (del_works)
          field.del();
        else
          field.refuse();
        break;
      case kKeyEscape: field.clear(); break;
      default:
        if (is_ignored(code)) break;
        if (field.type(char(code))) {
          if (full_ok == 0) return -2;
          field.refuse();
        }
    }
  }
}

}  // namespace textui
