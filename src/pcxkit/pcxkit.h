// The PCX toolkit's image-buffer and loader operations, over the emulated PC's DOS: buffers are
// DOS memory blocks of conventional memory, files are DOS names opened through int 0x21.
#pragma once
#include <cstdint>
#include <span>

#include "convert/pcx_format.h"

namespace pcxkit {

// A far address in the emulated megabyte.
struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

constexpr int kConventionalMemory = 1;
// Statuses: 0 for success, negative for failure, as the toolkit reports them.
constexpr int16_t kOk = 0;
constexpr int16_t kBadArgument = -1;
constexpr int16_t kNoMemory = -2;
constexpr int16_t kFileError = -3;
constexpr int16_t kNotPcx = -4;
constexpr int16_t kFormatError = -5;

// Bytes of a buffer for an image width bits (pixels x bits per pixel) wide: 128 + lines.
int32_t pcxkit_buffer_size(int mode, int width, int height);
// The largest free block of the kind, in bytes.
int32_t pcxkit_free_memory(int kind);
int16_t pcxkit_alloc_buffer(int kind, FarAddress* address, int mode, int width, int height);
int16_t pcxkit_free_buffer(FarAddress address);
// Copies header into destination if it is a PCX header (first byte 10).
int16_t pcxkit_put_header(std::span<uint8_t, convert::kPcxHeaderBytes> destination, const convert::PcxHeader& header);
// The first 128 bytes of the DOS file name; an error for a file shorter or not PCX.
int16_t pcxkit_read_header(const char* name, convert::PcxHeader* header);
// Decodes the whole file into buffer (allocated by pcxkit_alloc_buffer): header, then every pixel
// line of bytes per line x planes bytes. Never writes past the buffer: an image larger than the
// buffer is an error; runs may cross line ends; bytes after the image are ignored.
int16_t pcxkit_load_file(const char* name, FarAddress buffer);

}  // namespace pcxkit
