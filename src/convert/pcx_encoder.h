// Run-length encodes a page into PCX through an 8000-byte buffer, one pixel line at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/pcx_format.h"

namespace convert {

constexpr size_t kPcxBufferBytes = 8000;
constexpr size_t kMaxRun = 63;

// Encodes one pixel line into out (room for 2 x line.size() bytes) on the fastest path this CPU
// runs; returns the bytes written.
// Runs never cross the line, runs of 2 are pairs, a single byte of 0xC0 or more is 0xC1 and it.
size_t encode_pcx_line(std::span<const uint8_t> line, uint8_t* out);

// Writes header then the lines of page (bytes_per_row each) to sink, in chunks that end at a line
// end once the buffer may not hold another line. A write failure is kSystemError with its errno.
Status encode_pcx(const PcxHeader& header, std::span<const uint8_t> page, size_t bytes_per_row, ByteSink& sink);

}  // namespace convert
