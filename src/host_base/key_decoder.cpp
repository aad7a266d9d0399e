#include "host_base/key_decoder.h"

#include <algorithm>
#include <array>

#include "host_base/cp437.h"
#include "host_base/key_words.h"
#include "host_base/utf8.h"

namespace pc::host {

namespace {

constexpr char kEsc = 27;
// Longer than any key's sequence: a sequence that grows to it is no key and is dropped.
constexpr size_t kLongestSequence = 32;

// The PC's grey keys, and the words they give under each modifier.
enum class GreyKey { up, down, left, right, home, end, page_up, page_down, insert, del };

struct KeyWords {
  uint16_t plain, shift, ctrl, alt;
};

constexpr std::array<KeyWords, 10> kGreyKeys = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},  // up
    {0x5000, 0x5000, 0x9100, 0xA000},  // down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // right
    {0x4700, 0x4700, 0x7700, 0x9700},  // home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // end
    {0x4900, 0x4900, 0x8400, 0x9900},  // page up
    {0x5100, 0x5100, 0x7600, 0xA100},  // page down
    {0x5200, 0x5200, 0x9200, 0xA200},  // insert
    {0x5300, 0x5300, 0x9300, 0xA300},  // delete
}};

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4). The PC has one word per key
// and modifier, so Ctrl wins over Alt over Shift.
KeyModifier modifier_from_parameter(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & 4) return KeyModifier::ctrl;
  if (bits & 2) return KeyModifier::alt;
  if (bits & 1) return KeyModifier::shift;
  return KeyModifier::none;
}

uint16_t grey_key_word(GreyKey key, KeyModifier modifier) {
  const KeyWords& words = kGreyKeys[size_t(key)];
  switch (modifier) {
    case KeyModifier::shift: return words.shift;
    case KeyModifier::ctrl: return words.ctrl;
    case KeyModifier::alt: return words.alt;
    case KeyModifier::none: break;
  }
  return words.plain;
}

// Letters that end both CSI and SS3 forms: "[A", "OA", "[1;5A".
std::optional<uint16_t> cursor_letter_word(char final, KeyModifier modifier) {
  switch (final) {
    case 'A': return grey_key_word(GreyKey::up, modifier);
    case 'B': return grey_key_word(GreyKey::down, modifier);
    case 'C': return grey_key_word(GreyKey::right, modifier);
    case 'D': return grey_key_word(GreyKey::left, modifier);
    case 'H': return grey_key_word(GreyKey::home, modifier);
    case 'F': return grey_key_word(GreyKey::end, modifier);
    case 'P': return function_key_word(1, modifier);
    case 'Q': return function_key_word(2, modifier);
    case 'R': return function_key_word(3, modifier);
    case 'S': return function_key_word(4, modifier);
    default: return std::nullopt;
  }
}

// The application keypad (SS3 forms, sent while keypad mode is on).
std::optional<uint16_t> keypad_word(char final) {
  // Keypad digits keep the scan codes of the keys they share with the grey block.
  static constexpr uint8_t kDigitScans[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (final >= 'p' && final <= 'y') {
    const int digit = final - 'p';
    return keys::word(kDigitScans[digit], uint8_t('0' + digit));
  }
  switch (final) {
    case 'k': return keys::kKeypadPlus;
    case 'm': return keys::kKeypadMinus;
    case 'M': return keys::kEnter;
    case 'j': return keys::word(0x37, '*');
    case 'o': return keys::word(0x35, '/');
    case 'n': return keys::word(0x53, '.');
    case 'X': return keys::for_ascii('=');
    default: return std::nullopt;
  }
}

// "[n~" and "[n;m~": the VT220 editing and function keys.
std::optional<uint16_t> tilde_key_word(int number, KeyModifier modifier) {
  switch (number) {
    case 1:
    case 7: return grey_key_word(GreyKey::home, modifier);
    case 2: return grey_key_word(GreyKey::insert, modifier);
    case 3: return grey_key_word(GreyKey::del, modifier);
    case 4:
    case 8: return grey_key_word(GreyKey::end, modifier);
    case 5: return grey_key_word(GreyKey::page_up, modifier);
    case 6: return grey_key_word(GreyKey::page_down, modifier);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key_word(number - 10, modifier);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key_word(number - 11, modifier);
    case 23:
    case 24: return function_key_word(number - 12, modifier);
    default: return std::nullopt;
  }
}

struct CsiParameters {
  int first = 1;
  int modifier = 1;
  bool valid = true;
};

// The parameters between '[' and the final byte; a private marker or an intermediate byte
// (mouse reports, replies to queries) makes the sequence none of ours.
CsiParameters parse_csi_parameters(std::string_view body) {
  CsiParameters result;
  int index = 0;
  int value = -1;
  auto store = [&] {
    if (index == 0 && value >= 0) result.first = value;
    if (index == 1 && value >= 0) result.modifier = value;
  };
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      // No key has a number of five digits; holding the value there keeps a run from overflowing.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 10000);
      if (value > 9999) result.valid = false;
    } else if (c == ';' || c == ':') {
      store();
      ++index;
      value = -1;
    } else {
      result.valid = false;
    }
  }
  store();
  return result;
}

std::optional<uint16_t> csi_word(std::string_view parameters, char final) {
  const CsiParameters parsed = parse_csi_parameters(parameters);
  if (!parsed.valid) return std::nullopt;
  const KeyModifier modifier = modifier_from_parameter(parsed.modifier);
  if (final == '~') return tilde_key_word(parsed.first, modifier);
  if (final == 'Z') return keys::kShiftTab;
  return cursor_letter_word(final, modifier);
}

bool is_final_byte(char c) { return c >= 0x40 && c <= 0x7E; }
bool is_parameter_byte(char c) { return c >= 0x20 && c <= 0x3F; }  // parameters and intermediates

std::optional<uint16_t> word_for_character(char32_t character) {
  switch (character) {
    case 0: return keys::word(0x03, 0);  // Ctrl-@, the PC's Ctrl-2
    case 8:
    case 127: return keys::kBackspace;
    case 28: return keys::word(0x2B, 28);
    case 29: return keys::word(0x1B, 29);
    case 30: return keys::word(0x07, 30);
    case 31: return keys::word(0x0C, 31);
    default: break;
  }
  if (character < 128) return keys::for_ascii(uint8_t(character));
  const int byte = cp437_from_unicode(character);
  if (byte < 0) return std::nullopt;
  return keys::for_high_character(uint8_t(byte));
}

std::optional<uint16_t> alt_word(char32_t character) {
  if (character >= 128) return std::nullopt;
  return keys::for_alt(uint8_t(character));
}

// Input that ends inside a key: wait for the rest, or drop it once no more will come.
DecodedKey unfinished(std::string_view bytes, bool complete) {
  return complete ? DecodedKey{std::nullopt, bytes.size()} : DecodedKey{};
}

DecodedKey decode_character(std::string_view bytes, bool complete) {
  const Utf8Character character = utf8_character(bytes);
  switch (character.status) {
    case Utf8Character::Status::unfinished: return unfinished(bytes, complete);
    case Utf8Character::Status::invalid: return {std::nullopt, character.length};
    case Utf8Character::Status::whole: break;
  }
  return {word_for_character(character.code_point), character.length};
}

// ESC and a character: Alt with it. Before a byte that starts no character, ESC is Escape.
DecodedKey decode_alt(std::string_view bytes, bool complete) {
  const Utf8Character character = utf8_character(bytes.substr(1));
  switch (character.status) {
    case Utf8Character::Status::unfinished: return unfinished(bytes, complete);
    case Utf8Character::Status::invalid: return {keys::kEscape, 1};
    case Utf8Character::Status::whole: break;
  }
  return {alt_word(character.code_point), 1 + character.length};
}

// Nothing came after ESC and '[' or 'O' in time: Alt with that letter.
DecodedKey introducer_alone(std::string_view bytes, bool complete) {
  return complete ? DecodedKey{alt_word(char32_t(bytes[1])), 2} : DecodedKey{};
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
DecodedKey decode_console_function_key(std::string_view bytes, bool complete) {
  if (bytes.size() < 4) return unfinished(bytes, complete);
  const char letter = bytes[3];
  if (letter >= 'A' && letter <= 'E') return {function_key_word(letter - 'A' + 1, KeyModifier::none), 4};
  if (is_final_byte(letter)) return {std::nullopt, 4};
  return {std::nullopt, 3};
}

// The button byte both mouse encodings share: the button in the low two bits (3: none),
// Shift 4, Alt 8, Ctrl 16, motion 32, the wheel 64. Buttons past the wheel's (128 and up)
// are none a PC mouse has. An SGR report tells a release by its final byte (`sgr_released`);
// the older encoding by button 3, naming no button.
std::optional<MouseReport> mouse_report(int code, int column, int row, std::optional<bool> sgr_released) {
  if (code < 0 || code >= 128 || column < 0 || row < 0) return std::nullopt;
  MouseReport report;
  report.shift = (code & 4) != 0;
  report.alt = (code & 8) != 0;
  report.ctrl = (code & 16) != 0;
  report.moved = (code & 32) != 0;
  report.column = column;
  report.row = row;
  const bool sgr_release = sgr_released.value_or(false);
  const int low = code & 3;
  if ((code & 64) != 0) {
    // The wheel is only turned: a release or a drag of it is nothing a terminal sends.
    if (sgr_release || report.moved) return std::nullopt;
    report.button = MouseButton(int(MouseButton::wheel_up) + low);
    return report;
  }
  if (report.moved && sgr_release) return std::nullopt;
  if (low == 3) {
    report.button = MouseButton::unnamed;
    if (report.moved) return report;
    // SGR names the button it releases.
    if (sgr_released) return std::nullopt;
    report.released = true;
    return report;
  }
  report.button = MouseButton(low);
  report.released = sgr_release;
  return report;
}

// ESC [ < button ; column ; row, then M for a press or m for a release; columns and rows
// counted from 1, as decimal numbers, so any column is told.
DecodedKey decode_sgr_mouse(std::string_view parameters, char final, size_t length) {
  const DecodedKey dropped{std::nullopt, length};
  if (final != 'M' && final != 'm') return dropped;
  int values[3] = {};
  int count = 0;
  int digits = 0;
  for (char c : parameters.substr(1)) {
    if (c >= '0' && c <= '9') {
      if (count == 3 || ++digits > 4) return dropped;
      values[count] = values[count] * 10 + (c - '0');
    } else if (c == ';' && digits > 0 && count < 2) {
      ++count;
      digits = 0;
    } else {
      return dropped;
    }
  }
  if (count != 2 || digits == 0 || values[1] < 1 || values[2] < 1) return dropped;
  DecodedKey decoded = dropped;
  decoded.mouse = mouse_report(values[0], values[1] - 1, values[2] - 1, final == 'm');
  return decoded;
}

// ESC [ M and three bytes: 32 + the button byte, 33 + the column, 33 + the row. A column or
// row past 222 cannot be told in one byte: xterm sends 0 there, and the place is unknown.
DecodedKey decode_x10_mouse(std::string_view bytes, bool complete) {
  constexpr size_t kLength = 6;
  if (bytes.size() < kLength) return unfinished(bytes, complete);
  const int code = uint8_t(bytes[3]) - 32;
  const int column = uint8_t(bytes[4]) - 33;
  const int row = uint8_t(bytes[5]) - 33;
  DecodedKey decoded{std::nullopt, kLength};
  decoded.mouse = mouse_report(code, column, row, std::nullopt);
  return decoded;
}

// ESC [, parameter and intermediate bytes, one final byte. A byte that belongs to no
// sequence (a control character, ESC, DEL, UTF-8) cuts it short: what came before is
// dropped and the byte starts the next key.
DecodedKey decode_csi(std::string_view bytes, bool complete) {
  if (bytes.size() == 2) return introducer_alone(bytes, complete);
  if (bytes[2] == '[') return decode_console_function_key(bytes, complete);
  if (bytes[2] == 'M') return decode_x10_mouse(bytes, complete);
  size_t end = 2;
  while (end < bytes.size() && is_parameter_byte(bytes[end])) {
    // Dropped where it outgrows every key, wherever the reads happen to cut it.
    if (++end == kLongestSequence) return {std::nullopt, end};
  }
  if (end == bytes.size()) return unfinished(bytes, complete);
  if (!is_final_byte(bytes[end])) return {std::nullopt, end};
  if (bytes[2] == '<') return decode_sgr_mouse(bytes.substr(2, end - 2), bytes[end], end + 1);
  return {csi_word(bytes.substr(2, end - 2), bytes[end]), end + 1};
}

// ESC O, an optional modifier digit ("O5D"), one final byte.
DecodedKey decode_ss3(std::string_view bytes, bool complete) {
  if (bytes.size() == 2) return introducer_alone(bytes, complete);
  size_t end = 2;
  int modifier = 1;
  if (bytes[end] >= '1' && bytes[end] <= '9') modifier = bytes[end++] - '0';
  if (end == bytes.size()) return unfinished(bytes, complete);
  const char final = bytes[end];
  if (!is_final_byte(final)) return {std::nullopt, end};
  if (auto word = keypad_word(final)) return {word, end + 1};
  return {cursor_letter_word(final, modifier_from_parameter(modifier)), end + 1};
}

}  // namespace

std::optional<uint16_t> function_key_word(int number, KeyModifier modifier) {
  if (number < 1 || number > 12) return std::nullopt;
  // F1-F10 sit at 3B-44 (Shift 54, Ctrl 5E, Alt 68); F11 and F12 at 85 (87, 89, 8B).
  static constexpr int kLowBases[] = {0x3B, 0x54, 0x68, 0x5E};
  static constexpr int kHighBases[] = {0x85, 0x87, 0x8B, 0x89};
  const int bank = int(modifier);
  if (number <= 10) return uint16_t((kLowBases[bank] + number - 1) << 8);
  return uint16_t((kHighBases[bank] + number - 11) << 8);
}

DecodedKey decode_key(std::string_view bytes, bool complete) {
  if (bytes.empty()) return {};
  if (bytes[0] != kEsc) return decode_character(bytes, complete);
  if (bytes.size() == 1) return complete ? DecodedKey{keys::kEscape, 1} : DecodedKey{};
  switch (bytes[1]) {
    case kEsc: return {keys::kEscape, 1};  // the second ESC starts a key of its own
    case '[': return decode_csi(bytes, complete);
    case 'O': return decode_ss3(bytes, complete);
    default: return decode_alt(bytes, complete);
  }
}

std::optional<uint16_t> KeyBytes::take(bool complete) {
  while (!bytes_.empty()) {
    const DecodedKey key = decode_key(bytes_, complete);
    if (key.length == 0) return std::nullopt;
    bytes_.erase(0, key.length);
    if (key.mouse) {
      // A reader that never asks for reports (the line presenter) keeps only the latest.
      if (reports_.size() == kMostMouseReports) reports_.pop_front();
      reports_.push_back(*key.mouse);
    }
    if (key.word) return key.word;
  }
  return std::nullopt;
}

std::optional<MouseReport> KeyBytes::take_mouse() {
  if (reports_.empty()) return std::nullopt;
  const MouseReport report = reports_.front();
  reports_.pop_front();
  return report;
}

}  // namespace pc::host
