// The conversion state the loaders, the viewer and the writers share: the geometry of the
// page in hand, its PCX header, the image buffer in conventional memory and the two
// 8000-byte file buffers. It lives for the whole run and is reused by every conversion.
#pragma once
#include <cstdint>

#include "convert/pcx_format.h"
#include "pcxkit/pcxkit.h"

namespace shell {

constexpr int kFileBufferBytes = 8000;
constexpr int16_t kNoFile = -1;

struct ConversionState {
  convert::PcxHeader pcx_header{};   // built from a drawing, or read from the input PCX file
  pcxkit::FarAddress image_buffer{};  // 128 header bytes, then the page; segment 0 when none
  bool image_allocated = false;
  int16_t bits_per_pixel = 1;
  int16_t bytes_per_row = 0;
  int16_t page_width = 0;
  int16_t page_height = 0;
  int16_t cells_across = 0;
  int16_t cell_rows = 0;
  uint32_t page_bytes = 0;  // page bytes that hold picture
  uint8_t record_buffer[kFileBufferBytes] = {};
  uint8_t pcx_buffer[kFileBufferBytes] = {};
  int16_t pcx_fill = 0;
  int16_t input_file = kNoFile;   // DOS handles
  int16_t output_file = kNoFile;
  int16_t load_failed = 0;
};

extern ConversionState conversion;

}  // namespace shell
