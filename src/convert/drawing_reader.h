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

}  // namespace convert
