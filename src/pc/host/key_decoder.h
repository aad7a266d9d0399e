// Terminal keys as BIOS words: pure functions over curses key codes, characters and the
// bytes of escape sequences, so every mapping can be tested from strings.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pc::host {

// A typed character (a Unicode code point as get_wch returns it) as a BIOS word. Control
// characters come as the Ctrl keys of a US keyboard; DEL is Backspace; characters above
// 127 become their code-page-437 byte with scan code 0; none when 437 has no glyph.
std::optional<uint16_t> word_for_character(char32_t character);

// A curses function-key code (KEY_UP, KEY_F(1), ...) as a BIOS word; none for codes
// that have no PC key (KEY_RESIZE among them).
std::optional<uint16_t> word_for_curses_key(int code);

// What follows an ESC the terminal sent: true once it is a whole key, that is nothing
// (a lone ESC), one character (Alt-x) or a CSI/SS3 sequence up to its final byte.
bool escape_sequence_complete(std::u32string_view after_escape);

// A whole escape sequence (without its ESC) as a BIOS word: "" is ESC itself, one
// character is Alt with it, "[A" or "OA" is Up, "[1;5D" is Ctrl-Left... Sequences
// without a PC key give none and are to be dropped.
std::optional<uint16_t> word_for_escape(std::u32string_view after_escape);

// A run of UTF-8 input bytes as BIOS words, for input that is not a terminal: escape
// sequences decoded, an ESC at the very end read as ESC, undecodable bytes dropped.
std::vector<uint16_t> decode_key_bytes(std::string_view bytes);

// Keys that some terminfo entries lack although tmux and xterm send them; the terminal
// presenter teaches curses these sequences where the entry does not know them.
struct FallbackKey {
  const char* capability;  // terminfo name, e.g. "kLFT5"; null when there is none
  const char* sequence;    // what tmux and xterm send
  uint16_t word;
};
std::span<const FallbackKey> fallback_keys();

}  // namespace pc::host
