// Any bytes as a PNG file: the header checks, the library's decoding of every colour type into
// the page, the drawing writer, and info's look at the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/conversion.h"
#include "convert/file_info.h"
#include "convert/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> work;
  for (bool negative : {false, true}) {
    convert::ConversionSettings settings;
    settings.png.negative = negative;
    settings.png.threshold = negative ? 1 : 255;
    convert::MemorySource source(std::span(data, size), negative ? 7 : SIZE_MAX);
    convert::VectorSink sink;
    (void)convert::convert_file(source, sink, convert::kPngFile, convert::kDrawingFile, settings, work);
  }
  convert::MemorySource source(std::span(data, size));
  (void)convert::inspect_file(source, &convert::kPngFile, work);
  return 0;
}
