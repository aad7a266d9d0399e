// Screen cells, cursor, colours, rectangles, frames, text pages, the speaker and the
// DOS drive wrappers: the lowest layer of the text-mode UI, all through the BIOS and DOS.
#pragma once
#include <cstdint>

namespace textui {

// The 80x25 text screen. Operations that must fit any text mode ask the BIOS for its
// columns; the widgets and the converter's screens are laid out on this one.
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;
constexpr int kScreenCells = kScreenRows * kScreenColumns;
constexpr int kCellBytes = 2;  // character, then attribute

// The sixteen text colours. Any of them is a foreground; only the first eight are
// backgrounds, and a foreground of colour + kBlink blinks.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBlink = 16;

// The BIOS's normal colours, light grey on black: a cleared screen, and all the converter's
// text, frames and menus.
constexpr int kNormalFg = kLightGrey;
constexpr int kNormalBg = kBlack;
// The normal colours exchanged, black on light grey: push buttons, the name field, and
// menu texts that must stand out on a display without colour.
constexpr int kReverseFg = kBlack;
constexpr int kReverseBg = kLightGrey;

// Frame styles: any other value draws every piece with that character. Windows, boxes and
// menus draw no frame at all for kFrameNone (win_frame itself draws character 0, a blank).
constexpr int kFrameNone = 0;
constexpr int kFrameSingle = -1;
constexpr int kFrameDouble = -2;

// The attribute the BIOS cell writers build from a colour pair.
uint8_t attribute_of(int fg, int bg);

int put_cells(int count, int character, int fg, int bg);
int put_cell(int character, int fg, int bg);
int put_cell_advance(int character, int fg, int bg);
int put_string(const char* text, int fg, int bg);
int put_string_max(const char* text, int fg, int bg, int max);
int put_string_at(const char* text, int fg, int bg, int row, int column);
int print_at(int row, int column, int fg, int bg, const char* text);
void teletype(int character, int colour);
// printf rules, up to 149 characters; cooked: TAB to the next multiple of 8, controls by teletype.
int print_formatted(int cooked, int fg, int bg, const char* format, ...);

void cursor_set(int row, int column);
void cursor_get(int& row, int& column);
void video_mode_get(int& mode, int& columns, int& page);
int cursor_back();
int cursor_forward();
int cursor_shape(int hidden, int first_line, int last_line);
int cursor_hide();
int cursor_show();

void equipment(int& printers, int& game_port, int& serial_ports, int& diskette_drives, int& video, int& memory_kb);
int is_mono();
int is_colour();

int clear_screen();
int page_select(int page);
int page_copy(int source_page, int destination_page);
// Cells are two bytes each, character then attribute.
void screen_save(int cell_count, int video_offset, uint8_t* buffer);
void screen_restore(int cell_count, int video_offset, const uint8_t* buffer);
int region_save(int top, int left, int bottom, int right, uint8_t* buffer);
int region_restore(int top, int left, int bottom, int right, const uint8_t* buffer);
int region_scroll(int lines, int fg, int bg, int top, int left, int bottom, int right, int down);
int region_colour(int top, int left, int bottom, int right, int fg, int bg);
int win_frame(int top, int left, int bottom, int right, int fg, int bg, int frame_style);

void tone(int frequency_hz, int ticks);
void beep_error();
void beep_short();
uint16_t peek_word(uint16_t segment, uint16_t offset);

// DOS drives and directories; 0 or the DOS error code.
int drive_get(int& drive);
int drive_select(int drive, int& count);
int dir_change(const char* path);
int dir_get(int drive, char* buffer64);

}  // namespace textui
