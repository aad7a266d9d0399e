// Whole conversions between drawings and PNG images, as dgxconv runs them; beside the PCX ones
// so that programs without PNG do not link the PNG library.
#pragma once
#include <cstdint>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/png_reader.h"

namespace convert {

struct PngConversionSettings {
  PngThreshold rule;  // negative: white on black in both directions
  uint64_t available_memory = kConventionalMemoryBytes;
};

// The whole drawing file from source to a 1-bit grey PNG in sink: drawing_check's 13 and 20,
// then 21, 8, and kSystemError for a failed write. work holds the page.
ConversionReport drawing_to_png(ByteSource& source, ByteSink& sink, const PngConversionSettings& settings,
                                std::vector<uint8_t>& work);

// Any PNG from source to a drawing in sink: 24 (with the library's reason), 27, 32, 8, the 33
// warning, kSystemError for a failed write.
ConversionReport png_to_drawing(ByteSource& source, ByteSink& sink, const PngConversionSettings& settings,
                                std::vector<uint8_t>& work);

}  // namespace convert
