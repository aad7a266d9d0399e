// Terminal input as BIOS words: the one decoder of what a terminal sends (UTF-8 characters,
// ESC sequences, Alt as an ESC prefix) for every presenter that reads keys as bytes. Pure,
// over bytes, so every mapping can be tested from strings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::host {

// One key from the front of the input.
struct DecodedKey {
  std::optional<uint16_t> word;  // none: bytes without a PC key, dropped
  size_t length = 0;             // bytes taken; 0 while they may still grow into a longer key
};

// The key at the front of `bytes`: a character (control characters as the Ctrl keys of a
// US keyboard, DEL as Backspace, characters above 127 as their code-page-437 byte), ESC
// with one character as Alt with it, a CSI or SS3 sequence as the grey, keypad or function
// key it names with xterm's Shift, Alt and Ctrl forms. Bytes that start no character are
// dropped one by one; sequences without a PC key are dropped whole.
// With `complete` false, a lone ESC or an unfinished sequence or character gives length 0;
// with it true (nothing more will come in time) the bytes are taken as they stand: a lone
// ESC is Escape, ESC with '[' or 'O' is Alt with it, a cut sequence or character is dropped.
DecodedKey decode_key(std::string_view bytes, bool complete);

// The PC's modifiers as a function key gives them; one at a time, Ctrl over Alt over Shift.
enum class KeyModifier { none, shift, alt, ctrl };

// F1..F12 under a modifier; none for other numbers.
std::optional<uint16_t> function_key_word(int number, KeyModifier modifier);

// Input not yet taken as keys, kept between reads so that a key split across them stays whole.
class KeyBytes {
 public:
  void append(std::string_view bytes) { bytes_.append(bytes); }
  // The next key that has a PC word, dropping those without one; none once the bytes run
  // out or only an unfinished key is left (which `complete` takes as it stands).
  std::optional<uint16_t> take(bool complete);
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  // All that is left is an ESC, which may be Escape or the start of a sequence.
  bool lone_escape() const { return bytes_ == "\x1b"; }
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

}  // namespace pc::host
