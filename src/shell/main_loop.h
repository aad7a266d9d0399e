// The main loop: the menu bar, then the exit question when the user leaves it.
#pragma once

namespace shell {

// The menu-bar step of the loop (main_menu_step); it returns when the user leaves the bar.
// Null skips it.
extern void (*run_main_menu)();

// Saves the whole screen, asks "Exit to DOS?", restores the screen; message_box's result.
int exit_question();

[[noreturn]] void main_loop();

}  // namespace shell
