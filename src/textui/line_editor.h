// A one-line entry field at the cursor that edits the caller's text in place, scrolling
// sideways when the text is wider than the field.
#pragma once

namespace textui {

// end_keys bits: the keys that end editing instead of doing their job.
constexpr int kEndDown = 0x400;
constexpr int kEndUp = 0x200;
constexpr int kEndRight = 0x100;
constexpr int kEndLeft = 0x80;
constexpr int kEndEnd = 0x40;
constexpr int kEndHome = 0x20;
constexpr int kEndShiftTab = 0x10;
constexpr int kEndTab = 0x08;
constexpr int kEndPageUp = 0x04;
constexpr int kEndPageDown = 0x02;
constexpr int kEndEnter = 0x01;

// delete_keys: 0 neither, 1 Del only, -1 Backspace only, anything else both.
// Returns the end key's code, end_char, -2 when the last place was typed and full_ok is 0,
// or -1 for max_len outside 1..2000 (or a field narrower than one cell; nothing drawn).
int line_edit(int max_len, int start_empty, int end_keys, int end_char, int beep_on_error, int delete_keys, char* text,
              int full_ok, int fg, int bg, int width);

}  // namespace textui
