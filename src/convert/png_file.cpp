/*
 * Supplies the PNG entry of the format table: a signature test, a page read and a page write
 * behind common function types. A read checks the header, then the memory limit, and only then
 * takes room in work and decodes into it; the first failure ends it, leaving its status.
 */
#include "convert/png_file.h"

#include <algorithm>

#include "convert/png_reader.h"
#include "convert/png_signature.h"
#include "convert/png_writer.h"

namespace convert {

namespace {

Status sniff_png(std::span<const uint8_t> start) {
  // The size test comes first, so a start shorter than the signature is refused without reading
  // past its end.
  if (start.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), start.begin())) {
    return Status::ok_status();
  }
  return Status::failure(message::kPcxFormat);
}

// The header's fields as the library read them, also when a check refused them.
HeaderFacts png_facts(const PngGeometry& header) {
  HeaderFacts facts;
  // A width of 0 means read_header failed before it stored any fields.
  if (header.width == 0) return facts;
  facts.has_geometry = true;
  facts.width = header.width;
  facts.height = header.height;
  facts.cells_across = header.width / 8;
  // Not capped as the page is: 800 rows give 100 here, while the page keeps 96.
  facts.cell_rows = header.height / 8;
  facts.bits_per_pixel = header.bits_per_pixel();
  return facts;
}

// The header checks (24 with the library's reason, 27, 32, the warning 33), the memory test
// (8), then every row and the chunks after the image (24).
PageRead read_png(ByteSource& source, const ConversionSettings& settings, std::vector<uint8_t>& work) {
  PngReader reader(source);
  const Result<PngGeometry> geometry = reader.read_header();
  PageRead read;
  read.header = png_facts(reader.header());
  if (!geometry.ok()) {
    read.status = geometry.status();
    return read;
  }
  const PngGeometry& image = geometry.value();
  read.truncated = image.truncated;
  // Counts the file's full height, even when truncated: 640 x 800 pixels need 128 + 80 x 800 =
  // 64128 bytes.
  if (png_buffer_bytes(image) > settings.available_memory) {
    read.status = Status::failure(message::kInsufficientMemory);
    return read;
  }
  const std::span<uint8_t> page = page_space(work, image.page_bytes());
  read.status = reader.read_page(image, settings.png, page);
  if (read.status.ok()) read.page = {image.cells_across, image.cell_rows, 1, page};
  return read;
}

Status write_png_page(const Page& page, const ConversionSettings& settings, ByteSink& sink) {
  // The threshold plays no part here, as the page is already 1-bit.
  return write_png(page.bytes, page.bytes_per_row(), page.height(), settings.png.negative, sink);
}

}  // namespace

const FileFormat kPngFile = {
    .kind = "PNG",
    .extension = ".PNG",
    .message_image = "PNG",
    .cannot_open = message::kCannotOpenPcx,
    .writes_colour = false,
    .sniff = sniff_png,
    .read = read_png,
    .write = write_png_page,
};

}  // namespace convert
