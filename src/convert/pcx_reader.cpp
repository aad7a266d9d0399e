#include "convert/pcx_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/drawing_format.h"

namespace convert {

namespace {

constexpr std::array<uint8_t, 65536> make_narrow_table() {
  std::array<uint8_t, 65536> table{};
  for (uint32_t w = 0; w < 65536; ++w) table[w] = narrow_bits(uint16_t(w));
  return table;
}

const std::array<uint8_t, 65536>& narrow_table() {
  static const std::array<uint8_t, 65536> table = make_narrow_table();
  return table;
}

}  // namespace

Result<PcxGeometry> pcx_geometry(std::span<const uint8_t> header_bytes) {
  if (header_bytes.size() < kPcxHeaderBytes || header_bytes[0] != kPcxManufacturer) {
    return Status::failure(message::kPcxFormat);
  }
  PcxHeader header = pcx_header_from_bytes(header_bytes.first<kPcxHeaderBytes>());
  if (header.colour_planes != 1) return Status::failure(message::kNotBlackAndWhite);
  if (header.bits_per_pixel != 1 && header.bits_per_pixel != 2) return Status::failure(message::kNotBlackAndWhite);
  uint32_t left = header.window_left.value(), right = header.window_right.value();
  uint32_t top = header.window_top.value(), bottom = header.window_bottom.value();
  if (right < left || bottom < top) return Status::failure(message::kPcxHeader);
  PcxGeometry geometry;
  geometry.bits_per_pixel = header.bits_per_pixel;
  geometry.bytes_per_line = header.bytes_per_line.value();
  geometry.page_width = right - left + 1;
  geometry.page_height = bottom - top + 1;
  if (geometry.page_width < 8 || geometry.page_height < 8) return Status::failure(message::kPcxHeader);
  if (uint64_t(geometry.bytes_per_line) * 8 < uint64_t(geometry.page_width) * geometry.bits_per_pixel) {
    return Status::failure(message::kPcxHeader);
  }
  geometry.cells_across = geometry.page_width / 8;
  if (geometry.cells_across > uint32_t(kMaxCellsAcross)) return Status::failure(message::kTooWide);
  geometry.cell_rows = geometry.page_height / 8;
  if (geometry.cell_rows > uint32_t(kMaxCellRows)) {
    geometry.cell_rows = kMaxCellRows;
    geometry.truncated = true;
  }
  return geometry;
}

uint64_t pcx_buffer_bytes(const PcxGeometry& geometry) {
  return kPcxHeaderBytes + uint64_t(geometry.bytes_per_line) * geometry.page_height;
}

size_t PcxBodyDecoder::feed(std::span<const uint8_t> bytes) {
  size_t position = 0;
  size_t size = image_.size();
  uint8_t* image = image_.data();
  while (position < bytes.size() && filled_ < size) {
    size_t count;
    uint8_t value;
    if (pending_count_ >= 0) {
      count = size_t(pending_count_);
      value = bytes[position++];
      pending_count_ = -1;
    } else {
      uint8_t byte = bytes[position++];
      if (byte < 0xC0) {
        image[filled_++] = byte;
        continue;
      }
      if (position == bytes.size()) {
        pending_count_ = byte & 0x3F;
        break;
      }
      count = byte & 0x3F;
      value = bytes[position++];
    }
    count = std::min(count, size - filled_);  // a run of 0 writes nothing
    std::memset(image + filled_, value, count);
    filled_ += count;
  }
  return position;
}

Status decode_pcx_body(ByteSource& source, std::span<uint8_t> image) {
  PcxBodyDecoder decoder(image);
  std::array<uint8_t, 8000> buffer;
  while (!decoder.complete()) {
    size_t count = source.read(buffer);
    if (count == 0) return Status::failure(message::kPcxFormat);
    decoder.feed(std::span(buffer.data(), count));
  }
  return Status::ok_status();
}

std::span<uint8_t> narrow_to_cells(std::span<uint8_t> image, const PcxGeometry& geometry) {
  size_t across = geometry.cells_across;
  size_t lines = size_t(geometry.cell_rows) * 8;
  uint8_t* bytes = image.data();
  // Each output line starts at or before its input line, so working forward never overwrites
  // input not yet read.
  if (geometry.bits_per_pixel == 1) {
    for (size_t y = 0; y < lines; ++y) std::memmove(bytes + y * across, bytes + y * geometry.bytes_per_line, across);
  } else {
    const auto& narrow = narrow_table();
    for (size_t y = 0; y < lines; ++y) {
      const uint8_t* in = bytes + y * geometry.bytes_per_line;
      uint8_t* out = bytes + y * across;
      for (size_t j = 0; j < across; ++j) out[j] = narrow[size_t(in[2 * j] << 8) | in[2 * j + 1]];
    }
  }
  return image.first(across * lines);
}

}  // namespace convert
