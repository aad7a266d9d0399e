#include "convert/drawing_reader.h"

#include <array>
#include <cstring>

namespace convert {

namespace {

constexpr std::array<uint16_t, 256> make_widen_table() {
  std::array<uint16_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[size_t(b)] = widen_bits(uint8_t(b));
  return table;
}
constexpr std::array<uint16_t, 256> kWiden = make_widen_table();

// Where the next record's cells go. The page starts cleared, so blank cells only move on.
class CellPlacer {
 public:
  CellPlacer(const PageGeometry& geometry, std::span<uint8_t> page) : geometry_(geometry), page_(page) {}

  void place_cell(const uint8_t* cell) {
    if (row_ < geometry_.cell_rows) {
      std::span<const uint8_t, kCellBytes> bitmap(cell, kCellBytes);
      if (!is_marker_cell(bitmap)) draw(cell);
    }
    skip(1);
  }

  void skip(uint32_t cells) {
    if (row_ >= geometry_.cell_rows) return;
    column_ += cells;
    if (column_ >= geometry_.cells_across) {
      row_ += column_ / geometry_.cells_across;
      column_ %= geometry_.cells_across;
    }
  }

 private:
  void draw(const uint8_t* cell) {
    size_t stride = geometry_.bytes_per_row;
    uint8_t* top = page_.data() + size_t(row_) * 8 * stride + size_t(column_) * geometry_.bits_per_pixel;
    if (geometry_.bits_per_pixel == 1) {
      for (size_t k = 0; k < kCellBytes; ++k) top[k * stride] = cell[k];
    } else {
      for (size_t k = 0; k < kCellBytes; ++k) {
        uint16_t wide = kWiden[cell[k]];
        top[k * stride] = uint8_t(wide >> 8);
        top[k * stride + 1] = uint8_t(wide);
      }
    }
  }

  const PageGeometry& geometry_;
  std::span<uint8_t> page_;
  uint32_t row_ = 0;
  uint32_t column_ = 0;
};

// Decodes the whole records in buffer[0, length); returns the offset of the first one not whole,
// or SIZE_MAX after a byte that starts no record.
size_t decode_records(const uint8_t* buffer, size_t length, CellPlacer& placer) {
  size_t position = 0;
  while (position < length) {
    uint8_t kind = buffer[position];
    if (kind == kCellRecord) {
      if (length - position < kCellRecordBytes) break;
      placer.place_cell(buffer + position + 1);
      position += kCellRecordBytes;
    } else if (kind == kBlankRunRecord) {
      if (length - position < kBlankRunRecordBytes) break;
      uint16_t value = uint16_t((buffer[position + 1] << 8) | buffer[position + 2]);
      placer.skip(value >> 2);
      position += kBlankRunRecordBytes;
    } else {
      return SIZE_MAX;
    }
  }
  return position;
}

}  // namespace

Status decode_drawing_body(ByteSource& source, const PageGeometry& geometry, std::span<uint8_t> page) {
  std::memset(page.data(), 0, geometry.page_bytes());
  CellPlacer placer(geometry, page);
  std::array<uint8_t, kRecordBufferBytes> record_buffer;
  size_t carry = 0;
  for (;;) {
    size_t count = source.read(std::span(record_buffer).subspan(carry, kRecordReadBytes));
    if (count == 0) break;
    size_t length = carry + count;
    size_t position = decode_records(record_buffer.data(), length, placer);
    if (position == SIZE_MAX) return Status::failure(message::kDrawingFormat);
    carry = length - position;  // part of one record: at most 8 bytes
    std::memmove(record_buffer.data(), record_buffer.data() + position, carry);
  }
  // What is left is a last record cut short by the end of the file: ignored, once it is a record.
  if (carry > 0 && decode_records(record_buffer.data(), carry, placer) == SIZE_MAX) {
    return Status::failure(message::kDrawingFormat);
  }
  return Status::ok_status();
}

}  // namespace convert
