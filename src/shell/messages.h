// Numbered messages in a box that waits for a key, and the one-line status window; both
// take the same place in the middle of the screen.
#pragma once
#include <cstdint>
#include <string>

namespace shell {

// The table text of codes 1 to 39; a code above the table gets "N - Unknown message".
std::string message_text(int code);

// Shows the message (code 0 or less: the run-time's text for errno) and an extra line,
// then waits for a fresh key. Without memory for its window it only sounds the error beep.
void show_message(int16_t code, const char* extra);

// Opens the status window with a text and returns at once; status_close removes it.
void status_open(const char* text);
void status_close();

}  // namespace shell
