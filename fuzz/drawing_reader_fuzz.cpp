// Any bytes as a drawing file: decoded in both output types, with reads of varying size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> work;
  for (auto type : {convert::OutputType::black_and_white, convert::OutputType::colour}) {
    convert::ConversionSettings settings;
    settings.output_type = type;
    size_t chunk = size > 0 ? 1 + data[0] % 16 : 1;
    convert::MemorySource source(std::span(data, size), type == convert::OutputType::colour ? chunk : SIZE_MAX);
    convert::VectorSink sink;
    (void)convert::drawing_to_pcx(source, sink, settings, work);
  }
  return 0;
}
