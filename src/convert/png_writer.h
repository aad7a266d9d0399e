// Writes a 1-bit page as a 1-bit grey PNG: the three chunks are ours, compression and CRC libdeflate's.
#pragma once
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"

namespace convert {

// Writes page (bytes_per_row bytes a line, height lines, a set bit drawn) as a PNG of
// 8 x bytes_per_row by height pixels: drawn pixels black on white, or white on black when
// negative. kSystemError with the errno for a failed write or a lack of memory.
Status write_png(std::span<const uint8_t> page, uint32_t bytes_per_row, uint32_t height, bool negative, ByteSink& sink);

}  // namespace convert
