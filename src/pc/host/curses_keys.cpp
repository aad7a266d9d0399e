/*
 * Maps curses key codes to BIOS key words without keeping state: function keys are worked out by
 * arithmetic, the named cursor and editing keys through a switch, and other codes give none.
 */
#include "pc/host/curses_keys.h"

#include <curses.h>

#include "host_base/key_decoder.h"
#include "host_base/key_words.h"

namespace pc::host {

std::optional<uint16_t> word_for_curses_key(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    // terminfo's banks of twelve: plain, Shift, Ctrl, Ctrl-Shift, Alt.
    const int index = code - KEY_F(1);
    using enum KeyModifier;
    static constexpr KeyModifier kBanks[5] = {none, shift, ctrl, ctrl, alt};
    // KEY_F(37) has index 36, so it is F1 of bank 3, Ctrl-Shift, which gives the plain Ctrl word.
    // The limit of 60 keeps the bank index within 0 to 4.
    return function_key_word(index % 12 + 1, kBanks[index / 12]);
  }
  // Shifted and keypad corner codes share the unshifted key's word.
  switch (code) {
    case KEY_UP:
    case KEY_SR: return keys::kUp;
    case KEY_DOWN:
    case KEY_SF: return keys::kDown;
    case KEY_LEFT:
    case KEY_SLEFT: return keys::kLeft;
    case KEY_RIGHT:
    case KEY_SRIGHT: return keys::kRight;
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1: return keys::kHome;
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
    case KEY_LL: return keys::kEnd;
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3: return keys::kPageUp;
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3: return keys::kPageDown;
    case KEY_IC:
    case KEY_SIC: return keys::kInsert;
    case KEY_DC:
    case KEY_SDC: return keys::kDelete;
    case KEY_BTAB: return keys::kShiftTab;
    case KEY_BACKSPACE: return keys::kBackspace;
    case KEY_ENTER: return keys::kEnter;
    default: return std::nullopt;
  }
}

}  // namespace pc::host
