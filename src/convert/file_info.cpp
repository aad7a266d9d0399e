/*
 * Tells a file's kind from its first bytes, then runs that kind's reader over the rest to fill a
 * FileInfo. Each inspector records the dimensions before it checks them, so a file that is refused
 * can still report its size. It then checks the geometry and the memory the conversion would need,
 * decodes into the shared work buffer and counts the drawn cells. The first failure goes into
 * problem and ends the inspection, leaving drawn_cells empty.
 */
#include "convert/file_info.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"
#include "convert/pcx_format.h"
#include "convert/pcx_reader.h"
#include "convert/png_reader.h"

namespace convert {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Enough of the start to tell the kinds apart: a drawing's header.
constexpr size_t kSniffBytes = kDrawingHeaderBytes;

// The bytes read to tell the kind, then the rest of the file.
class ReplayingSource final : public ByteSource {
 public:
  // Keeps only a view of start and a reference to rest, so both must outlive this object.
  ReplayingSource(std::span<const uint8_t> start, ByteSource& rest) : start_(start), rest_(rest) {}
  size_t read(std::span<uint8_t> into) override {
    // A read never spans both parts: with 10 bytes left in start_, a request for 128 returns 10,
    // and the next call goes to rest_. Callers must accept short reads.
    if (position_ < start_.size()) {
      size_t count = std::min(into.size(), start_.size() - position_);
      std::memcpy(into.data(), start_.data() + position_, count);
      position_ += count;
      return count;
    }
    return rest_.read(into);
  }

 private:
  std::span<const uint8_t> start_;
  ByteSource& rest_;
  size_t position_ = 0;
};

void inspect_drawing(ByteSource& source, std::span<const uint8_t> header, std::vector<uint8_t>& work, FileInfo& info) {
  info.kind = FileKind::drawing;
  // Both header fields are big-endian: bytes 00 50 give 80 cells across and 07 D0 give 2000 cells
  // in total, hence 25 rows and 640 x 200 pixels. A total that is no multiple of the width loses
  // its partial row.
  uint32_t across = uint32_t((header[1] << 8) | header[2]);
  uint32_t total = uint32_t((header[4] << 8) | header[5]);
  info.has_geometry = true;
  info.cells_across = across;
  info.cell_rows = across == 0 ? 0 : total / across;
  info.width = 8 * info.cells_across;
  info.height = 8 * info.cell_rows;
  info.bits_per_pixel = 1;
  Result<PageGeometry> geometry = drawing_page_geometry(header, OutputType::black_and_white);
  if (!geometry.ok()) {
    info.problem = geometry.status();
    return;
  }
  // Tested before work grows, so an oversized page is reported without being allocated or decoded.
  if (drawing_buffer_bytes(geometry.value()) > kConventionalMemoryBytes) {
    info.problem = Status::failure(message::kInsufficientMemory);
    return;
  }
  size_t page_bytes = geometry.value().page_bytes();
  // work only grows and may hold bytes of an earlier file, so the span below is cut to this page's
  // size.
  if (work.size() < page_bytes) work.resize(page_bytes);
  std::span<uint8_t> page(work.data(), page_bytes);
  info.problem = decode_drawing_body(source, geometry.value(), page);
  if (info.problem.ok()) info.drawn_cells = count_drawn_cells(page, across);
}

void inspect_pcx(ByteSource& source, std::vector<uint8_t>& work, FileInfo& info) {
  info.kind = FileKind::pcx;
  std::array<uint8_t, kPcxHeaderBytes> header_bytes;
  size_t length = read_fully(source, header_bytes);
  // header_bytes is not initialised, so its fields are read only when the whole header arrived;
  // pcx_geometry below is given just the bytes read.
  if (length == kPcxHeaderBytes) {
    PcxHeader header = pcx_header_from_bytes(header_bytes);
    uint32_t left = header.window_left.value(), right = header.window_right.value();
    uint32_t top = header.window_top.value(), bottom = header.window_bottom.value();
    info.bits_per_pixel = uint32_t(header.bits_per_pixel) * header.colour_planes;
    info.horizontal_resolution = header.horizontal_resolution.value();
    info.vertical_resolution = header.vertical_resolution.value();
    // The window's edges are inclusive: left 0 and right 639 make 640 pixels. The test also keeps
    // the unsigned subtraction from wrapping.
    if (right >= left && bottom >= top) {
      info.has_geometry = true;
      info.width = right - left + 1;
      info.height = bottom - top + 1;
      info.cells_across = info.width / 8;
      info.cell_rows = info.height / 8;
    }
  }
  Result<PcxGeometry> geometry = pcx_geometry(std::span<const uint8_t>(header_bytes.data(), length));
  if (!geometry.ok()) {
    info.problem = geometry.status();
    return;
  }
  info.truncated = geometry.value().truncated;
  if (pcx_buffer_bytes(geometry.value()) > kConventionalMemoryBytes) {
    info.problem = Status::failure(message::kInsufficientMemory);
    return;
  }
  size_t image_bytes = geometry.value().image_bytes();
  if (work.size() < image_bytes) work.resize(image_bytes);
  std::span<uint8_t> image(work.data(), image_bytes);
  info.problem = decode_pcx_body(source, image);
  if (!info.problem.ok()) return;
  std::span<uint8_t> page = narrow_to_cells(image, geometry.value());
  // Has to come before the count, which takes set bits as drawn.
  reverse_page(page);
  info.drawn_cells = count_drawn_cells(page, geometry.value().cells_across);
}

void inspect_png(ByteSource& source, std::vector<uint8_t>& work, FileInfo& info) {
  info.kind = FileKind::png;
  PngReader reader(source);
  Result<PngGeometry> geometry = reader.read_header();
  // Looked at before the result is checked, so that a PNG refused by read_header still shows its
  // dimensions; a width of 0 means there are none to show.
  const PngGeometry& header = reader.header();
  if (header.width > 0) {
    info.has_geometry = true;
    info.width = header.width;
    info.height = header.height;
    info.cells_across = header.width / 8;
    info.cell_rows = header.height / 8;
    info.bits_per_pixel = header.bits_per_pixel();
  }
  if (!geometry.ok()) {
    info.problem = geometry.status();
    return;
  }
  info.truncated = geometry.value().truncated;
  if (png_buffer_bytes(geometry.value()) > kConventionalMemoryBytes) {
    info.problem = Status::failure(message::kInsufficientMemory);
    return;
  }
  size_t page_bytes = geometry.value().page_bytes();
  if (work.size() < page_bytes) work.resize(page_bytes);
  std::span<uint8_t> page(work.data(), page_bytes);
  info.problem = reader.read_page(geometry.value(), PngThreshold{}, page);
  if (info.problem.ok()) info.drawn_cells = count_drawn_cells(page, geometry.value().cells_across);
}

}  // namespace

uint32_t count_drawn_cells(std::span<const uint8_t> page, uint32_t cells_across) {
  // With a zero row size the loop below would never advance.
  if (cells_across == 0) return 0;
  size_t row_bytes = size_t(cells_across) * 8;
  uint32_t drawn = 0;
  for (size_t row = 0; row + row_bytes <= page.size(); row += row_bytes) {
    for (size_t column = 0; column < cells_across; ++column) {
      uint8_t any = 0;
      for (size_t line = 0; line < 8; ++line) any |= page[row + line * cells_across + column];
      drawn += any != 0;
    }
  }
  return drawn;
}

FileInfo inspect_file(ByteSource& source, FileKind named_as, std::vector<uint8_t>& work) {
  std::array<uint8_t, kSniffBytes> start;
  size_t length = read_fully(source, start);
  std::span<const uint8_t> read(start.data(), length);
  ReplayingSource whole(read, source);
  FileInfo info;
  // The length test comes first because start is filled only up to length.
  if (length >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), start.begin())) {
    inspect_png(whole, work, info);
  } else if (length >= 1 && start[0] == kPcxManufacturer) {
    inspect_pcx(whole, work, info);
  } else if (drawing_check_header(read) == 0) {
    // Takes source itself, not whole: the header is already consumed and passed separately, so
    // decoding goes on at the body.
    inspect_drawing(source, read, work, info);
  } else if (named_as == FileKind::pcx || named_as == FileKind::png) {
    info.problem = Status::failure(message::kPcxFormat);
  } else {
    info.problem = Status::failure(drawing_check_message(drawing_check_header(read)));
  }
  return info;
}

}  // namespace convert
