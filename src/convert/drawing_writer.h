// Writes a 1-bit page as a drawing file: the header, then blank-run and cell records row by row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"

namespace convert {

// Appends one cell row (cells_across cells of 8 lines, page lines cells_across bytes apart) to out,
// which has room for 9 x cells_across bytes; returns the bytes written.
size_t encode_cell_row(const uint8_t* row, size_t cells_across, uint8_t* out);

// Writes the drawing header and every cell row of page (cells_across bytes per line, whole cell
// rows) through an 8000-byte record buffer, written out whenever the next row might not fit.
Status write_drawing(std::span<const uint8_t> page, size_t cells_across, size_t cell_rows, ByteSink& sink);

}  // namespace convert
