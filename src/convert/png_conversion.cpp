/*
 * Runs a whole conversion between a drawing and a PNG, in either direction. Both directions check
 * the header and the memory need before work is touched, decode the complete page into work, and
 * only then write, so an input refused or found damaged leaves the sink unwritten. The caller may
 * hand in the same work again: it grows when too small and never shrinks here.
 */
#include "convert/png_conversion.h"

#include <array>

#include "convert/drawing_reader.h"
#include "convert/drawing_writer.h"
#include "convert/png_writer.h"

namespace convert {

ConversionReport drawing_to_png(ByteSource& source, ByteSink& sink, const PngConversionSettings& settings,
                                std::vector<uint8_t>& work) {
  std::array<uint8_t, kDrawingHeaderBytes> header;
  size_t header_length = read_fully(source, header);
  std::span<const uint8_t> header_read(header.data(), header_length);
  if (int check = drawing_check_header(header_read)) return {Status::failure(drawing_check_message(check))};

  Result<PageGeometry> geometry = drawing_page_geometry(header_read, OutputType::black_and_white);
  if (!geometry.ok()) return {geometry.status()};
  const PageGeometry& page_geometry = geometry.value();
  if (drawing_buffer_bytes(page_geometry) > settings.available_memory) {
    return {Status::failure(message::kInsufficientMemory)};
  }
  // An earlier, larger page may have left work longer than needed, so the span below is cut to
  // this page's size.
  if (work.size() < page_geometry.page_bytes()) work.resize(page_geometry.page_bytes());
  std::span<uint8_t> page(work.data(), page_geometry.page_bytes());
  if (Status status = decode_drawing_body(source, page_geometry, page); !status.ok()) return {status};
  return {write_png(page, page_geometry.bytes_per_row, page_geometry.page_height, settings.rule.negative, sink)};
}

ConversionReport png_to_drawing(ByteSource& source, ByteSink& sink, const PngConversionSettings& settings,
                                std::vector<uint8_t>& work) {
  PngReader reader(source);
  Result<PngGeometry> geometry = reader.read_header();
  if (!geometry.ok()) return {geometry.status()};
  const PngGeometry& image_geometry = geometry.value();
  // The flag enters the report at once, so the truncation warning is kept even when a later step
  // fails.
  ConversionReport report{Status::ok_status(), image_geometry.truncated};
  // Rows past the cell limit count too: 640 by 800 pixels need 128 + 80 x 800 = 64128 bytes here,
  // though the page takes 80 x 96 x 8 = 61440.
  if (png_buffer_bytes(image_geometry) > settings.available_memory) {
    report.status = Status::failure(message::kInsufficientMemory);
    return report;
  }
  if (work.size() < image_geometry.page_bytes()) work.resize(image_geometry.page_bytes());
  std::span<uint8_t> page(work.data(), image_geometry.page_bytes());
  report.status = reader.read_page(image_geometry, settings.rule, page);
  if (!report.status.ok()) return report;
  report.status = write_drawing(page, image_geometry.cells_across, image_geometry.cell_rows, sink);
  return report;
}

}  // namespace convert
