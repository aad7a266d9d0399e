#include "shell/convert_command.h"

#include <cstdio>
#include <cstring>

#include "convert/drawing_format.h"
#include "shell/conversion_state.h"
#include "shell/dos_streams.h"
#include "shell/drawing_steps.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "shell/name_entry.h"
#include "shell/output_file.h"
#include "shell/pcx_steps.h"
#include "shell/preview_question.h"
#include "textui/message_box.h"
#include "textui/screen.h"
#include "textui/text.h"
#include "textui/window.h"

namespace shell {

namespace {

using textui::kNormalBg;
using textui::kNormalFg;
using textui::Window;

constexpr int kCapitals = 64;  // text_filter: a-z to A-Z

// The input and output panels share one window: only one is open at a time.
Window* entry_panel = nullptr;
// Stays open from the accepted input to the end of the output stage, which closes it on both of
// its ways out.
Window* input_summary = nullptr;
Window* output_summary = nullptr;

bool to_pcx() { return dialogue.convert_direction == Direction::drawing_to_pcx; }

Window* open_box(int top, int left, int bottom, int right) {
  return textui::win_open(top, left, bottom, right, textui::kFrameSingle, kNormalFg, kNormalBg, kNormalFg, kNormalBg);
}

void write_line(Window* window, int row, const char* text) {
  if (textui::win_goto(window, row, 2) == 0) textui::win_print(window, text, kNormalFg, kNormalBg, 0);
}

// Takes the pointer by reference so that the caller's variable is cleared and no closed window
// stays reachable through it.
void close_window(Window*& window) {
  textui::win_close(window);
  window = nullptr;
}

// The panel of the input or output entry; the cursor left where the field starts.
bool open_entry_panel(bool input) {
  entry_panel = input ? open_box(4, 1, 13, 31) : open_box(6, 25, 15, 55);
  if (entry_panel == nullptr) return false;
  // True for the side that holds the drawing: the input when converting to PCX, the output when
  // converting back.
  const bool drawing = input == to_pcx();
  write_line(entry_panel, 0, input ? "  I N P U T    F I L E" : "  O U T P U T   F I L E");
  write_line(entry_panel, 1, drawing ? "Enter DIAGRIX file name:" : "Enter PCX file name:");
  write_line(entry_panel, 5, "Use wild cards to browse.");
  write_line(entry_panel, 6, "Alt-D = Directory change.");
  write_line(entry_panel, 7, "ESC   = return to menu.");
  textui::win_goto(entry_panel, 3, 2);
  return true;
}

Window* open_summary(bool input) {
  Window* summary = input ? open_box(4, 1, 9, 31) : open_box(6, 25, 11, 55);
  const bool drawing = input == to_pcx();
  write_line(summary, 0, input ? "  I N P U T    F I L E" : "  O U T P U T    F I L E");
  write_line(summary, 1, drawing ? "DIAGRIX file name:" : "PCX file name:");
  write_line(summary, 3, input ? names.input_name : names.output_name);
  return summary;
}

void copy_in_capitals(const char* from, char* to) {
  char bounded[kEnteredNameBytes];
  textui::text_slice(from, bounded, 0, kEnteredNameBytes);
  char capitals[kEnteredNameBytes];
  textui::text_filter(capitals, bounded, kCapitals);
  textui::text_slice(capitals, to, 0, kNameBytes);
}

// What follows the name's drive and folder.
const char* last_part(const char* name) {
  const char* last = name;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') last = c + 1;
  }
  return last;
}

void save_screen() { textui::screen_save(textui::kScreenCells, 0, screen.saved_screen); }

// Input entry, checks and preview until an input is loaded (true) or the user leaves (false).
bool input_stage() {
  for (;;) {
    dialogue.ask_again = 0;
    names.entered_name[0] = '\0';
    if (!open_entry_panel(true)) return false;
    dialogue.entry_phase = EntryPhase::input_name;
    char text[kEntryTextBytes] = "*.*";
    name_entry(text);
    close_window(entry_panel);
    if (dialogue.ask_again) continue;
    if (names.entered_name[0] == '\0') return false;
    copy_in_capitals(names.entered_name, names.input_name);
    pc::dos::Client dos = dos_client();
    note_input_path(dos);
    if (to_pcx()) {
      if (const convert::Status check = drawing_check(); !check.ok()) {
        show_message(check, names.input_name);
        continue;
      }
    } else {
      pcx_check();
      if (dialogue.ask_again) continue;
    }
    input_summary = open_summary(true);
    save_screen();
    if (to_pcx()) {
      drawing_preview();
    } else {
      pcx_preview();
    }
    restore_saved_screen();
    if (!dialogue.ask_again) return true;
    close_window(input_summary);
  }
}

// Returns the message box's answer; output_stage takes 0 as consent and anything else as a wish to
// enter the name again.
int confirm() {
  save_screen();
  textui::cursor_hide();
  set_message_line(0, "       Is this correct?");
  const int answer = textui::message_box(textui::kButtonsYesNo, 8, 48, textui::kFrameSingle, kNormalFg, kNormalBg,
                                         textui::kReverseFg, textui::kReverseBg, screen.message_lines, 1);
  restore_saved_screen();
  return answer;
}

// Output entry, confirmation and conversion, with the input loaded; back to the menu at the end.
void output_stage() {
  for (;;) {
    dialogue.ask_again = 0;
    char text[kEntryTextBytes];
    default_output_name(names.entered_name, dialogue.convert_direction, text);
    names.entered_name[0] = '\0';
    if (!open_entry_panel(false)) break;
    dialogue.entry_phase = EntryPhase::output_name;
    name_entry(text);
    close_window(entry_panel);
    if (dialogue.ask_again) continue;
    if (names.entered_name[0] == '\0') break;
    copy_in_capitals(names.entered_name, names.output_name);
    output_summary = open_summary(false);
    if (confirm() != 0) {
      close_window(output_summary);
      continue;
    }
    if (to_pcx()) {
      drawing_to_pcx();
    } else {
      pcx_to_drawing();
    }
    restore_saved_screen();
    close_window(output_summary);
    // The output could not be made: the input is still loaded for another name.
    if (dialogue.ask_again) continue;
    close_window(input_summary);
    textui::cursor_hide();
    return;
  }
  close_window(input_summary);
}

}  // namespace

void default_output_name(const char* entered, Direction direction, char* text) {
  char name[kEntryTextBytes];
  copy_in_capitals(entered, name);
  // The name's last part is cut, never a '.' of its folder (..\X.DGX).
  const size_t folder = std::strlen(name) - std::strlen(last_part(name));
  char* base = name + folder;
  const int dot = textui::text_find('.', base);
  if (dot > 0) base[dot] = '\0';
  const char* extension = direction == Direction::drawing_to_pcx ? ".PCX" : ".DGX";
  const size_t room = size_t(kNameFieldLength) - std::strlen(extension);
  // What the field cannot hold would be cut off the extension; the output is made in the
  // current directory whatever folder it shows, and DOS would cut the name to 8 anyway.
  if (std::strlen(name) > room) std::memmove(name, base, std::strlen(base) + 1);
  if (std::strlen(name) > room) name[8] = '\0';
  std::snprintf(text, kEntryTextBytes, "%.*s%s", int(room), name, extension);  // name fits room by now
}

void convert_command() {
  // The output stage relies on the image loaded by the input stage, so it runs only when that one
  // succeeds.
  if (input_stage()) output_stage();
  // Left at the output entry with ESC: the loaded input is let go with the command.
  image_free();
}

}  // namespace shell
