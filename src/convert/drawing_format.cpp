/*
 * Translates between a drawing's header bytes and the numbers a conversion works with. The bytes
 * are first checked for length and tags, then turned into a page geometry, from which the buffer
 * size and the PCX header are derived. The later steps do not test the geometry again, so they
 * rely on the limits drawing_page_geometry enforces.
 */
#include "convert/drawing_format.h"

#include <cstring>

namespace convert {

namespace {

constexpr uint32_t kMaxPcxPixels = 65536;

}  // namespace

std::array<uint8_t, kDrawingHeaderBytes> drawing_header_bytes(uint16_t cells_across, uint16_t total_cells) {
  DrawingHeader header{};
  for (size_t field = 0; field < header.fields.size(); ++field) header.fields[field].tag = uint8_t(field + 1);
  header.fields[0].value.set(cells_across);
  header.fields[1].value.set(total_cells);
  std::array<uint8_t, kDrawingHeaderBytes> bytes;
  std::memcpy(bytes.data(), &header, kDrawingHeaderBytes);
  return bytes;
}

DrawingHeader drawing_header_from_bytes(std::span<const uint8_t, kDrawingHeaderBytes> bytes) {
  DrawingHeader header;
  // The struct is exactly 16 bytes with no padding, so a plain copy puts each field at its file
  // offset.
  std::memcpy(&header, bytes.data(), kDrawingHeaderBytes);
  return header;
}

int drawing_check_header(std::span<const uint8_t> first_bytes) {
  if (first_bytes.size() < kDrawingHeaderBytes) return 2;
  DrawingHeader header = drawing_header_from_bytes(first_bytes.first<kDrawingHeaderBytes>());
  for (size_t field = 0; field < header.fields.size(); ++field) {
    // Only the tags are tested: a header with zero cells across passes here and is refused by
    // drawing_page_geometry.
    if (header.fields[field].tag != field + 1) return 3;
  }
  return 0;
}

int drawing_check_message(int check_result) {
  switch (check_result) {
    case 1: return message::kFileNotFound;
    case 2: return message::kInvalidData;
    case 3: return message::kNotDrawing;
    default: return message::kNone;
  }
}

bool is_marker_cell(std::span<const uint8_t, kCellBytes> cell) {
  // drawing_reader.cpp holds the same mask and value packed into 64-bit words, so a change here
  // must be made there too.
  static constexpr uint8_t kMask[kCellBytes] = {0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0x83, 0xFF};
  static constexpr uint8_t kValue[kCellBytes] = {0x40, 0xA0, 0xE0, 0xA0, 0x00, 0xFE, 0x82, 0xFE};
  for (size_t k = 0; k < kCellBytes; ++k) {
    if ((cell[k] & kMask[k]) != kValue[k]) return false;
  }
  return true;
}

Result<PageGeometry> drawing_page_geometry(std::span<const uint8_t> header, OutputType type) {
  if (header.size() < kDrawingHeaderBytes) return Status::failure(message::kDrawingFormat);
  DrawingHeader fields = drawing_header_from_bytes(header.first<kDrawingHeaderBytes>());
  PageGeometry geometry;
  geometry.cells_across = fields.cells_across();
  uint32_t total_cells = fields.total_cells();
  if (geometry.cells_across == 0) return Status::failure(message::kDrawingFormat);
  // The division drops an unfinished last row: 2030 cells at 80 across give 25 rows, and 30 cells
  // are left out. The zero test above must stay ahead of it.
  geometry.cell_rows = total_cells / geometry.cells_across;
  if (geometry.cell_rows == 0) return Status::failure(message::kDrawingFormat);
  geometry.bits_per_pixel = type == OutputType::colour ? 2 : 1;
  geometry.bytes_per_row = geometry.cells_across * geometry.bits_per_pixel;
  geometry.page_width = 8 * geometry.cells_across;
  geometry.page_height = 8 * geometry.cell_rows;
  // 8192 cells across make 65536 pixels and still pass; 8193 make 65544 and are refused.
  if (geometry.page_width > kMaxPcxPixels || geometry.page_height > kMaxPcxPixels) {
    return Status::failure(message::kDrawingFormat);
  }
  return geometry;
}

uint64_t drawing_buffer_bytes(const PageGeometry& geometry) {
  return kPcxHeaderBytes + uint64_t(geometry.bytes_per_row) * geometry.page_height;
}

PcxHeader pcx_header_for_drawing(const PageGeometry& geometry, OutputType type) {
  PcxHeader header{};
  header.manufacturer = kPcxManufacturer;
  header.version = 3;
  header.encoding = 1;
  header.bits_per_pixel = uint8_t(geometry.bits_per_pixel);
  // PCX stores the last pixel's coordinate, not the width: 640 becomes 639, and 65536 becomes
  // 65535, which just fits 16 bits. A width of 0 would wrap round, but no valid geometry has one.
  header.window_right.set(uint16_t(geometry.page_width - 1));
  header.window_bottom.set(uint16_t(geometry.page_height - 1));
  header.horizontal_resolution.set(type == OutputType::colour ? 320 : 640);
  header.vertical_resolution.set(200);
  header.colour_planes = 1;
  header.bytes_per_line.set(uint16_t(geometry.bytes_per_row));
  return header;
}

}  // namespace convert
