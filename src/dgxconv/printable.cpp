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
      i += character.whole() ? character.length : 1;
    } else {
      shown.append(name, i, character.length);
      i += character.length;
    }
  }
  return shown;
}

}  // namespace dgxconv
