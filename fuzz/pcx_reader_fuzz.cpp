// Any bytes as a PCX file: header checks, run-length decoding, narrowing and the drawing writer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> work;
  for (bool reversed : {false, true}) {
    convert::ConversionSettings settings;
    settings.reversed = reversed;
    convert::MemorySource source(std::span(data, size), reversed ? 7 : SIZE_MAX);
    convert::VectorSink sink;
    (void)convert::pcx_to_drawing(source, sink, settings, work);
  }
  return 0;
}
