// Writes a 1-bit page as a drawing file: the header, then blank-run and cell records row by row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"

namespace convert {

// Appends one cell row (cells_across cells of 8 lines, page lines cells_across bytes apart) to out,
// which has room for 9 x cells_across bytes; returns the bytes written. On the fastest form.
size_t encode_cell_row(const uint8_t* row, size_t cells_across, uint8_t* out);

// The forms of encode_cell_row this CPU runs, the baseline one (SSE2 on x86-64) first and the
// fastest last; each writes the same bytes.
struct DrawingRowPath {
  const char* name;
  size_t (*encode_row)(const uint8_t* row, size_t cells_across, uint8_t* out);
};
std::span<const DrawingRowPath> drawing_row_paths();

// Writes the drawing header and every cell row of page (cells_across bytes per line, whole cell
// rows) through an 8000-byte record buffer, written out whenever the next row might not fit.
Status write_drawing(std::span<const uint8_t> page, size_t cells_across, size_t cell_rows, ByteSink& sink);

}  // namespace convert
