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

// The code lengths of a Huffman code for the symbols' counts, none longer than limit bits, and
// always a complete code, as decoders insist: with fewer than two symbols counted, two symbols
// get one bit each. counts has at most 286 symbols.
void huffman_code_lengths(std::span<const uint32_t> counts, int limit, std::span<uint8_t> lengths);

}  // namespace convert
