// The UTF-8 decoder on any input: every character it reads is the one encoding of its code
// point, what it drops is never empty and never more than it was given, and only the last
// bytes can be unfinished.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host_base/cp437.h"
#include "host_base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using Status = pc::host::Utf8Character::Status;
  while (!bytes.empty()) {
    const pc::host::Utf8Character character = pc::host::utf8_character(bytes);
    if (character.status == Status::unfinished) {
      if (bytes.size() >= 4) std::abort();
      break;
    }
    if (character.length == 0 || character.length > bytes.size()) std::abort();
    if (character.whole()) {
      const char32_t c = character.code_point;
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
      std::string encoded;
      pc::host::append_utf8(encoded, c);
      if (encoded != bytes.substr(0, character.length)) std::abort();
    }
    bytes.remove_prefix(character.length);
  }
  return 0;
}
