/*
 * Ends a preview: shows the loaded image if the settings ask for it, then builds the question in
 * the shared message lines and acts on the answer.
 */
#include "shell/preview_question.h"

#include <cstdio>

#include "shell/conversion_state.h"
#include "shell/globals.h"
#include "shell/view_image.h"
#include "textui/message_box.h"
#include "textui/screen.h"

namespace shell {

void set_message_line(int index, const char* text) {
  // A line with no storage yet gets its own buffer; text too long for it is cut.
  if (screen.message_lines[index] == nullptr) screen.message_lines[index] = screen.message_line_buffers[index];
  std::snprintf(screen.message_lines[index], kMessageLineBytes, "%s", text);
}

void restore_saved_screen() {
  const uint8_t* saved = screen.saved_screen_pointer != nullptr ? screen.saved_screen_pointer : screen.saved_screen;
  textui::screen_restore(textui::kScreenCells, 0, saved);
}

void preview_question(const char* last_line) {
  if (settings.view_mode == ViewMode::input) {
    view_image();
    // The graphics view loses the text screen, so it must be back before the box is drawn.
    restore_saved_screen();
  }
  char name_line[kMessageLineBytes];
  std::snprintf(name_line, sizeof name_line, "  %s", names.input_name);
  set_message_line(0, "  Do you want to");
  set_message_line(1, "  convert file");
  set_message_line(2, name_line);
  set_message_line(3, last_line);
  const int answer =
      textui::message_box(textui::kButtonsYesNo, 6, 25, textui::kFrameSingle, textui::kNormalFg, textui::kNormalBg,
                          textui::kReverseFg, textui::kReverseBg, screen.message_lines, 4);
  // 1 is NO; any other answer leaves the image loaded for the conversion.
  if (answer == 1) {
    dialogue.ask_again = 1;
    image_free();
  }
}

}  // namespace shell
