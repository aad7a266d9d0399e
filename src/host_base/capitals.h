// Capitals as DOS made them: the ASCII small letters only, every other byte as it is, whatever
// the host's locale says (a Latin-1 locale would turn 0xE9 into 0xC9, a code-page-437 byte
// into another). One rule for names, drive letters, extensions and the letters of keys.
#pragma once
#include <string>
#include <string_view>

namespace pc::host {

constexpr char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// A key code: extended keys and codes above 255 are no letters and stay as they are.
constexpr int capital(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

inline std::string capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = capital(c);
  return out;
}

}  // namespace pc::host
