// The orderly end: the screen cleared, the terminal given back, a credit box printed.
#pragma once
#include <string>
#include <vector>

namespace shell {

// Gives the real terminal back before the closing text is printed; null in tests.
extern void (*terminal_restore_hook)();

// The five lines of the closing box, 61 columns each, as UTF-8 without line ends.
std::vector<std::string> credit_box_lines();

// Closes the settings panel, clears the screen and shows the cursor again.
void leave_screen();

[[noreturn]] void exit_program();

}  // namespace shell
