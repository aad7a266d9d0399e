/*
 * Turns the bytes a terminal sends into BIOS key words. decode_key_bytes first makes code points
 * of the UTF-8, then walks them: ordinary ones go through word_for_character, while an ESC gathers
 * what follows until escape_sequence_complete says stop. word_for_escape then sorts the gathered
 * text into Alt keys, CSI, SS3 or Linux console forms, whose helpers look up the word by key and
 * modifier. Codes that curses has already recognised enter through word_for_curses_key instead.
 * Nothing is remembered between calls, and input without a PC key yields no word.
 */
#include "pc/host/key_decoder.h"

#include <curses.h>

#include <array>
#include <string>

#include "pc/bios/key_words.h"
#include "pc/host/cp437.h"

namespace pc::host {

namespace {

// The PC's grey keys and function keys, and the words they give under each modifier.
enum class PcKey { up, down, left, right, home, end, page_up, page_down, insert, del, f1 };

struct KeyWords {
  uint16_t plain, shift, ctrl, alt;
};

// Rows must stay in the order of PcKey, from up to del, since grey_key_word uses the enumerator's
// value as the index. The scan code is in the high byte; the zero low byte marks a key without a
// character.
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

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4). Ctrl wins over Alt over
// Shift, since the PC has one word per key and modifier.
enum class Modifier { none, shift, alt, ctrl };

Modifier modifier_from_parameter(int parameter) {
  // A parameter of 0 or 1 means no modifier. For 6 the bits are 5, Ctrl with Shift, and the test
  // for Ctrl comes first, so the Ctrl word is given. Bits above these three are ignored: 9 counts
  // as no modifier.
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & 4) return Modifier::ctrl;
  if (bits & 2) return Modifier::alt;
  if (bits & 1) return Modifier::shift;
  return Modifier::none;
}

uint16_t grey_key_word(PcKey key, Modifier modifier) {
  const KeyWords& words = kGreyKeys[size_t(key)];
  switch (modifier) {
    case Modifier::shift: return words.shift;
    case Modifier::ctrl: return words.ctrl;
    case Modifier::alt: return words.alt;
    case Modifier::none: break;
  }
  return words.plain;
}

// F1..F12: F1-F10 sit at 3B-44 (shift 54, ctrl 5E, alt 68); F11 and F12 at 85-8C.
std::optional<uint16_t> function_key_word(int number, Modifier modifier) {
  if (number < 1 || number > 12) return std::nullopt;
  if (number <= 10) {
    // The ten keys have consecutive scan codes in each modifier's run, so Ctrl-F5 is 0x5E + 4 =
    // 0x62, giving the word 0x6200.
    int base = 0x3B;
    if (modifier == Modifier::shift) base = 0x54;
    if (modifier == Modifier::ctrl) base = 0x5E;
    if (modifier == Modifier::alt) base = 0x68;
    return uint16_t((base + number - 1) << 8);
  }
  // F11 and F12 come in pairs per modifier, counted from 11: Shift-F12 is 0x87 + 1 = 0x88, giving
  // 0x8800.
  int base = 0x85;
  if (modifier == Modifier::shift) base = 0x87;
  if (modifier == Modifier::ctrl) base = 0x89;
  if (modifier == Modifier::alt) base = 0x8B;
  return uint16_t((base + number - 11) << 8);
}

// Letters that end both CSI and SS3 forms: "[A", "OA", "[1;5A".
std::optional<uint16_t> cursor_letter_word(char32_t final, Modifier modifier) {
  switch (final) {
    case 'A': return grey_key_word(PcKey::up, modifier);
    case 'B': return grey_key_word(PcKey::down, modifier);
    case 'C': return grey_key_word(PcKey::right, modifier);
    case 'D': return grey_key_word(PcKey::left, modifier);
    case 'H': return grey_key_word(PcKey::home, modifier);
    case 'F': return grey_key_word(PcKey::end, modifier);
    case 'P': return function_key_word(1, modifier);
    case 'Q': return function_key_word(2, modifier);
    case 'R': return function_key_word(3, modifier);
    case 'S': return function_key_word(4, modifier);
    default: return std::nullopt;
  }
}

// The application keypad (SS3 forms, sent while keypad mode is on).
std::optional<uint16_t> keypad_word(char32_t final) {
  // Keypad digits keep the scan codes of the keys they share with the grey block.
  static constexpr uint8_t kDigitScans[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  // 'p' to 'y' stand for the digits 0 to 9: 'w' is 7, so it gives scan code 0x47 with the
  // character '7'.
  if (final >= 'p' && final <= 'y') {
    const int digit = int(final - 'p');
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
std::optional<uint16_t> tilde_key_word(int number, Modifier modifier) {
  // The numbering has gaps at 16 and 22, hence the three different offsets: 15 is F5, 17 is F6, 21
  // is F10 and 23 is F11. Numbers in the gaps give no key.
  switch (number) {
    case 1: case 7: return grey_key_word(PcKey::home, modifier);
    case 2: return grey_key_word(PcKey::insert, modifier);
    case 3: return grey_key_word(PcKey::del, modifier);
    case 4: case 8: return grey_key_word(PcKey::end, modifier);
    case 5: return grey_key_word(PcKey::page_up, modifier);
    case 6: return grey_key_word(PcKey::page_down, modifier);
    case 11: case 12: case 13: case 14: case 15: return function_key_word(number - 10, modifier);
    case 17: case 18: case 19: case 20: case 21: return function_key_word(number - 11, modifier);
    case 23: case 24: return function_key_word(number - 12, modifier);
    default: return std::nullopt;
  }
}

// The defaults stand for parameters left out, so "[A" reads as an unmodified key.
struct CsiParameters {
  int first = 1;
  int modifier = 1;
  bool valid = true;
};

// Parameters of a CSI sequence between '[' and the final byte; a private marker
// (mouse reports, replies to queries) makes the sequence none of ours.
CsiParameters parse_csi_parameters(std::u32string_view body) {
  CsiParameters result;
  int index = 0;
  // -1 means no digit seen yet, so an empty parameter keeps its default: ";5" leaves first at 1
  // and sets modifier to 5. Parameters after the second are read but not stored.
  int value = -1;
  auto store = [&] {
    if (index == 0 && value >= 0) result.first = value;
    if (index == 1 && value >= 0) result.modifier = value;
  };
  for (char32_t c : body) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + int(c - '0');
      if (value > 9999) result.valid = false;
    } else if (c == ';' || c == ':') {
      store();
      ++index;
      value = -1;
    } else {
      result.valid = false;
    }
  }
  // The last parameter has no separator behind it, so it is stored here.
  store();
  return result;
}

// Needs the introducer and a final byte, at least two characters, or the length passed to substr
// would wrap around; word_for_escape sees to that. "[1;5D" leaves "1;5" for the parser, the
// modifier 5 is Ctrl, and the final D picks Ctrl-Left, 0x7300.
std::optional<uint16_t> csi_word(std::u32string_view sequence) {
  const char32_t final = sequence.back();
  const CsiParameters parameters = parse_csi_parameters(sequence.substr(1, sequence.size() - 2));
  if (!parameters.valid) return std::nullopt;
  const Modifier modifier = modifier_from_parameter(parameters.modifier);
  if (final == '~') return tilde_key_word(parameters.first, modifier);
  // Back-tab has Shift built into its final letter, so the modifier parameter plays no part.
  if (final == 'Z') return keys::kShiftTab;
  return cursor_letter_word(final, modifier);
}

std::optional<uint16_t> ss3_word(std::u32string_view sequence) {
  const char32_t final = sequence.back();
  // The keypad is tried first; its letters and the cursor letters do not overlap, so neither hides
  // the other. A modifier digit has no effect on keypad keys.
  if (auto word = keypad_word(final)) return word;
  // Some terminals put the modifier between O and the letter: "O5D".
  int modifier = 1;
  if (sequence.size() == 3 && sequence[1] >= '1' && sequence[1] <= '9') modifier = int(sequence[1] - '0');
  return cursor_letter_word(final, modifier_from_parameter(modifier));
}

// Counts the characters after ESC. Without a limit, a CSI sequence that never ends would swallow
// the keys typed after it; at this length gathering stops and word_for_escape gives no word.
constexpr size_t kLongestSequence = 32;

// Parameter and intermediate bytes lie below 0x40, so the first character in this range ends the
// sequence. '[' is in the range too, which is why the completeness test has to except "[[".
bool is_csi_final(char32_t c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

std::optional<uint16_t> word_for_character(char32_t character) {
  // Both 8 and 127 are Backspace because terminals differ in which one that key sends. Codes 28 to
  // 31 get the scan codes of the keys for \, ], 6 and -, with the control code kept as the
  // character.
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
  // Characters beyond ASCII exist for the PC only if code page 437 has them; a negative result
  // means it does not, and the key is dropped.
  const int byte = cp437_from_unicode(character);
  if (byte < 0) return std::nullopt;
  return keys::for_high_character(uint8_t(byte));
}

std::optional<uint16_t> word_for_curses_key(int code) {
  // The same banks of twelve as terminfo's: KEY_F(49) has index 48, so bank 4 and key 1, Alt-F1. A
  // code above KEY_F(60) would index past the five banks.
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    const int index = code - KEY_F(1);
    static constexpr Modifier kBanks[5] = {Modifier::none, Modifier::shift, Modifier::ctrl, Modifier::ctrl, Modifier::alt};
    return function_key_word(index % 12 + 1, kBanks[index / 12]);
  }
  switch (code) {
    case KEY_UP: case KEY_SR: return keys::kUp;
    case KEY_DOWN: case KEY_SF: return keys::kDown;
    case KEY_LEFT: case KEY_SLEFT: return keys::kLeft;
    case KEY_RIGHT: case KEY_SRIGHT: return keys::kRight;
    case KEY_HOME: case KEY_SHOME: case KEY_A1: return keys::kHome;
    case KEY_END: case KEY_SEND: case KEY_C1: case KEY_LL: return keys::kEnd;
    case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: return keys::kPageUp;
    case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: return keys::kPageDown;
    case KEY_IC: case KEY_SIC: return keys::kInsert;
    case KEY_DC: case KEY_SDC: return keys::kDelete;
    case KEY_BTAB: return keys::kShiftTab;
    case KEY_BACKSPACE: return keys::kBackspace;
    case KEY_ENTER: return keys::kEnter;
    default: return std::nullopt;
  }
}

// Takes the text after ESC, without the ESC itself. The caller asks again after adding each
// character, so looking at the last one is enough to find the end.
bool escape_sequence_complete(std::u32string_view after_escape) {
  if (after_escape.empty()) return false;
  if (after_escape.size() >= kLongestSequence) return true;
  const char32_t introducer = after_escape[0];
  if (introducer == '[') {
    // CSI: parameter and intermediate bytes, then one final byte.
    return after_escape.size() > 1 && is_csi_final(after_escape.back()) &&
           !(after_escape.size() == 2 && after_escape[1] == '[');  // "[[A": the Linux console's F1
  }
  if (introducer == 'O') {
    // SS3: one final byte, after an optional modifier digit.
    if (after_escape.size() == 1) return false;
    const char32_t last = after_escape.back();
    // A digit may be the modifier of "O5D", so the sequence stays open until something else
    // arrives.
    return !(last >= '0' && last <= '9');
  }
  // Any other character after ESC is complete on its own: it is that key with Alt.
  return true;
}

// An ESC with nothing after it, or followed by another ESC, is the Escape key itself.
std::optional<uint16_t> word_for_escape(std::u32string_view after_escape) {
  if (after_escape.empty() || after_escape[0] == 27) return keys::kEscape;
  // This comes before the completeness test so that a lone "[" or "O", which that test calls
  // unfinished, still counts as Alt with that key when the input ends there.
  if (after_escape.size() == 1) {
    if (after_escape[0] >= 128) return std::nullopt;
    return keys::for_alt(uint8_t(after_escape[0]));
  }
  // A sequence cut off by the end of the input, such as "[1;", gives no word rather than stray
  // characters.
  if (!escape_sequence_complete(after_escape) || after_escape.size() >= kLongestSequence) return std::nullopt;
  if (after_escape[0] == '[') {
    // The Linux console sends F1-F5 as "[[A".."[[E".
    if (after_escape.size() == 3 && after_escape[1] == '[') {
      const char32_t letter = after_escape[2];
      if (letter >= 'A' && letter <= 'E') return function_key_word(int(letter - 'A') + 1, Modifier::none);
      return std::nullopt;
    }
    return csi_word(after_escape);
  }
  if (after_escape[0] == 'O') return ss3_word(after_escape);
  return std::nullopt;
}

namespace {

// UTF-8 to code points; a malformed byte is dropped on its own.
std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = uint8_t(bytes[i]);
    int length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
      length = 1;
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    }
    // A length of 0 means a stray continuation byte or an impossible lead. The end of the input is
    // checked here, before the loop reads the following bytes.
    bool valid = length > 0 && i + size_t(length) <= bytes.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = uint8_t(bytes[i + size_t(k)]);
      valid = (next & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (!valid) {
      // Skipping one byte, not the whole expected length, keeps a good character behind a broken
      // lead: C3 41 still gives 'A'.
      ++i;
      continue;
    }
    out.push_back(code_point);
    i += size_t(length);
  }
  return out;
}

}  // namespace

// An escape sequence must arrive whole in one call, since an unfinished tail is not kept for the
// next. "\033[1;5Da" gives Ctrl-Left, then the word for 'a'.
std::vector<uint16_t> decode_key_bytes(std::string_view bytes) {
  const std::u32string text = decode_utf8(bytes);
  std::vector<uint16_t> words;
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = text[i++];
    if (c != 27) {
      if (auto word = word_for_character(c)) words.push_back(*word);
      continue;
    }
    // A second ESC starts a key of its own.
    size_t end = i;
    while (end < text.size() && text[end] != 27 && !escape_sequence_complete(std::u32string_view(text).substr(i, end - i))) ++end;
    if (auto word = word_for_escape(std::u32string_view(text).substr(i, end - i))) words.push_back(*word);
    // The gathered characters are consumed even when they gave no word, so an unknown sequence is
    // not typed out as text.
    i = end;
  }
  return words;
}

std::span<const FallbackKey> fallback_keys() {
  // Static, so the returned span stays valid after the call. The words agree with what
  // decode_key_bytes makes of the same sequences; entries with nullptr carry no capability name.
  static constexpr FallbackKey kKeys[] = {
      {"kLFT5", "\033[1;5D", keys::kCtrlLeft},      {"kRIT5", "\033[1;5C", keys::kCtrlRight},
      {"kHOM5", "\033[1;5H", keys::kCtrlHome},      {"kEND5", "\033[1;5F", keys::kCtrlEnd},
      {"kPRV5", "\033[5;5~", keys::kCtrlPageUp},    {"kNXT5", "\033[6;5~", keys::kCtrlPageDown},
      {"kpADD", "\033Ok", keys::kKeypadPlus},       {"kpSUB", "\033Om", keys::kKeypadMinus},
      {"kent", "\033OM", keys::kEnter},             {nullptr, "\033[1~", keys::kHome},
      {nullptr, "\033[4~", keys::kEnd},             {nullptr, "\033[H", keys::kHome},
      {nullptr, "\033[F", keys::kEnd},              {nullptr, "\033OH", keys::kHome},
      {nullptr, "\033OF", keys::kEnd},
  };
  return kKeys;
}

}  // namespace pc::host
