// Screen cells, cursor, colours, rectangles, frames, text pages, the speaker and the
// DOS drive wrappers: the lowest layer of the text-mode UI, all through the BIOS and DOS.
#pragma once
#include <cstdint>

namespace textui {

constexpr int kLastRow = 24;

// Frame styles: any other value draws every piece with that character.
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
