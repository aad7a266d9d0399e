// Terminal input as BIOS words: the one decoder of what a terminal sends (UTF-8 characters,
// ESC sequences, Alt as an ESC prefix) for every presenter that reads keys as bytes. Pure,
// over bytes, so every mapping can be tested from strings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace pc::host {

// The buttons a terminal names in a mouse report; the wheel's turns and tilts are buttons
// that are only pressed.
enum class MouseButton : uint8_t { left, middle, right, unnamed, wheel_up, wheel_down, wheel_left, wheel_right };

// One mouse report: a button pressed or released, or the pointer moved, on a cell.
struct MouseReport {
  MouseButton button = MouseButton::left;
  bool released = false;
  bool moved = false;  // motion with `button` held (unnamed: none)
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  int column = 0;  // from 0 at the left
  int row = 0;     // from 0 at the top
  bool operator==(const MouseReport&) const = default;
};

// One key from the front of the input.
struct DecodedKey {
  std::optional<uint16_t> word;  // none: bytes without a PC key, dropped
  size_t length = 0;             // bytes taken; 0 while they may still grow into a longer key
  // The bytes were this mouse report, and no key.
  std::optional<MouseReport> mouse;
};

// The key at the front of `bytes`: a character (control characters as the Ctrl keys of a
// US keyboard, DEL as Backspace, characters above 127 as their code-page-437 byte), ESC
// with one character as Alt with it, a CSI or SS3 sequence as the grey, keypad or function
// key it names with xterm's Shift, Alt and Ctrl forms. Bytes that start no character are
// dropped one by one; sequences without a PC key are dropped whole. A mouse report, in the
// SGR encoding (ESC [ < b ; x ; y M or m) or the older one (ESC [ M and three bytes), gives
// no key but the report; one that is broken or names what no PC mouse has is dropped whole.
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
  // out or only an unfinished key is left (which `complete` takes as it stands). Mouse
  // reports met on the way are kept for `take_mouse`, the latest kMostMouseReports.
  std::optional<uint16_t> take(bool complete);
  std::optional<MouseReport> take_mouse();
  size_t mouse_reports() const { return reports_.size(); }
  static constexpr size_t kMostMouseReports = 64;
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  // All that is left is an ESC, which may be Escape or the start of a sequence.
  bool lone_escape() const { return bytes_ == "\x1b"; }
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
  std::deque<MouseReport> reports_;
};

}  // namespace pc::host
