/*
 * Runs each conversion as one chain: read the fixed-size header, derive the geometry from it, test
 * the memory limit, decode the body into work, then encode to the sink. The header must be
 * consumed first, because the body decoder reads on from where that read stopped. The sink is not
 * touched until the whole body has decoded, so rejected input writes nothing.
 */
#include "convert/conversion.h"

#include <array>

#include "convert/drawing_reader.h"
#include "convert/drawing_writer.h"
#include "convert/pcx_encoder.h"
#include "convert/pcx_reader.h"

namespace convert {

size_t read_fully(ByteSource& source, std::span<uint8_t> into) {
  size_t filled = 0;
  // A source may hand over fewer bytes than asked for, so one read is not enough; a count of 0 is
  // taken as the end.
  while (filled < into.size()) {
    size_t count = source.read(into.subspan(filled));
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

ConversionReport drawing_to_pcx(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work) {
  std::array<uint8_t, kDrawingHeaderBytes> header;
  size_t header_length = read_fully(source, header);
  std::span<const uint8_t> header_read(header.data(), header_length);
  // Comes before the geometry step, which would report a short header as 21 instead of 13.
  if (int check = drawing_check_header(header_read)) return {Status::failure(drawing_check_message(check))};

  Result<PageGeometry> geometry = drawing_page_geometry(header_read, settings.output_type);
  if (!geometry.ok()) return {geometry.status()};
  const PageGeometry& page_geometry = geometry.value();
  if (drawing_buffer_bytes(page_geometry) > settings.available_memory) {
    return {Status::failure(message::kInsufficientMemory)};
  }
  // work only grows and may be larger than this page, so the later steps get a span of the exact
  // size.
  if (work.size() < page_geometry.page_bytes()) work.resize(page_geometry.page_bytes());
  std::span<uint8_t> page(work.data(), page_geometry.page_bytes());
  if (Status status = decode_drawing_body(source, page_geometry, page); !status.ok()) return {status};
  if (settings.reversed) reverse_page(page);
  PcxHeader pcx_header = pcx_header_for_drawing(page_geometry, settings.output_type);
  return {encode_pcx(pcx_header, page, page_geometry.bytes_per_row, sink)};
}

ConversionReport pcx_to_drawing(ByteSource& source, ByteSink& sink, const ConversionSettings& settings,
                                std::vector<uint8_t>& work) {
  std::array<uint8_t, kPcxHeaderBytes> header;
  size_t header_length = read_fully(source, header);
  Result<PcxGeometry> geometry = pcx_geometry(std::span<const uint8_t>(header.data(), header_length));
  if (!geometry.ok()) return {geometry.status()};
  const PcxGeometry& image_geometry = geometry.value();
  // Filled in before the steps that can still fail, so their reports carry the truncation flag
  // too.
  ConversionReport report{Status::ok_status(), image_geometry.truncated};
  if (pcx_buffer_bytes(image_geometry) > settings.available_memory) {
    report.status = Status::failure(message::kInsufficientMemory);
    return report;
  }
  if (work.size() < image_geometry.image_bytes()) work.resize(image_geometry.image_bytes());
  std::span<uint8_t> image(work.data(), image_geometry.image_bytes());
  report.status = decode_pcx_body(source, image);
  if (!report.status.ok()) return report;
  // write_drawing expects pixel lines of exactly cells_across bytes, so the narrowed page goes on
  // from here, not image.
  std::span<uint8_t> page = narrow_to_cells(image, image_geometry);
  if (settings.reversed) reverse_page(page);
  report.status = write_drawing(page, image_geometry.cells_across, image_geometry.cell_rows, sink);
  return report;
}

}  // namespace convert
