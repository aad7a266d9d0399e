/*
 * Runs a format's own reader, marks the result with that format, and gives readers page room in a
 * reusable buffer.
 */
#include "convert/file_format.h"

namespace convert {

PageRead read_page(ByteSource& source, const FileFormat& format, const ConversionSettings& settings,
                   std::vector<uint8_t>& work) {
  PageRead read = format.read(source, settings, work);
  read.format = &format;
  return read;
}

std::span<uint8_t> page_space(std::vector<uint8_t>& work, size_t bytes) {
  // Bytes of an earlier page are not cleared.
  if (work.size() < bytes) work.resize(bytes);
  return {work.data(), bytes};
}

}  // namespace convert
