// Any bytes as lines for the line-art encoder, the line length taken from the first two:
// zlib must inflate the stream back to them, and the stream never outgrows the stored form.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "convert/line_art_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t row_bytes = size_t(data[0] | data[1] << 8) + 1;
  const std::span<const uint8_t> lines(data + 2, size - 2);
  std::vector<uint8_t> stream;
  convert::append_line_art_zlib(lines, row_bytes, stream);
  if (stream.size() > lines.size() + 5 * (lines.size() / 65535 + 1) + 6) std::abort();
  std::vector<uint8_t> back(lines.size() + 1);
  uLongf back_size = uLongf(back.size());
  if (uncompress(back.data(), &back_size, stream.data(), uLong(stream.size())) != Z_OK) std::abort();
  if (back_size != lines.size() || !std::equal(lines.begin(), lines.end(), back.begin())) std::abort();
  return 0;
}
