// Whole conversions over byte streams: a file of one format read into a page and written in
// another, as dgxconv runs them and the dialogue steps break them up.
#pragma once
#include <cstdint>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/file_format.h"

namespace convert {

struct ConversionReport {
  Status status;
  bool truncated = false;  // message 33 was due: the image was cut to 96 cell rows
};

// The whole file of format from in source to a file of format to in sink: the reader's checks,
// memory test and decoding, then the writer's kSystemError for a failed write. A drawing is read
// at the colour type's 2 bits only for a writer that takes them. work holds the page.
ConversionReport convert_file(ByteSource& source, ByteSink& sink, const FileFormat& from, const FileFormat& to,
                              const ConversionSettings& settings, std::vector<uint8_t>& work);

// TRAXIM's two directions. Drawing to PCX: drawing_check's 13 and 20, then 21, 8, and
// kSystemError for a failed write. PCX to drawing: 24, 26, 27, 32, 8, the 33 warning, 24 for
// pixel data that ends early, kSystemError for a failed write.
ConversionReport drawing_to_pcx(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work);
ConversionReport pcx_to_drawing(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work);

// Fills into from source until it is full or the source ends; returns the bytes read.
size_t read_fully(ByteSource& source, std::span<uint8_t> into);

}  // namespace convert
