// TRAXIM's program state, kept for the whole run as the program kept it in globals, in one
// record per concern so that each step shows what it touches: the settings, the names and
// directories, the convert dialogue's flags, and the screen. The conversion state of the
// loaders and writers has a record of its own (conversion_state.h).
#pragma once
#include <cstdint>

#include "textui/screen.h"
#include "textui/window.h"

namespace shell {

constexpr int kCurrentDirBytes = 64;
constexpr int kNameBytes = 60;
constexpr int kEnteredNameBytes = 81;
constexpr int kInputPathBytes = 3 + kCurrentDirBytes + kNameBytes;
constexpr int kMessageLineCount = 12;
constexpr int kMessageLineBytes = 80;
// The start-up read of the current directory allows this much, terminator included.
constexpr int kStartDirBytes = 60;

// The settings' and the dialogue's values, held in the program's 16 bits and named; a
// setting's value indexes its display texts below.
enum class OutputType : int16_t { colour_320 = 0, black_and_white_640 = 1 };
enum class OutputColor : int16_t { as_drawn = 0, reversed = 1 };  // reversed: black and white exchanged
enum class ViewMode : int16_t { none = 0, input = 1 };            // input: shown before the conversion question
enum class Direction : int16_t { drawing_to_pcx = 0, pcx_to_drawing = 1 };
enum class EntryPhase : int16_t { input_name = 0, output_name = 1 };

// The conversion settings; they start at fixed values and are never saved.
struct Settings {
  OutputType output_type = OutputType::black_and_white_640;
  OutputColor output_color = OutputColor::reversed;
  ViewMode view_mode = ViewMode::none;  // start-up sets it to input
};

// Where files are looked for and which ones the convert command took.
struct FileNames {
  char current_dir[kCurrentDirBytes] = "";    // "C:\PATH" in capitals, as the panel shows it
  int16_t drive_count = 0;                    // logical drives DOS reported at start-up
  char entered_name[kEnteredNameBytes] = "";  // what the last name entry produced
  char input_name[kNameBytes] = "";
  char output_name[kNameBytes] = "";
  // input_name from the root of its drive, noted when it was accepted: a directory changed at
  // the output entry moves no output onto it, and none off it.
  char input_path[kInputPathBytes] = "";
};

// The convert dialogue's flags between its steps.
struct Dialogue {
  Direction convert_direction = Direction::drawing_to_pcx;
  EntryPhase entry_phase = EntryPhase::input_name;  // which name the entry asks for
  int16_t ask_again = 0;                            // a step wants the current name entry repeated
  int16_t dir_hotkey_enabled = 0;                   // Alt-D works only while a name is typed
  int16_t dir_hotkey_busy = 0;                      // the Alt-D pop-up or one of its dialogues is open
};

// The screen the shell keeps: its panel, its boxes, and the copy made around the graphics
// viewer and the questions, which destroy the text screen.
struct Screen {
  int16_t display_kind = -1;  // the equipment word's video field; -1 before start-up
  textui::Window* settings_window = nullptr;
  textui::Window* status_window = nullptr;
  uint8_t saved_screen[textui::kScreenCells * textui::kCellBytes] = {};
  uint8_t* saved_screen_pointer = nullptr;  // what the previews restore the text screen from
  char message_line_buffers[kMessageLineCount][kMessageLineBytes] = {};
  char* message_lines[kMessageLineCount] = {};
};

extern Settings settings;
extern FileNames names;
extern Dialogue dialogue;
extern Screen screen;

// A fresh state, as at program start (for tests that run start-up more than once).
void reset_globals();

// Display texts of the settings, indexed by value and padded so one erases the other.
extern const char* const output_type_text[2];
extern const char* const output_color_text[2];
extern const char* const view_mode_text[2];

// The display text of a setting's value.
template <typename Setting>
const char* setting_text(const char* const (&texts)[2], Setting value) {
  return texts[static_cast<int16_t>(value)];
}

// Settings panel rows and the value column, relative to settings_window.
constexpr int kDirectoryRow = 3;
constexpr int kOutputTypeRow = 4;
constexpr int kOutputColorRow = 5;
constexpr int kViewModeRow = 6;
constexpr int kValueColumn = 19;

// Writes a text into the settings panel in the shell's colours.
void settings_write(int row, int column, const char* text);

}  // namespace shell
