// The one PNG writer: a grey or palette image of 1 to 8 bits a pixel, its chunks ours, the
// compression and every CRC libdeflate's; dgxconv's pages and the terminal's kitty frames.
#pragma once
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"

namespace convert {

enum class PngColour : uint8_t { grey = 0, palette = 3 };

// width x height pixels of `bit_depth` (1, 2, 4 or 8) bits, packed from the high bit and each
// line behind its filter byte, as the image data wants them: height lines of
// 1 + png_line_bytes(width, bit_depth) bytes.
struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bit_depth = 1;
  PngColour colour = PngColour::grey;
  std::span<const uint32_t> palette;  // 0xRRGGBB: 1 to 2^bit_depth entries, palette images only
  std::span<const uint8_t> lines;
};

// The pixel bytes of one line, without its filter byte.
constexpr uint64_t png_line_bytes(uint32_t width, uint8_t bit_depth) { return (uint64_t(width) * bit_depth + 7) / 8; }

// Writes the image compressed at libdeflate's `level` (0 to 12): the signature with the
// header, the palette, the data and the end, a write each. kSystemError with EINVAL for
// lines or a palette that do not fit the format, with the errno for a failed write or a lack
// of memory.
Status write_png_image(const PngImage& image, int level, ByteSink& sink);

// Writes page (bytes_per_row bytes a line, height lines, a set bit drawn) as a 1-bit grey PNG
// of 8 x bytes_per_row by height pixels: drawn pixels black on white, or white on black when
// negative. EINVAL for a page shorter than that.
Status write_png(std::span<const uint8_t> page, uint32_t bytes_per_row, uint32_t height, bool negative, ByteSink& sink);

}  // namespace convert
