// TRAXIM's program state: one record for the whole run, as the program kept it in globals.
#pragma once
#include <cstdint>

#include "textui/window.h"

namespace shell {

constexpr int kCurrentDirBytes = 64;
constexpr int kNameBytes = 60;
constexpr int kMessageLineCount = 12;
constexpr int kMessageLineBytes = 80;
constexpr int kScreenCells = 2000;
// The start-up read of the current directory allows this much, terminator included.
constexpr int kStartDirBytes = 60;

struct Globals {
  char current_dir[kCurrentDirBytes] = "";
  int16_t drive_count = 0;
  int16_t display_kind = -1;  // the equipment word's video field; -1 before start-up
  textui::Window* settings_window = nullptr;
  textui::Window* status_window = nullptr;

  uint8_t saved_screen[kScreenCells * 2] = {};
  uint8_t* saved_screen_pointer = nullptr;  // what the previews restore the text screen from
  char message_line_buffers[kMessageLineCount][kMessageLineBytes] = {};
  char* message_lines[kMessageLineCount] = {};

  int16_t output_type = 1;   // 0 colour 320x200, 1 black and white 640x200
  int16_t output_color = 1;  // 0 as drawn, 1 black and white exchanged
  int16_t view_mode = 0;     // 1: the input is shown before the conversion question
  int16_t convert_direction = 0;  // 0 drawing to PCX, 1 PCX to drawing
  int16_t ask_again = 0;
  char input_name[kNameBytes] = "";
  char output_name[kNameBytes] = "";
};

extern Globals globals;

// A fresh state, as at program start (for tests that run start-up more than once).
void reset_globals();

// Display texts of the settings, indexed by value and padded so one erases the other.
extern const char* const output_type_text[2];
extern const char* const output_color_text[2];
extern const char* const view_mode_text[2];

// Settings panel rows and the value column, relative to settings_window.
constexpr int kDirectoryRow = 3;
constexpr int kOutputTypeRow = 4;
constexpr int kOutputColorRow = 5;
constexpr int kViewModeRow = 6;
constexpr int kValueColumn = 19;

// Writes a text into the settings panel in the shell's colours.
void settings_write(int row, int column, const char* text);

}  // namespace shell
