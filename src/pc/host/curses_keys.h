// The keys curses names itself (KEY_UP, KEY_F(13), ...) as BIOS words. Whatever else the
// terminal sends goes through the byte decoder (key_decoder.h).
#pragma once
#include <cstdint>
#include <optional>

namespace pc::host {

// A curses function-key code as a BIOS word; none for codes without a PC key (KEY_RESIZE,
// KEY_MOUSE) and for the codes of terminfo's extended keys (kLFT5, kUP3, ...), whose
// sequence the presenter decodes instead.
std::optional<uint16_t> word_for_curses_key(int code);

}  // namespace pc::host
