// Decodes a drawing's records into a page bitmap through an 8000-byte record buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/drawing_format.h"

namespace convert {

constexpr size_t kRecordBufferBytes = 8000;
// New bytes per read: with at most 8 bytes carried from the last read they fit the buffer.
constexpr size_t kRecordReadBytes = 7991;

// Reads the records that follow the 16 header bytes from source and renders them into page
// (at least geometry.page_bytes() bytes, cleared first). Cells beyond the page are dropped and a
// last record cut short by the end of the file is ignored; any byte other than 0x00 or 0xFF
// where a record starts is 21, wherever it lies in the file.
Status decode_drawing_body(ByteSource& source, const PageGeometry& geometry, std::span<uint8_t> page);

// The forms of the step that places groups of eight cell records this CPU runs, the baseline one
// (SSE2 on x86-64) first and the fastest last; each draws the same page.
struct DrawingCellPath {
  const char* name;
  // Groups (72 bytes each) from records into the page from top, its lines stride bytes apart and
  // two bytes a cell line when wide, while a group is eight cell records; returns those placed.
  size_t (*place_groups)(const uint8_t* records, size_t groups, uint8_t* top, size_t stride, bool wide);
};
std::span<const DrawingCellPath> drawing_cell_paths();

// decode_drawing_body on one of drawing_cell_paths() instead of the fastest.
Status decode_drawing_body(ByteSource& source, const PageGeometry& geometry, std::span<uint8_t> page,
                           const DrawingCellPath& path);

}  // namespace convert
