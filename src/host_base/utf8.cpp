#include "host_base/utf8.h"

#include <cstdint>

namespace pc::host {

Utf8Character utf8_character(std::string_view bytes) {
  using Status = Utf8Character::Status;
  if (bytes.empty()) return {Status::unfinished, 0, 0};
  const auto lead = uint8_t(bytes[0]);
  if (lead < 0x80) return {Status::whole, lead, 1};
  size_t length = 0;
  char32_t code_point = 0;
  // The second byte's range carries every rule but the continuation bits.
  uint8_t second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    return {Status::invalid, 0, 1};  // a continuation byte, C0, C1 (overlong ASCII) or F5 and up
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Status::unfinished, 0, 0};
    const auto next = uint8_t(bytes[i]);
    const uint8_t low = i == 1 ? second_low : 0x80;
    const uint8_t high = i == 1 ? second_high : 0xBF;
    if (next < low || next > high) return {Status::invalid, 0, i};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {Status::whole, code_point, length};
}

}  // namespace pc::host
