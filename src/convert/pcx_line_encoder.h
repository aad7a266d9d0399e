// The run-length encoder of pixel lines, one or several: a portable form and the forms this CPU can
// run, the fastest chosen once when first asked for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace convert {

struct PcxLinePath {
  const char* name;
  // Encodes one pixel line into out (room for 2 x line.size() bytes); returns the bytes written.
  // Stores stay within that room; bytes past the ones returned hold garbage.
  size_t (*encode)(std::span<const uint8_t> line, uint8_t* out);
  // The same for count lines of line_bytes each, one after another from lines, into out (room for
  // 2 x line_bytes x count bytes): each line's bytes in turn, as encode writes them.
  size_t (*encode_lines)(const uint8_t* lines, size_t line_bytes, size_t count, uint8_t* out);
};

// Every path this CPU runs, the portable one first; each writes the same bytes.
std::span<const PcxLinePath> pcx_line_paths();
// The fastest of them.
const PcxLinePath& pcx_line_path();

}  // namespace convert
