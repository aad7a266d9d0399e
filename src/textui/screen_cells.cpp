// Cells, strings, cursor and equipment through the BIOS.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "textui/screen.h"
#include "textui/screen_internal.h"

namespace textui {

using detail::output_page;
using detail::video_call;

namespace {

// 149 characters and the terminator; vsnprintf cuts off longer output.
constexpr int kFormatBufferBytes = 150;
constexpr int kMaxCursorLine = 13;

}  // namespace

// The background is masked to three bits, so only a foreground above 15 sets the blink bit: 20 on
// 1 gives 0x84 | 0x10 = 0x94.
uint8_t attribute_of(int fg, int bg) {
  const int foreground = fg <= kWhite ? fg : (0x80 | (fg & 15));
  return uint8_t(((bg << 4) & 0x70) | foreground);
}

// Function 09h repeats the character from the cursor on without moving it. The count is split over
// CH and CL: 300 goes in as 1 and 44.
int put_cells(int count, int character, int fg, int bg) {
  RegBlock in{};
  in.ah = 0x09;
  in.al = uint16_t(character & 0xFF);
  in.bh = uint16_t(output_page());
  in.bl = attribute_of(fg, bg);
  in.ch = uint16_t((count >> 8) & 0xFF);
  in.cl = uint16_t(count & 0xFF);
  RegBlock out{};
  int_call(0x10, in, out);
  return 0;
}

int put_cell(int character, int fg, int bg) { return put_cells(1, character, fg, bg); }

int put_cell_advance(int character, int fg, int bg) {
  put_cell(character, fg, bg);
  int row = 0;
  int column = 0;
  cursor_get(row, column);
  // There is no wrap at the end of a row, so callers must keep their text within it.
  cursor_set(row, column + 1);
  return 0;
}

int put_string(const char* text, int fg, int bg) {
  // The cast keeps characters above 127 positive, as code page values from 128 to 255. Control
  // characters are drawn as glyphs, not obeyed.
  for (const char* p = text; *p != '\0'; ++p) put_cell_advance(static_cast<unsigned char>(*p), fg, bg);
  return 0;
}

int put_string_max(const char* text, int fg, int bg, int max) {
  int written = 0;
  // max is tested first, so text needs no terminator within its first max characters, and a max of
  // 0 or less writes nothing.
  while (written < max && text[written] != '\0') {
    put_cell_advance(static_cast<unsigned char>(text[written]), fg, bg);
    ++written;
  }
  return written;
}

int put_string_at(const char* text, int fg, int bg, int row, int column) {
  cursor_set(row, column);
  return put_string(text, fg, bg);
}

int print_at(int row, int column, int fg, int bg, const char* text) {
  put_string_at(text, fg, bg, row, column);
  return 0;
}

void teletype(int character, int colour) { video_call(0x0E, character, output_page(), colour); }

int print_formatted(int cooked, int fg, int bg, const char* format, ...) {
  char text[kFormatBufferBytes];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (cooked == 0) return put_string(text, fg, bg);
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char character = static_cast<unsigned char>(*p);
    if (character > 31) {
      put_cell_advance(character, fg, bg);
    } else if (character == '\t') {
      int row = 0;
      int column = 0;
      cursor_get(row, column);
      // From column 13 this writes 3 blanks and stops at 16; from column 16 it writes a full 8.
      for (int i = 8 - column % 8; i > 0; --i) put_cell_advance(' ', fg, bg);
    } else {
      teletype(character, 1);
      // A line feed only moves the cursor down, so the carriage return is added to reach column 0.
      if (character == '\n') teletype('\r', 1);
    }
  }
  return 0;
}

void cursor_set(int row, int column) { video_call(0x02, 0, output_page(), 0, 0, 0, row, column); }

void cursor_get(int& row, int& column) {
  const RegBlock out = video_call(0x03, 0, output_page());
  row = out.dh;
  column = out.dl;
}

void video_mode_get(int& mode, int& columns, int& page) {
  const RegBlock out = video_call(0x0F);
  mode = out.al;
  columns = out.ah;
  page = out.bh;
}

int cursor_back() {
  int mode = 0, columns = 0, page = 0, row = 0, column = 0;
  video_mode_get(mode, columns, page);
  cursor_get(row, column);
  // Does not step back to the previous row, unlike cursor_forward, which goes on to the next one.
  if (column <= 0) return -1;
  cursor_set(row, column - 1);
  return 0;
}

int cursor_forward() {
  int mode = 0, columns = 0, page = 0, row = 0, column = 0;
  video_mode_get(mode, columns, page);
  cursor_get(row, column);
  if (column < columns - 1) {
    // With 80 columns, column 79 of row 3 leads to column 0 of row 4; the end of the last row
    // returns -1 and the cursor stays.
    cursor_set(row, column + 1);
  } else if (row < kLastRow) {
    cursor_set(row + 1, 0);
  } else {
    return -1;
  }
  return 0;
}

int cursor_shape(int hidden, int first_line, int last_line) {
  if (first_line < 0 || first_line > kMaxCursorLine || last_line < 0 || last_line > kMaxCursorLine) return -1;
  // Line numbers end at 13, so adding 16 puts the start beyond all of them: the menus' call with
  // 1, 0, 0 sends start 16 and end 0.
  const int first = hidden != 0 ? (first_line | 16) : (first_line & 15);
  video_call(0x01, 0, 0, 0, first, last_line);
  return 0;
}

// The hidden shapes start below their last line, which no adapter shows.
int cursor_hide() {
  if (is_mono() != 0) {
    cursor_shape(0, 13, 0);
  } else {
    cursor_shape(0, 8, 0);
  }
  return 0;
}

// The two lines lie near the bottom of the character cell, which is taller on a monochrome
// adapter.
int cursor_show() {
  if (is_mono() != 0) {
    cursor_shape(0, 11, 12);
  } else {
    cursor_shape(0, 6, 7);
  }
  return 0;
}

void equipment(int& printers, int& game_port, int& serial_ports, int& diskette_drives, int& video, int& memory_kb) {
  RegBlock in{};
  RegBlock out{};
  int_call(0x12, in, out);
  memory_kb = (out.ah << 8) | out.al;
  in = RegBlock{};
  int_call(0x11, in, out);
  // The fields are cut from one word: 0x4221 means one printer, no game port, one serial port, one
  // diskette drive and video 1.
  const int word = (out.ah << 8) | out.al;
  printers = (word >> 14) & 3;
  game_port = (word >> 12) & 1;
  serial_ports = (word >> 9) & 7;
  // The field holds the drive count less one and counts only when bit 0 is set: 1 means two
  // drives.
  diskette_drives = (word & 1) != 0 ? ((word >> 6) & 3) + 1 : 0;
  // These bits give the initial video mode: 1 is 40-column colour and 3 is monochrome, the 0 that
  // is_mono looks for.
  switch ((word >> 4) & 3) {
    case 1: video = 2; break;
    case 3: video = 0; break;
    default:
      // 80x25 colour; an adapter with a BIOS of its own (field 0) is a colour one too.
      video = 1;
      break;
  }
}

int is_mono() {
  int printers = 0, game_port = 0, serial_ports = 0, diskette_drives = 0, video = 1, memory_kb = 0;
  equipment(printers, game_port, serial_ports, diskette_drives, video, memory_kb);
  return video == 0 ? 1 : 0;
}

int is_colour() { return is_mono() == 0 ? 1 : 0; }

}  // namespace textui
