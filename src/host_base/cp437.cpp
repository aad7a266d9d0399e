/*
 * Turns code-page-437 bytes into UTF-8 through kCp437, and Unicode characters back into bytes
 * through a reverse map built from that table on first need.
 */
#include "host_base/cp437.h"

#include <unordered_map>

namespace pc::host {

int cp437_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return int(code_point);
  static const std::unordered_map<char32_t, int> reverse = [] {
    std::unordered_map<char32_t, int> map;
    // Counting down lets the lowest byte win where several share a character; byte 0 is left out,
    // so it is never returned.
    for (int byte = 255; byte >= 1; --byte) map[kCp437[byte]] = byte;
    return map;
  }();
  const auto found = reverse.find(code_point);
  return found == reverse.end() ? -1 : found->second;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char byte : bytes) append_utf8(out, kCp437[byte]);
  return out;
}

}  // namespace pc::host
