// The PCX file's entry: its manufacturer byte, its page through the run-length decoder narrowed
// to cells, a page through the encoder under the header made for it.
#include <array>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/file_format.h"
#include "convert/pcx_encoder.h"
#include "convert/pcx_format.h"
#include "convert/pcx_reader.h"

namespace convert {

namespace {

Status sniff_pcx(std::span<const uint8_t> start) {
  if (!start.empty() && start[0] == kPcxManufacturer) return Status::ok_status();
  return Status::failure(message::kPcxFormat);
}

// Whatever a whole header says, before any check of it.
HeaderFacts pcx_facts(std::span<const uint8_t> bytes) {
  HeaderFacts facts;
  if (bytes.size() < kPcxHeaderBytes) return facts;
  const PcxHeader header = pcx_header_from_bytes(bytes.first<kPcxHeaderBytes>());
  const uint32_t left = header.window_left.value(), right = header.window_right.value();
  const uint32_t top = header.window_top.value(), bottom = header.window_bottom.value();
  facts.bits_per_pixel = uint32_t(header.bits_per_pixel) * header.colour_planes;
  facts.horizontal_resolution = header.horizontal_resolution.value();
  facts.vertical_resolution = header.vertical_resolution.value();
  if (right >= left && bottom >= top) {
    facts.has_geometry = true;
    facts.width = right - left + 1;
    facts.height = bottom - top + 1;
    facts.cells_across = facts.width / 8;
    facts.cell_rows = facts.height / 8;
  }
  return facts;
}

// The header checks (24, 26, 27, 32, the warning 33), the memory test (8), the pixel data (24).
PageRead read_pcx(ByteSource& source, const ConversionSettings& settings, std::vector<uint8_t>& work) {
  std::array<uint8_t, kPcxHeaderBytes> bytes;
  const std::span<const uint8_t> header(bytes.data(), read_fully(source, bytes));
  PageRead read;
  read.header = pcx_facts(header);
  const Result<PcxGeometry> geometry = pcx_geometry(header);
  if (!geometry.ok()) {
    read.status = geometry.status();
    return read;
  }
  const PcxGeometry& image = geometry.value();
  read.truncated = image.truncated;
  if (pcx_buffer_bytes(image) > settings.available_memory) {
    read.status = Status::failure(message::kInsufficientMemory);
    return read;
  }
  const std::span<uint8_t> image_bytes = page_space(work, image.image_bytes());
  read.status = decode_pcx_body(source, image_bytes);
  if (!read.status.ok()) return read;
  const std::span<uint8_t> page = narrow_to_cells(image_bytes, image);
  if (settings.reversed) reverse_page(page);
  read.page = {image.cells_across, image.cell_rows, 1, page};
  return read;
}

// A 1-bit page as TRAXIM's black and white type, a 2-bit one as its colour type.
Status write_pcx(const Page& page, const ConversionSettings& settings, ByteSink& sink) {
  if (settings.reversed) reverse_page(page.bytes);
  PageGeometry geometry;
  geometry.cells_across = page.cells_across;
  geometry.cell_rows = page.cell_rows;
  geometry.bits_per_pixel = page.bits_per_pixel;
  geometry.bytes_per_row = page.bytes_per_row();
  geometry.page_width = page.width();
  geometry.page_height = page.height();
  const OutputType type = page.bits_per_pixel == 2 ? OutputType::colour : OutputType::black_and_white;
  return encode_pcx(pcx_header_for_drawing(geometry, type), page.bytes, page.bytes_per_row(), sink);
}

}  // namespace

const FileFormat kPcxFile = {
    .kind = "PCX",
    .extension = ".PCX",
    .message_image = "PCX",
    .cannot_open = message::kCannotOpenPcx,
    .writes_colour = true,
    .sniff = sniff_pcx,
    .read = read_pcx,
    .write = write_pcx,
};

}  // namespace convert
