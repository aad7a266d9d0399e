// The orderly end: the screen cleared, the terminal given back, a credit box printed.
#pragma once
#include <string>
#include <vector>

namespace shell {

// The five lines of the closing box, 61 columns each, as UTF-8 without line ends.
std::vector<std::string> credit_box_lines();

// Closes the settings panel, clears the screen, shows the cursor again and has the
// presenter give the display back to the host, cleared for the closing text.
void leave_screen();

[[noreturn]] void exit_program();

}  // namespace shell
