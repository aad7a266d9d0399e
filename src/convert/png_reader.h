// Reading any PNG into a 1-bit page of whole cells through the PNG library: the header checks
// of the PCX path, then every row thresholded on its luminance. Text chunks are skipped on the
// way in: only the pixels count.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/file_format.h"

struct spng_ctx;

namespace convert {

class TextChunkSkipper;

struct PngGeometry {
  uint32_t width = 0;
  uint32_t height = 0;  // every pixel row of the file
  uint32_t bit_depth = 0;
  uint32_t colour_type = 0;  // as the header stores it: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;  // at most 96
  bool truncated = false;  // more than 96 cell rows: message 33, a warning
  uint32_t bits_per_pixel() const;
  uint32_t page_bytes() const { return cells_across * cell_rows * 8; }
};

class PngReader {
 public:
  explicit PngReader(ByteSource& source);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // The header, checked in the PCX path's order: not a PNG or a damaged header 24 (with the
  // library's reason), under 8 pixels either way 27, more than 80 cells across 32; more than
  // 96 cell rows sets truncated. The memory test comes after (png_buffer_bytes).
  Result<PngGeometry> read_header();

  // Decodes every row of the image and the chunks after it; the first cell_rows x 8 rows go
  // into page (cells_across bytes a line, cleared first), a drawn pixel a set bit, pixels
  // right of the last whole cell dropped. 24 with the library's reason for damaged data.
  Status read_page(const PngGeometry& geometry, const PngThreshold& rule, std::span<uint8_t> page);

  // The header's fields as read_header found them, also when a check refused them (cells unset).
  const PngGeometry& header() const { return header_; }

 private:
  struct ContextFree {
    void operator()(spng_ctx* context) const;
  };
  Status read_rows(const PngGeometry& geometry, const PngThreshold& rule, std::span<uint8_t> page);

  std::unique_ptr<TextChunkSkipper> stream_;  // the source as the library reads it
  std::unique_ptr<spng_ctx, ContextFree> context_;
  PngGeometry header_;
};

// What the memory test compares: the image at 1 bit per pixel for every row of the file, as
// the PCX path counts lines below cell row 96, and its 128 header bytes.
uint64_t png_buffer_bytes(const PngGeometry& geometry);

}  // namespace convert
