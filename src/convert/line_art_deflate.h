// A zlib stream for pages of 1-bit line art: most lines repeat the line above, so the encoder
// tries that match first and searches only the lines that are new.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace convert {

// Appends the zlib stream of data to out. row_bytes is the length of one line of data (a
// line's filter byte included); a match one line back is tried before any other. A block
// that would not shrink is stored, so the stream is at most a few bytes per 64 KiB longer
// than the data. Throws std::bad_alloc, as the vector does, when memory runs out.
void append_line_art_zlib(std::span<const uint8_t> data, size_t row_bytes, std::vector<uint8_t>& out);

}  // namespace convert
