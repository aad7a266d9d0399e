// UTF-8 read strictly, for every reader of it: keys, host names, the console font's table,
// texts and JSON. One rule, so a byte sequence is a character everywhere or nowhere.
#pragma once
#include <cstddef>
#include <string_view>

namespace pc::host {

// The character at the front of some bytes. Overlong forms, surrogates and code points above
// U+10FFFF are invalid, as are continuation bytes where a character should start.
struct Utf8Character {
  enum class Status { whole, unfinished, invalid } status = Status::unfinished;
  char32_t code_point = 0;  // when whole
  // whole: the character's bytes; invalid: the bytes to drop, at least 1, up to the first bad
  // one (so a byte that may start a character is never dropped with them); unfinished: 0.
  size_t length = 0;

  bool whole() const { return status == Status::whole; }
};

// Unfinished when the bytes end inside a character that could still be whole (empty too).
Utf8Character utf8_character(std::string_view bytes);

}  // namespace pc::host
