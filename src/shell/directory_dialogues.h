// Changing the current directory and drive, from the "Directory" menu or with Alt-D while
// a file name is typed; the settings panel shows the new current directory.
#pragma once
#include <cstdint>

namespace shell {

// The two choices, as the "Directory" menu and the Alt-D pop-up show them.
extern const char* const directory_menu_texts[2];

void change_directory();
void change_drive();

// The key reader's extended-key hook: Alt-D during a name entry opens the pop-up with
// the two choices, once at a time, and then leaves key code 0 for the interrupted entry.
void directory_hotkey(int16_t& key);

}  // namespace shell
