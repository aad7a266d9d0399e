/*
 * Chains one format's reader to another's writer through a page in memory, so a read that fails
 * ends the conversion before the writer is called.
 */
#include "convert/conversion.h"

namespace convert {

size_t read_fully(ByteSource& source, std::span<uint8_t> into) {
  size_t filled = 0;
  while (filled < into.size()) {
    size_t count = source.read(into.subspan(filled));
    // Short reads are retried and only a zero count ends the loop: 10 bytes, then 0, for a 16-byte
    // drawing header returns 10, which the header check turns into message 13.
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

ConversionReport convert_file(ByteSource& source, ByteSink& sink, const FileFormat& from, const FileFormat& to,
                              const ConversionSettings& settings, std::vector<uint8_t>& work) {
  ConversionSettings reading = settings;
  // The drawing writer is handed no bit depth, so its page must be 1 bit per pixel. Only the
  // reader sees this change; the writer still gets the caller's settings.
  if (!to.writes_colour) reading.output_type = OutputType::black_and_white;
  const PageRead read = read_page(source, from, reading, work);
  if (!read.status.ok()) return {read.status, read.truncated};
  return {to.write(read.page, settings, sink), read.truncated};
}

ConversionReport drawing_to_pcx(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work) {
  return convert_file(source, sink, kDrawingFile, kPcxFile, settings, work);
}

ConversionReport pcx_to_drawing(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work) {
  return convert_file(source, sink, kPcxFile, kDrawingFile, settings, work);
}

}  // namespace convert
