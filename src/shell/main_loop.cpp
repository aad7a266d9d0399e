/*
 * Alternates the menu step with the exit question until the answer is 0, which is YES and ends the
 * program.
 */
#include "shell/main_loop.h"

#include <cstring>

#include "shell/exit.h"
#include "shell/globals.h"
#include "shell/main_menu.h"
#include "textui/message_box.h"
#include "textui/screen.h"

namespace shell {

void (*run_main_menu)() = main_menu_step;

int exit_question() {
  textui::screen_save(textui::kScreenCells, 0, screen.saved_screen);
  // The copy goes into the buffer that startup put behind message_lines[0], so startup must have
  // run first; the text stays there until another message line replaces it.
  std::strcpy(screen.message_lines[0], "        Exit to DOS?");
  const int answer =
      textui::message_box(textui::kButtonsYesNo, 4, 49, textui::kFrameSingle, textui::kNormalFg, textui::kNormalBg,
                          textui::kReverseFg, textui::kReverseBg, screen.message_lines, 1);
  textui::screen_restore(textui::kScreenCells, 0, screen.saved_screen);
  return answer;
}

void main_loop() {
  for (;;) {
    if (run_main_menu != nullptr) run_main_menu();
    // NO, or a box without memory (-1), runs the menu again.
    if (exit_question() == 0) exit_program();
  }
}

}  // namespace shell
