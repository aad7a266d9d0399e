// Whole conversions over byte streams, as dgxconv runs them and the dialogue steps break them up.
#pragma once
#include <cstdint>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/drawing_format.h"

namespace convert {

struct ConversionSettings {
  OutputType output_type = OutputType::black_and_white;
  bool reversed = true;  // "Black & White Reversed", TRAXIM's start setting
  uint64_t available_memory = kConventionalMemoryBytes;
};

struct ConversionReport {
  Status status;
  bool truncated = false;  // message 33 was due: the image was cut to 96 cell rows
};

// The whole drawing file from source to a PCX file in sink: drawing_check's 13 and 20, then 21,
// 8, and kSystemError for a failed write. work holds the page; reusing it saves an allocation.
ConversionReport drawing_to_pcx(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work);

// The whole PCX file from source to a drawing in sink: 24, 26, 27, 32, 8, the 33 warning, 24 for
// pixel data that ends early, kSystemError for a failed write.
ConversionReport pcx_to_drawing(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work);

// Fills into from source until it is full or the source ends; returns the bytes read.
size_t read_fully(ByteSource& source, std::span<uint8_t> into);

}  // namespace convert
