// DOS console I/O (int 0x21 functions 02h, 06h, 07h, 08h, 09h, 0Bh) over the BIOS keyboard
// and teletype, so keys and text pass through the machine's presenter.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace pc::dos {

// A key as DOS character input gives it: the character, or 0 followed by the scan code on
// the next call for an extended key.
uint8_t console_read_character(Machine& machine);
// True when a character (or the owed scan code) is waiting; nothing is taken.
bool console_character_waiting(Machine& machine);
void console_write(Machine& machine, uint8_t character);

}  // namespace pc::dos
