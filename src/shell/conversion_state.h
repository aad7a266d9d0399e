// The conversion state the loaders, the viewer and the writers share: the geometry of the
// page in hand, its PCX header, the image buffer in conventional memory and the two
// 8000-byte file buffers. It lives for the whole run and is reused by every conversion.
#pragma once
#include <cstdint>
#include <span>

#include "convert/codec_result.h"
#include "convert/pcx_format.h"
#include "pc/dos/client.h"
#include "pcxkit/pcxkit.h"
#include "shell/data_segment.h"

namespace shell {

constexpr int kFileBufferBytes = data_segment::kFileBufferBytes;
constexpr int16_t kNoFile = -1;

struct ConversionState {
  convert::PcxHeader pcx_header{};     // built from a drawing, or read from the input PCX file
  pc::dos::FarPointer image_buffer{};  // 128 header bytes, then the page; segment 0 when none
  bool image_allocated = false;
  // Sizes are wider than the program's 16 bits: a drawing may be up to 65536 pixels wide.
  int32_t bits_per_pixel = 1;
  int32_t bytes_per_row = 0;
  int32_t bytes_per_line = 0;  // of a PCX input, fill bytes included: its lines in the buffer
  int32_t page_width = 0;
  int32_t page_height = 0;
  int32_t cells_across = 0;
  int32_t cell_rows = 0;
  uint32_t page_bytes = 0;     // page bytes that hold picture
  bool page_narrowed = false;  // a PCX input is already in cells (a failed write keeps it so)
  // The file buffers live in the data segment, where DOS reads into them and writes from them.
  pc::dos::FarPointer record_buffer = data_segment::kRecordBuffer;
  pc::dos::FarPointer pcx_buffer = data_segment::kPcxBuffer;
  int16_t pcx_fill = 0;
  int16_t input_file = kNoFile;  // DOS handles
  int16_t output_file = kNoFile;
  int16_t load_failed = 0;
};

extern ConversionState conversion;

// The bytes of a file buffer, as the program sees them.
std::span<uint8_t> file_buffer_bytes(pc::dos::FarPointer buffer);

// The image buffer: the memory test against the largest free block, then the kit's allocation
// of a buffer for width_bits x height. ok; 8 when the memory test fails; kUntold when the kit
// fails, which the program told with no message.
convert::Status image_allocate(int32_t width_bits, int32_t height);
// Frees the image buffer if one is held.
void image_free();
// count bytes of the image buffer from offset (128 is the page); empty without a buffer.
std::span<uint8_t> image_bytes(uint32_t offset, uint32_t count);

}  // namespace shell
