/*
 * Makes file names fit for a terminal line or a JSON string. Both functions step through the text
 * one UTF-8 character at a time and fall back to a single byte where none is valid, so a broken
 * sequence never swallows the text after it.
 */
#include "dgxconv/printable.h"

#include "host_base/utf8.h"

namespace dgxconv {

std::string printable_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const pc::host::Utf8Character character = pc::host::utf8_character(name.substr(i));
    const char32_t c = character.code_point;
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);  // C0, DEL and C1
    if (!character.whole() || control) {
      shown += '?';
      // An encoded control character becomes one '?' for all its bytes, while invalid bytes get
      // one each.
      i += character.whole() ? character.length : 1;
    } else {
      shown.append(name, i, character.length);
      i += character.length;
    }
  }
  return shown;
}

std::string json_string(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const pc::host::Utf8Character character = pc::host::utf8_character(std::string_view(text).substr(i));
    const size_t length = character.whole() ? character.length : 0;
    if (length == 0) {
      quoted += std::string("\\udc") + digits[c >> 4] + digits[c & 15];
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      quoted += std::string("\\u00") + digits[c >> 4] + digits[c & 15];
    } else {
      quoted.append(text, i, length);
    }
    i += length;
  }
  return quoted + "\"";
}

}  // namespace dgxconv
