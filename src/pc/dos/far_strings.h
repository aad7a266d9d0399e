// NUL-terminated strings in the machine's memory, as DOS services take and give them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pc::dos {

// Up to max_length bytes, stopping at the NUL; the offset wraps inside the segment.
inline std::string read_far_string(Machine& machine, uint16_t segment, uint16_t offset, size_t max_length = 255) {
  std::string text;
  for (size_t i = 0; i < max_length; ++i) {
    const uint8_t byte = machine.read_byte(segment, uint16_t(offset + i));
    if (byte == 0) break;
    text += char(byte);
  }
  return text;
}

// Longest path a DOS service takes. A longer one is refused as a whole: cut to a prefix it
// could name another file or folder than the one asked for.
constexpr size_t kMaxPathLength = 255;

// A path handed to a service: one character over kMaxPathLength when it does not end in
// time, so resolving it fails.
inline std::string read_far_path(Machine& machine, uint16_t segment, uint16_t offset) {
  return read_far_string(machine, segment, offset, kMaxPathLength + 1);
}

// The text and its NUL.
inline void write_far_string(Machine& machine, uint16_t segment, uint16_t offset, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) machine.write_byte(segment, uint16_t(offset + i), uint8_t(text[i]));
  machine.write_byte(segment, uint16_t(offset + text.size()), 0);
}

}  // namespace pc::dos
