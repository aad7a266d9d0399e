// The drawing file's entry: its five tags, its page through the record reader, its records
// through the writer.
#include <array>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"
#include "convert/drawing_writer.h"
#include "convert/file_format.h"

namespace convert {

namespace {

// drawing_check's 13 (short) and 20 (a wrong tag), also for a file only named as a drawing.
Status sniff_drawing(std::span<const uint8_t> start) {
  if (const int check = drawing_check_header(start)) return Status::failure(drawing_check_message(check));
  return Status::ok_status();
}

HeaderFacts drawing_facts(const DrawingHeader& header) {
  HeaderFacts facts;
  facts.has_geometry = true;
  facts.cells_across = header.cells_across();
  facts.cell_rows = facts.cells_across == 0 ? 0 : header.total_cells() / facts.cells_across;
  facts.width = 8 * facts.cells_across;
  facts.height = 8 * facts.cell_rows;
  facts.bits_per_pixel = 1;
  return facts;
}

// The header check (13, 20), the geometry (21), the memory test (8), then the records (21).
PageRead read_drawing(ByteSource& source, const ConversionSettings& settings, std::vector<uint8_t>& work) {
  std::array<uint8_t, kDrawingHeaderBytes> bytes;
  const std::span<const uint8_t> header(bytes.data(), read_fully(source, bytes));
  PageRead read;
  read.status = sniff_drawing(header);
  if (!read.status.ok()) return read;
  read.header = drawing_facts(drawing_header_from_bytes(header.first<kDrawingHeaderBytes>()));
  const Result<PageGeometry> geometry = drawing_page_geometry(header, settings.output_type);
  if (!geometry.ok()) {
    read.status = geometry.status();
    return read;
  }
  const PageGeometry& shape = geometry.value();
  if (drawing_buffer_bytes(shape) > settings.available_memory) {
    read.status = Status::failure(message::kInsufficientMemory);
    return read;
  }
  const std::span<uint8_t> page = page_space(work, shape.page_bytes());
  read.status = decode_drawing_body(source, shape, page);
  if (read.status.ok()) read.page = {shape.cells_across, shape.cell_rows, shape.bits_per_pixel, page};
  return read;
}

Status write_drawing_page(const Page& page, const ConversionSettings&, ByteSink& sink) {
  return write_drawing(page.bytes, page.cells_across, page.cell_rows, sink);
}

}  // namespace

const FileFormat kDrawingFile = {
    .kind = "drawing",
    .extension = ".DGX",
    .message_image = "PCX",
    .cannot_open = message::kCannotOpenDrawing,
    .writes_colour = false,
    .sniff = sniff_drawing,
    .read = read_drawing,
    .write = write_drawing_page,
};

}  // namespace convert
