/*
 * Serves reads from memory and gathers writes in a vector.
 */
#include "convert/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace convert {

size_t MemorySource::read(std::span<uint8_t> into) {
  // The smallest limit wins: room for 64, a chunk limit of 7 and 100 bytes left give 7.
  size_t count = std::min({into.size(), chunk_limit_, bytes_.size() - position_});
  if (count > 0) std::memcpy(into.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

int VectorSink::write(std::span<const uint8_t> written) {
  bytes.insert(bytes.end(), written.begin(), written.end());
  write_sizes.push_back(written.size());
  return 0;
}

}  // namespace convert
