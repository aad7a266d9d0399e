// Numbered messages in a box that waits for a key, and the one-line status window; both
// take the same place in the middle of the screen.
#pragma once
#include <cstdint>
#include <string>

#include "convert/codec_result.h"

namespace shell {

// The table text of codes 1 to 39; a code above the table gets "N - Unknown message".
std::string message_text(int code);

// Shows the message (code 0 or less: the run-time's text for errno) and an extra line,
// then waits for a fresh key. Without memory for its window it only sounds the error beep.
void show_message(int16_t code, const char* extra);

// The same for a step's failure: its message, or the run-time's text for its errno when it is a
// system error; the extra line is the status's detail when it has one, else `extra`. A status
// that carries no message (kUntold) shows nothing.
void show_message(convert::Status status, const char* extra);

// Opens the status window with a text and returns at once; status_close removes it.
void status_open(const char* text);
void status_close();

}  // namespace shell
