// Reading a one-plane PCX image: the header checks, the run-length decoder, and narrowing to cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/pcx_format.h"

namespace convert {

struct PcxGeometry {
  uint32_t bits_per_pixel = 1;
  uint32_t bytes_per_line = 0;  // as the file stores lines, fill bytes included
  uint32_t page_width = 0;
  uint32_t page_height = 0;  // every pixel line of the file
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;  // at most 96
  bool truncated = false;  // the image had more than 96 cell rows: message 33, a warning
  uint32_t image_bytes() const { return bytes_per_line * page_height; }
  uint32_t page_bytes() const { return cells_across * cell_rows * 8; }  // once narrowed to cells
};

// Checks in the order TRAXIM reports them: not PCX 24, planes or bits per pixel 26, window or
// bytes per line 27, more than 80 cells across 32. The memory test comes after (pcx_buffer_bytes).
Result<PcxGeometry> pcx_geometry(std::span<const uint8_t> header_bytes);
uint64_t pcx_buffer_bytes(const PcxGeometry& geometry);

struct PcxBlockPath;

// The pixel data as one run-length stream cut into lines: runs may cross line ends, a run that
// passes the end of the image is cut, bytes after the image are ignored.
class PcxBodyDecoder {
 public:
  explicit PcxBodyDecoder(std::span<uint8_t> image);
  // With one of pcx_block_paths() instead of the fastest: every path decodes the same bytes.
  PcxBodyDecoder(std::span<uint8_t> image, const PcxBlockPath& path) : image_(image), path_(&path) {}
  // Decodes bytes into the image; returns the bytes used (fewer once the image is complete).
  size_t feed(std::span<const uint8_t> bytes);
  bool complete() const { return filled_ == image_.size(); }

 private:
  std::span<uint8_t> image_;
  const PcxBlockPath* path_;
  size_t filled_ = 0;
  int pending_count_ = -1;  // a count byte whose value byte has not come yet
};

// Reads the pixel data after the header from source into image; 24 when it ends early.
Status decode_pcx_body(ByteSource& source, std::span<uint8_t> image);

// Brings the image in place to the 1-bit page of whole cells: cells_across bytes per pixel line,
// fill bytes dropped, 2-bit pixels set when not 0; returns the page (cell_rows x 8 lines).
std::span<uint8_t> narrow_to_cells(std::span<uint8_t> image, const PcxGeometry& geometry);

// The forms of one 2-bit line's narrowing this CPU runs, the baseline one (SSE2 on x86-64) first
// and the fastest last; each writes the same bytes.
struct PcxNarrowPath {
  const char* name;
  // The across bytes of 1-bit pixels from the 2 x across bytes of in, to out (in itself or before).
  void (*narrow_line)(const uint8_t* in, uint8_t* out, size_t across);
};
std::span<const PcxNarrowPath> pcx_narrow_paths();

}  // namespace convert
